#pragma once
// What the processor can do, asked once per process. The C library has
// already asked the processor at start-up and says what it found; where it
// cannot, the processor is asked itself, which traps into the hypervisor on
// a virtual machine (a couple of microseconds a question).

namespace tarnwell {

struct cpuFeatures {
    bool ssse3 = false;
    bool avx512bw = false;  // with the operating system saving the 512-bit registers
};

const cpuFeatures& cpu();

}  // namespace tarnwell
