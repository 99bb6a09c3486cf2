#include "base/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
// The C library's header is C with g++'s leniency (it uses _Bool); clang
// builds ask the processor.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define TARNWELL_CPU_FROM_LIBC 1
#else
#include <cpuid.h>
#endif
#endif

namespace tarnwell {

namespace {

cpuFeatures askProcessor() {
    cpuFeatures f;
#if defined(TARNWELL_CPU_FROM_LIBC)
    // "Active": the processor has it and the operating system supports it.
    f.fromLibrary = true;
    f.ssse3 = CPU_FEATURE_ACTIVE(SSSE3);
    f.sse42 = CPU_FEATURE_ACTIVE(SSE4_2);
    f.pclmulqdq = CPU_FEATURE_ACTIVE(PCLMULQDQ);
    f.bmi1 = CPU_FEATURE_ACTIVE(BMI1);
    f.bmi2 = CPU_FEATURE_ACTIVE(BMI2);
    f.avx2 = CPU_FEATURE_ACTIVE(AVX2);
    f.avx512f = CPU_FEATURE_ACTIVE(AVX512F);
    f.avx512bw = f.avx512f && CPU_FEATURE_ACTIVE(AVX512BW);
    f.avx512dq = CPU_FEATURE_ACTIVE(AVX512DQ);
    f.avx512cd = CPU_FEATURE_ACTIVE(AVX512CD);
    f.avx512vl = CPU_FEATURE_ACTIVE(AVX512VL);
    f.avx512vbmi2 = CPU_FEATURE_ACTIVE(AVX512_VBMI2);
    f.avx512ifma = CPU_FEATURE_ACTIVE(AVX512_IFMA);
    f.avx512pf = CPU_FEATURE_ACTIVE(AVX512PF);
    f.avx512er = CPU_FEATURE_ACTIVE(AVX512ER);
#elif defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(1, a, b, c, d);
    f.ssse3 = (c & bit_SSSE3) != 0;
    if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return f;
    // The operating system saves the SSE, AVX and the three AVX-512 states
    // (bits 1, 2, 5, 6, 7) only on a processor that has them; a processor
    // with AVX also has leaf 7.
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 0xE6) != 0xE6) return f;
    __cpuid_count(7, 0, a, b, c, d);
    f.avx512bw = (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0;
#endif
    return f;
}

}  // namespace

const cpuFeatures& cpu() {
    static const cpuFeatures features = askProcessor();
    return features;
}

}  // namespace tarnwell
