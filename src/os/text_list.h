// text_list.h - one way to split a list such as "1.5,3,20" or a search path. Any thread.
#pragma once

#include <string>
#include <vector>

// The items between separators, empty ones included ("a,,b" gives three, "" gives one).
inline std::vector<std::string> splitList(const std::string& text, char separator) {
    std::vector<std::string> items;
    size_t begin = 0;
    for (;;) {
        size_t end = text.find(separator, begin);
        items.push_back(
            text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return items;
        begin = end + 1;
    }
}
