// pictures.cpp - a picture the viewer keeps, in a web page: the browser downloads it,
// into the folder the viewer has chosen for downloads.
#include "os/pictures.h"

#include <emscripten.h>

// True when the page could hand the file to the browser.
EM_JS(int, kvDownload, (const char* name, const unsigned char* bytes, int size), {
    return Module.kvDownload(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size)) ? 1 : 0;
});

bool keepPicture(const char* name, const std::vector<unsigned char>& png, std::string* where,
                 std::string* error) {
    if (!kvDownload(name, png.data(), (int)png.size())) {
        *error = "the page could not hand it to the browser";
        return false;
    }
    *where = std::string("downloaded as ") + name;
    return true;
}
