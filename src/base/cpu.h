#pragma once
// What the processor can do, asked once per process. The C library has
// already asked the processor at start-up and says what it found; where it
// cannot, the processor is asked itself, which traps into the hypervisor on
// a virtual machine (a couple of microseconds a question).

namespace tarnwell {

struct cpuFeatures {
    bool ssse3 = false;
    bool avx512bw = false;  // with the operating system saving the 512-bit registers
    // The rest is known only from the C library (fromLibrary): what picks
    // the JSON parser's kernel without the parser asking the processor.
    bool fromLibrary = false;
    bool sse42 = false, pclmulqdq = false, bmi1 = false, bmi2 = false, avx2 = false;
    bool avx512f = false, avx512dq = false, avx512cd = false, avx512vl = false, avx512vbmi2 = false;
    bool avx512ifma = false, avx512pf = false, avx512er = false;
};

const cpuFeatures& cpu();

}  // namespace tarnwell
