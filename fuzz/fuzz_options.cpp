// libFuzzer target for the command line: the input is the arguments after the program's
// name, separated by NUL bytes (which no argument can hold). See fuzz_options.h for what a
// parse is held to.
#include "fuzz_options.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 12) return 0;  // a command line, not a file
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) args.emplace_back();
        else args.back() += (char)data[i];
    }
    if (size == 0) args.clear();  // no arguments at all: the show as it always was
    Options options;
    parseArguments(args, &options);
    return 0;
}
