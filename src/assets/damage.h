// damage.h - damaged or missing data met while loading: each named once on stderr, and
// remembered, so that the show plays what it can and a run or render that met any ends
// with status 1. The show's own console lines (stdout) are not touched by this.
//
// Any thread; the loaders run on the main thread only.
#pragma once

// One line "kordalvimmer: " + the formatted text, on stderr, unless the same text was
// already reported; marks the data as damaged.
void reportDamage(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
bool damageSeen();
// Forgets what was reported (tests, and a new load of other data).
void forgetDamage();
