#include "assets/damage.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "os/text_format.h"

// The one piece of state at file level outside the OS rooms, and on purpose: what
// it stands for is a fact of the process, not of any one load. stderr is the process's,
// each damaged thing is named there once per process, and the status the process ends
// with says whether anything was. Loaders on any thread report into it (the mutex), and
// none of them needs to carry it.
static std::mutex damageMutex;
static std::set<std::string> reported;

void reportDamage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatText(format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(damageMutex);
    // The loaders ask for an entry and its size several times: one line per thing is enough.
    if (!reported.insert(text).second) return;
    fprintf(stderr, "kordalvimmer: %s\n", text.c_str());
    fflush(stderr);
}

bool damageSeen() {
    std::lock_guard<std::mutex> lock(damageMutex);
    return !reported.empty();
}

void forgetDamage() {
    std::lock_guard<std::mutex> lock(damageMutex);
    reported.clear();
}
