/*
 * Prints the failed property to stderr, then aborts the process.
 */
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

void FuzzFail(const char* what) {
    std::fprintf(stderr, "fuzz target property failed: %s\n", what);
    std::abort();
}
