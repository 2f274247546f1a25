// process.cpp - the end of the process and its environment, the same on every system. Any
// thread.
#include "os/process.h"

#include <cstdio>
#include <cstdlib>

void endProcess(int status) {
    fflush(stdout);
    fflush(stderr);
    std::_Exit(status);
}

std::string environmentValue(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}
