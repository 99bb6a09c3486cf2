#include <csignal>
#include <cstdio>

#include "runtime/entry.h"

int main() {
    // A host that closes its end of standard output early must not kill the
    // process: the failed write is ignored and the exit status stays 0.
    std::signal(SIGPIPE, SIG_IGN);
    tarnwell::runHook(stdin, stdout, stderr);
    return 0;
}
