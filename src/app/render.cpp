// render.cpp - the show drawn offline on a virtual clock.
#include "app/render.h"

#include <cstdio>

#include "app/options.h"

int runRender(const Options&) {
    fprintf(stderr, "kordalvimmer: --render is not available yet\n");
    return 1;
}
