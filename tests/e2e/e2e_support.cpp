/*
 * Lets end-to-end tests judge a running program from outside, by its pictures, its window titles
 * and its console log. PNG files and X window grabs both become an Image of packed RGB bytes,
 * which the region measures then read through one pixel accessor. The X helpers each open their
 * own connection, walk the window tree from the root and close it again. PrivateDisplay starts an
 * Xvfb that such helpers can be pointed at. KeyedShow runs a program in the background, sends it
 * keys through xdotool and reads its growing log; its waits poll, and a line once passed over is
 * not offered again.
 */
#include "e2e_support.h"

#include <gtest/gtest.h>  // before Xlib, whose None is a macro
#include <X11/Xlib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

void expectStoppedRenderKept(const std::string& out, bool video, long frames,
                             const std::string& said) {
    if (video) {
        EXPECT_EQ(said, out + " is finalised with them");
        RunOptions options;
        options.timeoutSeconds = 60;
        // ffprobe decodes the whole stream to count its frames, and csv=p=0 drops the section
        // name, so stdout starts with the bare number that std::stol needs.
        const RunResult probe = runProgram(
            {"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
             "stream=nb_read_frames", "-count_frames", "-of", "csv=p=0", out},
            options);
        // Stops here on failure, because std::stol throws on text without a number. The assertion
        // leaves only this function; the calling test carries on.
        ASSERT_EQ(probe.status, 0) << probe.all();
        EXPECT_EQ(std::stol(probe.out), frames);
        return;
    }
    EXPECT_EQ(said, "they stay in " + out);
    char name[32];
    // Files are numbered from 0: with frames = 3 the last one is frame00002.png, and
    // frame00003.png must not exist.
    snprintf(name, sizeof name, "/frame%05ld.png", frames - 1);
    EXPECT_EQ(readPng(out + name).width, 1024) << "the last frame is whole";
    snprintf(name, sizeof name, "/frame%05ld.png", frames);
    struct stat st;
    EXPECT_NE(stat((out + name).c_str(), &st), 0) << "a frame after the last one counted";
}

Image readPng(const std::string& path) {
    Image image;
    png_image png;
    // libpng's simplified API wants a zeroed structure with its version set before the first call.
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer size from it:
    // three bytes a pixel here.
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means tightly packed rows, as pixel() expects. Width and height are filled
    // in only after this succeeds, so a failed read yields a 0 x 0 image.
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return image;
    image.width = (int)png.width;
    image.height = (int)png.height;
    image.rgb = std::move(rgb);
    return image;
}

Image stillAt(const std::string& binary, const std::string& data, const PrivateDisplay& display,
              const TempDir& dir, double seconds, const char* size) {
    char at[32];
    snprintf(at, sizeof at, "%.6f", seconds);
    const std::string out = dir / ("still" + std::string(at));
    RunOptions options;
    options.timeoutSeconds = 120;
    options.environment = {display.environment()};
    const RunResult run = runProgram(
        {binary, "--render", out, "--at", at, "--size", size, "--samples", "1", "--data", data},
        options);
    // Does not return on failure: a fatal assertion cannot be used in a function that returns a
    // value. If no file was written, readPng then gives an empty image.
    EXPECT_EQ(run.status, 0) << run.all();
    char name[64];
    // The file name carries three decimals although --at gets six: 12.5 seconds is asked for as
    // 12.500000 and read from at_12.500.png.
    snprintf(name, sizeof name, "/at_%.3f.png", seconds);
    return readPng(out + name);
}

double bandPsnr(const Image& shot, const Image& still) {
    double best = 0;
    // For a still 768 rows high and a shot of 436, middle is 166 and the bands starting at rows
    // 165, 166 and 167 are tried. With equal heights only row 0 fits; a shot taller than the still
    // fits nowhere and scores 0. The shot must not be wider than the still.
    const int middle = (still.height - shot.height) / 2;
    for (int y = std::max(0, middle - 1); y <= middle + 1 && y + shot.height <= still.height; ++y) {
        Image band;
        band.width = still.width;
        band.height = shot.height;
        band.rgb.assign(still.rgb.begin() + (size_t)y * still.width * 3,
                        still.rgb.begin() + (size_t)(y + shot.height) * still.width * 3);
        best = std::max(best, psnr(shot, band, {0, 0, shot.width, shot.height}));
    }
    return best;
}

// Does no bounds check, so callers must keep their region inside the image. In an image 4 wide,
// pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
static const unsigned char* pixel(const Image& image, int x, int y) {
    return &image.rgb[((size_t)y * image.width + x) * 3];
}
// The weights are those of Rec. 601 and add up to 1, so the result stays within 0 to 255.
static double luma(const unsigned char* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

double meanLuma(const Image& image, Region r) {
    double sum = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) sum += luma(pixel(image, x, y));
    // The region must not be empty, or this is 0 / 0 and gives NaN.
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

int countOf(const std::string& text, const std::string& piece) {
    int n = 0;
    // Moving on by one character finds overlapping pieces: "aa" is counted twice in "aaa".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

double psnr(const Image& a, const Image& b, Region r) {
    double squares = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = (double)pixel(a, x, y)[c] - (double)pixel(b, x, y)[c];
                squares += d * d;
            }
    // Equal regions would otherwise divide by zero below. An empty region ends here too.
    if (squares == 0) return INFINITY;
    const double mean = squares / (3.0 * (r.x1 - r.x0) * (r.y1 - r.y0));
    // If every channel is off by 1, the mean square is 1 and the result about 48.1 dB.
    return 10.0 * std::log10(255.0 * 255.0 / mean);
}

double meanNeighbourDiff(const Image& image, Region r) {
    double sum = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x + 1 < r.x1; ++x)
            sum += std::fabs(luma(pixel(image, x, y)) - luma(pixel(image, x + 1, y)));
    // A row of n pixels has n - 1 neighbouring pairs, so the region must be at least two pixels
    // wide.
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
    // The root is depth 0. Windows at depth 8 still have their own title read, but their children
    // are not visited.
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
            // An even change of brightness cancels out: 10 at both pixels adds 0. A single pixel
            // changed by 10 inside a row adds 10 to each of its two pairs, 20 in all.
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
    // Xlib's default handler ends the process on an error such as a vanished window. The handler
    // is process-wide and stays installed after this function returns.
    XSetErrorHandler(ignoreXError);
    collectTitles(display, DefaultRootWindow(display), &titles, 0);
    XCloseDisplay(display);
    return titles;
}

// Depth first, a window before its children, and the first match wins. The whole title has to
// match, not a part of it; 0 means no window did.
static Window findTitled(Display* display, Window window, const std::regex& title, int depth) {
    char* name = nullptr;
    bool match = false;
    if (XFetchName(display, window, &name) && name) {
        match = std::regex_match(std::string(name), title);
        XFree(name);
    }
    if (match) return window;
    Window root, parent, *children = nullptr, found = 0;
    unsigned int count = 0;
    if (depth < 8 && XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = findTitled(display, children[i], title, depth + 1);
        if (children) XFree(children);
    }
    return found;
}

Image grabWindowTitled(const char* displayName, const std::regex& title) {
    Image image;
    Display* display = XOpenDisplay(displayName);
    if (!display) return image;
    XSetErrorHandler(ignoreXError);
    const Window window = findTitled(display, DefaultRootWindow(display), title, 0);
    XWindowAttributes attributes;
    if (window && XGetWindowAttributes(display, window, &attributes)) {
        // The X server refuses this for a window that is partly off the screen. With the error
        // ignored the result is null, and the image stays empty.
        XImage* x = XGetImage(display, window, 0, 0, (unsigned)attributes.width,
                              (unsigned)attributes.height, AllPlanes, ZPixmap);
        if (x) {
            image.width = attributes.width;
            image.height = attributes.height;
            image.rgb.resize((size_t)image.width * image.height * 3);
            for (int y = 0; y < image.height; ++y)
                for (int px = 0; px < image.width; ++px) {
                    const unsigned long v = x->f.get_pixel(x, px, y);  // XGetPixel
                    unsigned char* out = &image.rgb[((size_t)y * image.width + px) * 3];
                    // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, the
                    // usual layout of a 24-bit screen: 0x102030 becomes 16, 32, 48.
                    out[0] = (v >> 16) & 255;
                    out[1] = (v >> 8) & 255;
                    out[2] = v & 255;
                }
            x->f.destroy_image(x);  // XDestroyImage
        }
    }
    XCloseDisplay(display);
    return image;
}

bool resizeWindowTitled(const char* displayName, const std::regex& title, int width, int height) {
    Display* display = XOpenDisplay(displayName);
    if (!display) return false;
    XSetErrorHandler(ignoreXError);
    const Window window = findTitled(display, DefaultRootWindow(display), title, 0);
    // At the top left, so that the whole of it stays on the screen to be read back.
    if (window) XMoveResizeWindow(display, window, 0, 0, (unsigned)width, (unsigned)height);
    // Waits until the server has processed the request before the connection closes. The return
    // value says that the window was found, not that it took the new size.
    XSync(display, False);
    XCloseDisplay(display);
    return window != 0;
}

// ---- a private X server --------------------------------------------------------------------
PrivateDisplay::PrivateDisplay(const std::string& screen) : dir_("kv-display") {
    // Starting from the process id makes test programs running side by side likely to try
    // different numbers: pid 1234 starts at 200 + 34 = 234. Up to 40 numbers in a row are tried.
    for (int tries = 0, n = 200 + getpid() % 600; tries < 40 && !up_; ++tries, ++n) {
        const std::string number = std::to_string(n);
        struct stat st;
        if (stat(("/tmp/.X" + number + "-lock").c_str(), &st) == 0 ||
            stat(("/tmp/.X11-unix/X" + number).c_str(), &st) == 0)
            continue;
        name_ = ":" + number;
        // -noreset matters because the probes below and the title reads connect and leave again;
        // without it the server would reset whenever its last client left.
        server_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"Xvfb", name_, "-screen", "0", screen, "-nolisten", "tcp",
                                     "-noreset"},
            std::vector<std::string>{}, dir_ / "xvfb.log");
        // Up to 200 waits of 50 ms, about ten seconds for each number, cut short when the server
        // exits.
        for (int wait = 0; wait < 200 && server_->running() && !up_; ++wait) {
            Display* display = XOpenDisplay(name_.c_str());
            if (display) {
                XCloseDisplay(display);
                up_ = true;
            } else {
                usleep(50000);
            }
        }
        // When no number works server_ stays null, so up() has to be checked before kill() is
        // called.
        if (!up_) server_.reset();  // taken by someone else meanwhile, or no Xvfb at all
    }
}

bool PrivateDisplay::showIsRunning() const {
    static const std::regex fps("^fps: [0-9]+$");
    for (const std::string& title : windowTitles(name_.c_str()))
        if (std::regex_match(title, fps)) return true;
    return false;
}

// ---- a live show driven by keys ----------------------------------------------------------

static const char* const xdotoolPath = "/usr/bin/xdotool";

KeyedShow::KeyedShow(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, const std::string& logPath,
                     const std::string& displayName)
    : log_(logPath), display_(displayName) {
    process_.reset(new BackgroundProcess(argv, environment, log_));
}

bool KeyedShow::waitUntilPlaying() {
    static const std::regex fps("^fps: [0-9]+$");
    // 1200 pauses of 100 ms allow at least two minutes for loading, and a program that ends early
    // stops the wait.
    for (int i = 0; i < 1200 && process_->running(); ++i) {
        for (const std::string& title : windowTitles(display_.empty() ? nullptr : display_.c_str()))
            if (std::regex_match(title, fps)) return true;
        usleep(100000);
    }
    return false;
}

void KeyedShow::press(const char* keys) {
    RunOptions options;
    options.timeoutSeconds = 30;
    if (!display_.empty()) options.environment = {"DISPLAY=" + display_};
    // One xdotool call finds the window, waits with --sync until it has the focus, then sends the
    // keys. The result is dropped here, so a lost key shows only when the line it should cause
    // never comes.
    runProgram({xdotoolPath, "search", "--name", "^fps: [0-9]+$", "windowfocus", "--sync", "key",
                "--clearmodifiers", keys},
               options);
}

bool KeyedShow::pressAll(const std::vector<std::string>& keys, int delayMs,
                         const std::string& title) {
    RunOptions options;
    options.timeoutSeconds = 60;
    if (!display_.empty()) options.environment = {"DISPLAY=" + display_};
    std::vector<std::string> argv = {
        xdotoolPath, "search", "--name",           title,     "windowfocus",
        "--sync",    "key",    "--clearmodifiers", "--delay", std::to_string(delayMs)};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return runProgram(argv, options).status == 0;
}

bool KeyedShow::waitForLine(const std::regex& line, std::smatch* m) {
    for (int i = 0; i < 600; ++i) {
        const std::string text = readFile(log_);
        // taken_ is the byte offset just after the last complete line. With "a\nb" in the log, "a"
        // is stored and taken_ becomes 2, while "b" waits for its newline.
        size_t start = taken_;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string one = text.substr(start, end - start);
            if (!one.empty() && one.back() == '\r') one.pop_back();  // Windows' console
            lines_.push_back(one);
            taken_ = end + 1;
        }
        // Lines that do not match are passed over for good, so waits must come in the order of the
        // log. *m points into the stored line, which later growth of lines_ may move: read it
        // before waiting again.
        for (; next_ < lines_.size(); ++next_)
            if (std::regex_search(lines_[next_], *m, line)) {
                ++next_;
                return true;
            }
        // A program that has already ended on the first pass gets one more reading of its log
        // before this gives up.
        if (!process_->running() && i > 0) return false;
        usleep(100000);
    }
    return false;
}

std::string KeyedShow::log() const { return readFile(log_); }

bool KeyedShow::waitForEnd() {
    for (int i = 0; i < 600 && process_->running(); ++i) usleep(100000);
    // Asked afresh, so an end during the last pause still counts.
    return !process_->running();
}
