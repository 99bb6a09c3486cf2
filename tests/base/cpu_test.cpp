#include <gtest/gtest.h>

#include "base/cpu.h"

namespace tarnwell {
namespace {

// What the program takes the processor to have is what the compiler's own
// check finds.
TEST(Cpu, AgreesWithTheCompilersCheck) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    EXPECT_EQ(cpu().ssse3, __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(cpu().avx512bw, __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"));
#else
    EXPECT_FALSE(cpu().ssse3);
    EXPECT_FALSE(cpu().avx512bw);
#endif
}

}  // namespace
}  // namespace tarnwell
