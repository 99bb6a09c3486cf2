#include <csignal>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "shell/entry.h"

int main() {
#if defined(__GLIBC__)
    // The process lives for one event and frees little of what it takes, so
    // every block comes from the one heap and stays there: no mapping per
    // large block (the state's text, the parser's buffers), whose unmapping
    // at free costs a flush of every processor's TLB, and freed memory is
    // reused without faulting in fresh pages.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 4 << 20);
#endif
    // The event comes in and the answer goes out in whole reads and writes;
    // without stdio's own buffers, which it would size by first asking the
    // system about each stream (and whether it is a terminal).
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // A host that closes its end of standard output early must not kill the
    // process: the failed write is ignored and the exit status stays 0.
    std::signal(SIGPIPE, SIG_IGN);
    tarnwell::runHook(stdin, stdout, stderr);
    return 0;
}
