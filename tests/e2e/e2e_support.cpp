#include "e2e_support.h"

#include <X11/Xlib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

Image readPng(const std::string& path) {
    Image image;
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return image;
    image.width = (int)png.width;
    image.height = (int)png.height;
    image.rgb = std::move(rgb);
    return image;
}

static const unsigned char* pixel(const Image& image, int x, int y) {
    return &image.rgb[((size_t)y * image.width + x) * 3];
}
static double luma(const unsigned char* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

double meanLuma(const Image& image, Region r) {
    double sum = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) sum += luma(pixel(image, x, y));
    return sum / ((double)(r.x1 - r.x0) * (r.y1 - r.y0));
}

int maxChannel(const Image& image, Region r) {
    int most = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < 3; ++c) most = std::max(most, (int)pixel(image, x, y)[c]);
    return most;
}

double meanAbsDiff(const Image& a, const Image& b, Region r) {
    double sum = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs((int)pixel(a, x, y)[c] - (int)pixel(b, x, y)[c]);
    return sum / (3.0 * (r.x1 - r.x0) * (r.y1 - r.y0));
}

double meanNeighbourDiff(const Image& image, Region r) {
    double sum = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x + 1 < r.x1; ++x)
            sum += std::fabs(luma(pixel(image, x, y)) - luma(pixel(image, x + 1, y)));
    return sum / ((double)(r.x1 - r.x0 - 1) * (r.y1 - r.y0));
}

static void collectTitles(Display* display, Window window, std::vector<std::string>* titles,
                          int depth) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        titles->push_back(name);
        XFree(name);
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (depth < 8 && XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            collectTitles(display, children[i], titles, depth + 1);
        if (children) XFree(children);
    }
}

double changeGrain(const Image& a, const Image& b, Region r) {
    double sum = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x + 1 < r.x1; ++x) {
            double d0 = luma(pixel(a, x, y)) - luma(pixel(b, x, y));
            double d1 = luma(pixel(a, x + 1, y)) - luma(pixel(b, x + 1, y));
            sum += std::fabs(d1 - d0);
        }
    return sum / ((double)(r.x1 - r.x0 - 1) * (r.y1 - r.y0));
}

long countPixels(const Image& image, Region r, bool (*test)(int red, int green, int blue)) {
    long count = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const unsigned char* p = pixel(image, x, y);
            if (test(p[0], p[1], p[2])) ++count;
        }
    return count;
}

// A window can vanish between listing and naming it; that is not an error here.
static int ignoreXError(Display*, XErrorEvent*) { return 0; }

std::vector<std::string> windowTitles(const char* displayName) {
    std::vector<std::string> titles;
    Display* display = XOpenDisplay(displayName);
    if (!display) return titles;
    XSetErrorHandler(ignoreXError);
    collectTitles(display, DefaultRootWindow(display), &titles, 0);
    XCloseDisplay(display);
    return titles;
}
