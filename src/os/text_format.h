// text_format.h - one way to turn a printf-style format, with the arguments a variadic
// function was given, into text: for the functions that word a reason or a console line
// and hand it on. Any thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

// The whole text, however long; "" for a format the C library refuses.
inline std::string formatText(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    char first[256];
    const int length = std::vsnprintf(first, sizeof first, format, args);
    std::string text;
    if (length >= 0 && (size_t)length < sizeof first) {
        text.assign(first, (size_t)length);
    } else if (length > 0) {
        text.resize((size_t)length);
        std::vsnprintf(&text[0], text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

// Into out[size], cut to fit and always ended; nothing when size is 0.
inline void formatText(char* out, size_t size, const char* format, va_list args) {
    if (out && size > 0) std::vsnprintf(out, size, format, args);
}
