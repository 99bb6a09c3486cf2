#include <cstdio>

#include "runtime/entry.h"

int main() {
    tarnwell::runHook(stdin, stdout, stderr);
    return 0;
}
