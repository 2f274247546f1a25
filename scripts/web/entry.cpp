// entry.cpp - the web build's entry: the show's own main (compiled as kvShowMain by
// scripts/web.sh), then exit with its status. Under ASYNCIFY main returns to the page at
// its first wait for an animation frame, so the runtime never sees its real end; exit is
// what tells the page (Module.onExit) that the show, the render or the trace is over.
#include <cstdlib>

int kvShowMain(int argc, char** argv);

int main(int argc, char** argv) { std::exit(kvShowMain(argc, argv)); }
