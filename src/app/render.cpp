// render.cpp - the show drawn offline on a virtual clock, into PNG frames or, through the
// ffmpeg command, into a video with the music muxed in.
#include "app/render.h"

#include <GL/glew.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/loading.h"
#include "app/options.h"
#include "app/shell.h"
#include "app/window.h"
#include "assets/show_assets.h"
#include "platform/platform.h"
#include "timeline/compose.h"
#include "timeline/timeline.h"

namespace fs = std::filesystem;

// The last tick of the show reads just past showEndFrame; used only for estimates.
static const double showEndSeconds = double(showEndFrame) / 44100.0;
static const uint64_t framesPerTick = 882;   // 20 ms at 44100 Hz

static struct {
    bool open = false;
    GLuint framebuffer = 0, colourBuffer = 0, depthBuffer = 0;
    uint64_t tick = 0;   // ticks run so far; the next reads (tick + 1) * 882 frames
    double loadMilliseconds = 0;
} offline;

static uint64_t virtualPosition(void*) { return (offline.tick + 1) * framesPerTick * 4; }

static void fail(const char* format, const char* detail) {
    fprintf(stderr, "kordalvimmer: ");
    fprintf(stderr, format, detail);
    fputc('\n', stderr);
}

bool openOffline() {
    if (offline.open) return true;
    std::string archivePath = dataPath("data.avfs");
    if (!fs::is_regular_file(archivePath)) {
        fail("cannot render: %s not found (see --data)", archivePath.c_str());
        return false;
    }
    setMessageBoxesSilent(true);
    fullscreen = false;
    if (!openWindow(".: Zumbrel's KordalVimmer :.", offlineWidth, offlineHeight, 32, false, true)) {
        fail("cannot render: %s", "no hidden window with a GL context (is there an X display? try xvfb-run)");
        return false;
    }
    glewExperimental = GL_TRUE;
    glewInit();
    if (!GLEW_ARB_vertex_program || !glewGetExtension("GL_ARB_fragment_program") ||
        !glGenFramebuffers) {
        fail("cannot render: %s", "the GL driver lacks ARB programs or framebuffer objects");
        closeWindow();
        return false;
    }
    // A hidden window's own framebuffer need not keep its pixels, and the 1024x1024 scene
    // copy would read undefined rows from a 768-high one: draw into an object of our own.
    glGenFramebuffers(1, &offline.framebuffer);
    glGenRenderbuffers(1, &offline.colourBuffer);
    glGenRenderbuffers(1, &offline.depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, offline.colourBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1024, 1024);
    glBindRenderbuffer(GL_RENDERBUFFER, offline.depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 1024, 1024);
    glBindFramebuffer(GL_FRAMEBUFFER, offline.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, offline.colourBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, offline.depthBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        fail("cannot render: %s", "the off-screen framebuffer is incomplete");
        closeWindow();
        return false;
    }
    glViewport(0, 0, offlineWidth, offlineHeight);

    resetTimelineState();
    auto loadStart = std::chrono::steady_clock::now();
    loadAll();
    glFinish();
    offline.loadMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count();
    offline.tick = 0;
    setTimelinePositionSource(virtualPosition, nullptr);
    if (corridorModel) corridorModel->cameraName.store("Camera01", std::memory_order_relaxed);
    offline.open = true;
    return true;
}

bool advanceShowTo(double seconds) {
    double target = std::floor(seconds * 44100.0 + 0.5);
    while (!timelineState.finished.load(std::memory_order_relaxed) &&
           (double)((offline.tick + 1) * framesPerTick) <= target) {
        timelineTick();
        ++offline.tick;
    }
    return !timelineState.finished.load(std::memory_order_relaxed);
}

void drawOfflineFrame(unsigned char* rgb) {
    drawFrame();
    // GL rows run bottom up; read them straight into top-first order row by row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    static std::vector<unsigned char> bottomFirst((size_t)offlineWidth * offlineHeight * 3);
    glReadPixels(0, 0, offlineWidth, offlineHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomFirst.data());
    const size_t row = (size_t)offlineWidth * 3;
    for (int y = 0; y < offlineHeight; ++y)
        memcpy(rgb + (size_t)y * row, bottomFirst.data() + (size_t)(offlineHeight - 1 - y) * row, row);
}

double offlineLoadMilliseconds() { return offline.loadMilliseconds; }

void closeOffline() {
    if (!offline.open) return;
    setTimelinePositionSource(nullptr, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &offline.framebuffer);
    glDeleteRenderbuffers(1, &offline.colourBuffer);
    glDeleteRenderbuffers(1, &offline.depthBuffer);
    closeWindow();
    releaseAll();
    offline.open = false;
}

bool writePng(const char* path, const unsigned char* rgb, int width, int height) {
    FILE* file = fopen(path, "wb");
    if (!file) {
        fprintf(stderr, "kordalvimmer: cannot write %s: %s\n", path, strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows((size_t)height);
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        // Frames are written once and read by tools: speed matters more than size.
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        for (int y = 0; y < height; ++y) rows[(size_t)y] = (png_bytep)(rgb + (size_t)y * width * 3);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (fclose(file) != 0) ok = false;
    if (!ok) fprintf(stderr, "kordalvimmer: cannot write %s\n", path);
    return ok;
}

// ---- output ------------------------------------------------------------------------------

static bool endsWith(const std::string& text, const char* suffix) {
    size_t n = strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (tolower((unsigned char)text[text.size() - n + i]) != suffix[i]) return false;
    return true;
}

static std::string findOnPath(const char* program) {
    const char* path = getenv("PATH");
    std::string list = path ? path : "";
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t colon = list.find(':', begin);
        std::string dir = list.substr(begin, colon == std::string::npos ? std::string::npos : colon - begin);
        if (dir.empty()) dir = ".";
        std::error_code error;
        fs::path candidate = fs::path(dir) / program;
        if (fs::is_regular_file(candidate, error)) return candidate.string();
        if (colon == std::string::npos) break;
        begin = colon + 1;
    }
    return "";
}

// One argument for /bin/sh: single quotes, with embedded quotes closed and escaped.
static std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

static bool ensureDirectory(const std::string& dir) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (!fs::is_directory(dir)) {
        fprintf(stderr, "kordalvimmer: cannot make the directory %s: %s\n", dir.c_str(),
                error ? error.message().c_str() : "not a directory");
        return false;
    }
    return true;
}

static std::string timeText(double seconds) {
    char text[32];
    int s = (int)(seconds + 0.5);
    snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
}

// A progress line on stderr about once a second: frames done, speed, time left.
struct Progress {
    uint32_t startMs = tickCount(), lastMs = tickCount();
    bool terminal = false;
    void update(long done, long total, bool last) {
        uint32_t now = tickCount();
        if (!last && now - lastMs < (terminal ? 500u : 5000u)) return;
        lastMs = now;
        double elapsed = (now - startMs) * 0.001;
        double fps = elapsed > 0 ? done / elapsed : 0.0;
        double left = fps > 0 && total > done ? (total - done) / fps : 0.0;
        fprintf(stderr, "%srender: %ld/%ld frames, %.1f fps, %s left%s", terminal ? "\r" : "", done,
                total, fps, timeText(left).c_str(), terminal && !last ? "" : "\n");
        fflush(stderr);
    }
};

static int renderAt(const Options& options, const std::string& dir) {
    std::vector<double> times = options.at;
    std::sort(times.begin(), times.end());
    std::vector<unsigned char> rgb((size_t)offlineWidth * offlineHeight * 3);
    int status = 0;
    for (double t : times) {
        if (!advanceShowTo(t)) {
            fprintf(stderr, "kordalvimmer: --at %.3f: the show has ended by then (at about %.1f s)\n", t,
                    showEndSeconds);
            status = 1;
            break;
        }
        drawOfflineFrame(rgb.data());
        char name[64];
        snprintf(name, sizeof name, "at_%.3f.png", t);
        std::string path = (fs::path(dir) / name).string();
        if (!writePng(path.c_str(), rgb.data(), offlineWidth, offlineHeight)) return 1;
        fprintf(stderr, "render: %s\n", path.c_str());
    }
    return status;
}

// Frames from --from to --to (or the end of the show), to PNG files or to ffmpeg's input.
static int renderRun(const Options& options, const std::string& dir, FILE* video) {
    double end = options.to >= 0 ? std::min(options.to, showEndSeconds + 1.0) : showEndSeconds + 1.0;
    long total = std::max(1L, (long)std::ceil((std::min(end, showEndSeconds) - options.from) * options.fps));
    std::vector<unsigned char> rgb((size_t)offlineWidth * offlineHeight * 3);
    Progress progress;
    progress.terminal = isatty(fileno(stderr));
    long done = 0;
    for (long i = 0;; ++i) {
        double t = options.from + i / options.fps;
        if (t >= end || !advanceShowTo(t)) break;
        drawOfflineFrame(rgb.data());
        if (video) {
            if (fwrite(rgb.data(), 1, rgb.size(), video) != rgb.size()) {
                fprintf(stderr, "\nkordalvimmer: ffmpeg stopped taking frames\n");
                return 1;
            }
        } else {
            char name[32];
            snprintf(name, sizeof name, "frame%05ld.png", i);
            std::string path = (fs::path(dir) / name).string();
            if (!writePng(path.c_str(), rgb.data(), offlineWidth, offlineHeight)) return 1;
        }
        ++done;
        progress.update(done, std::max(total, done), false);
    }
    progress.update(done, done, true);
    if (done == 0) {
        fprintf(stderr, "kordalvimmer: no frames: the show ends at about %.1f s\n", showEndSeconds);
        return 1;
    }
    return 0;
}

static FILE* startEncoder(const Options& options, const std::string& ffmpeg, const std::string& music) {
    char rate[32], from[32];
    snprintf(rate, sizeof rate, "%.6g", options.fps);
    snprintf(from, sizeof from, "%.6f", options.from);
    bool mp4 = endsWith(options.renderOut, ".mp4");
    std::string command = shellQuote(ffmpeg) +
                          " -hide_banner -loglevel error -y"
                          " -f rawvideo -pixel_format rgb24 -video_size 1024x768 -framerate " +
                          rate + " -i pipe:0 -ss " + from + " -i " + shellQuote(music) +
                          " -map 0:v:0 -map 1:a:0 -c:v libx264 -preset veryfast -crf 20"
                          " -pix_fmt yuv420p -c:a aac -b:a 192k -shortest" +
                          (mp4 ? " -movflags +faststart " : " ") + shellQuote(options.renderOut);
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) fprintf(stderr, "kordalvimmer: cannot start ffmpeg: %s\n", strerror(errno));
    return pipe;
}

int runRender(const Options& options) {
    const std::string& out = options.renderOut;
    bool video = endsWith(out, ".mp4") || endsWith(out, ".mkv");
    std::string ffmpeg, music;
    if (video) {
        if (!options.at.empty()) {
            fprintf(stderr, "kordalvimmer: --at writes PNG files: give --render a directory, not %s\n",
                    out.c_str());
            return 2;
        }
        ffmpeg = findOnPath("ffmpeg");
        if (ffmpeg.empty()) {
            fprintf(stderr, "kordalvimmer: --render %s needs the ffmpeg command, which is not on PATH "
                            "(Debian: apt-get install ffmpeg), or render PNG frames into a directory\n",
                    out.c_str());
            return 1;
        }
        music = dataPath("music.mp3");
        if (!fs::is_regular_file(music)) {
            fprintf(stderr, "kordalvimmer: cannot render %s: %s not found (see --data)\n", out.c_str(),
                    music.c_str());
            return 1;
        }
    } else if (!ensureDirectory(out)) {
        return 1;
    }

    if (!openOffline()) return 1;
    int status;
    if (!options.at.empty()) {
        status = renderAt(options, out);
    } else if (video) {
#ifdef SIGPIPE
        signal(SIGPIPE, SIG_IGN);   // an encoder that dies shows as a failed write
#endif
        FILE* pipe = startEncoder(options, ffmpeg, music);
        status = pipe ? renderRun(options, out, pipe) : 1;
        if (pipe) {
            int encoder = pclose(pipe);
            if (encoder != 0) {
                fprintf(stderr, "kordalvimmer: ffmpeg failed (status %d) writing %s\n", encoder, out.c_str());
                status = 1;
            }
        }
        if (status == 0) fprintf(stderr, "render: wrote %s\n", out.c_str());
    } else {
        status = renderRun(options, out, nullptr);
        if (status == 0) fprintf(stderr, "render: wrote the frames into %s\n", out.c_str());
    }
    closeOffline();
    return status;
}
