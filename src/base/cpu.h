#pragma once
// What the processor can do, asked once per process. Each question to the
// processor traps into the hypervisor on a virtual machine (a couple of
// microseconds), so only the two leaves the program's own block-wise code
// needs are asked, and only the first time that code runs.

namespace tarnwell {

struct cpuFeatures {
    bool ssse3 = false;
    bool avx512bw = false;  // with the operating system saving the 512-bit registers
};

const cpuFeatures& cpu();

}  // namespace tarnwell
