// parse_args.h - the command line of a test: the arguments as the program gets them, after
// its name, through the real parser.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"

inline bool parseArgs(std::vector<std::string> args, Options* options, std::string* error) {
    std::vector<char*> argv;
    static char name[] = "kordalvimmer";
    argv.push_back(name);
    for (std::string& a : args) argv.push_back(&a[0]);
    return parseOptions((int)argv.size(), argv.data(), options, error);
}
