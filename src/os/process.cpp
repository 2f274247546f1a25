// process.cpp - the end of the process, the same on every system. Any thread.
#include "os/process.h"

#include <cstdio>
#include <cstdlib>

void endProcess(int status) {
    fflush(stdout);
    fflush(stderr);
    std::_Exit(status);
}
