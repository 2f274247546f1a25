// render.cpp - the offline render loops: single frames at given times, or every frame of a
// stretch of the show, handed to a PNG file or to the video encoder.
#include "app/render.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/chunks.h"
#include "app/offline.h"
#include "app/options.h"
#include "app/png_write.h"
#include "app/render_output.h"
#include "app/settings.h"
#include "assets/damage.h"
#include "audio/sample_rate.h"
#include "os/files.h"
#include "os/process.h"
#include "timeline/timeline.h"
#include "window/events.h"
#include "window/window.h"

// The last tick of the show reads just past showEndFrame; used only for estimates.
static const double showEndSeconds = double(showEndFrame) / showSampleRate;

// SIGINT, SIGTERM and the window's close button all stop a render between two frames, so
// that every frame already handed on stays whole.
static bool stopRequested() {
    PlatformEvent event;
    while (pollEvent(&event))
        if (event.kind == eventClose || event.kind == eventQuit) raiseInterrupt(SIGINT);
    return interruptSignal() != 0;
}

// The frame buffer of one read-back frame.
static std::vector<unsigned char> frameBuffer(const OfflineShow& show, int* width, int* height) {
    offlineFrameSize(show, width, height);
    return std::vector<unsigned char>((size_t)*width * *height * 3);
}

static int renderAt(OfflineShow& show, const Options& options, const std::string& dir,
                    long* written) {
    std::vector<double> times = options.at;
    std::sort(times.begin(), times.end());
    int width, height;
    std::vector<unsigned char> rgb = frameBuffer(show, &width, &height);
    int status = 0;
    for (double t : times) {
        if (stopRequested()) break;
        if (!drawShowFrameAt(show, t, rgb.data())) {
            fprintf(stderr,
                    "kordalvimmer: --at %.3f: the show has ended by then (at about %.1f s)\n", t,
                    showEndSeconds);
            status = 1;
            break;
        }
        char name[64];
        snprintf(name, sizeof name, "at_%.3f.png", t);
        std::string path = joinPath(dir, name);
        if (!writePng(path.c_str(), rgb.data(), width, height)) return 1;
        ++*written;
        fprintf(stderr, "render: %s\n", path.c_str());
    }
    return status;
}

// The frame of show time `seconds` with motion blur: `subFrames` frames drawn at times
// spread evenly over `shutterSeconds` centred on it (so the blurred motion stays in step
// with the music), averaged. Sub-frames past the end of the show are left out; false when
// none was drawn. `sum` and `sub` are the caller's, to spare allocations.
static bool drawBlurredFrameAt(OfflineShow& show, double seconds, double shutterSeconds,
                               int subFrames, std::vector<unsigned char>* rgb,
                               std::vector<uint32_t>* sum, std::vector<unsigned char>* sub) {
    sum->assign(rgb->size(), 0);
    sub->resize(rgb->size());
    int drawn = 0;
    for (int k = 0; k < subFrames; ++k) {
        double t = seconds + ((k + 0.5) / subFrames - 0.5) * shutterSeconds;
        if (!drawShowFrameAt(show, std::max(t, 0.0), sub->data())) break;
        for (size_t i = 0; i < sub->size(); ++i) (*sum)[i] += (*sub)[i];
        ++drawn;
    }
    if (drawn == 0) return false;
    for (size_t i = 0; i < rgb->size(); ++i)
        (*rgb)[i] = (unsigned char)(((*sum)[i] + (uint32_t)drawn / 2) / (uint32_t)drawn);
    return true;
}

// Frames from --from to --to (or the end of the show), to PNG files in `dir` or, when there
// is one, to the video encoder; of a chunk, only its frames, each at the time it has in the
// whole render.
static int renderRun(OfflineShow& show, const Settings& settings, const std::string& dir,
                     VideoEncoder* video, const ChunkRun* chunk, long* written) {
    const Options& options = settings.options;
    const double fps = renderFps(settings);
    // A 180 degree shutter: open for half of each frame's interval.
    const int subFrames = options.motionBlur;
    const double shutterSeconds = 0.5 / fps;
    std::vector<uint32_t> blurSum;
    std::vector<unsigned char> subFrame;
    double end =
        options.to >= 0 ? std::min(options.to, showEndSeconds + 1.0) : showEndSeconds + 1.0;
    long total =
        std::max(1L, (long)std::ceil((std::min(end, showEndSeconds) - options.from) * fps));
    if (chunk) total = chunk->frames.end - chunk->frames.first;
    int width, height;
    std::vector<unsigned char> rgb = frameBuffer(show, &width, &height);
    Progress progress;
    long& done = *written;
    for (long i = chunk ? chunk->frames.first : 0;; ++i) {
        if (stopRequested()) break;
        if (chunk && !chunk->last && i >= chunk->frames.end) break;
        double t = options.from + i / fps;
        if (t >= end) break;
        bool drawn = subFrames > 1 ? drawBlurredFrameAt(show, t, shutterSeconds, subFrames, &rgb,
                                                        &blurSum, &subFrame)
                                   : drawShowFrameAt(show, t, rgb.data());
        if (!drawn) break;
        if (video) {
            if (!encodeFrame(video, rgb.data(), rgb.size())) {
                if (interruptSignal()) break;
                return 1;
            }
        } else {
            char name[32];
            snprintf(name, sizeof name, "frame%05ld.png", i);
            std::string path = joinPath(dir, name);
            if (!writePng(path.c_str(), rgb.data(), width, height)) return 1;
        }
        ++done;
        progress.update(done, std::max(total, done), false);
    }
    progress.update(done, done, true);
    if (done == 0 && !interruptSignal()) {
        fprintf(stderr, "kordalvimmer: no frames: the show ends at about %.1f s\n", showEndSeconds);
        return 1;
    }
    return 0;
}

// What is left of a render that stopped early, in the words of its last line.
static std::string keptOutput(const std::string& out, bool video, bool videoKept) {
    if (video) return videoKept ? out + " is finalised with them" : out + " is removed";
    return "they stay in " + out;
}

// What a render has made so far, for the handler of a display that goes away.
struct RenderProgress {
    std::string out;
    bool video = false;
    VideoEncoder* encoder = nullptr;  // while the video is being written
    long written = 0;                 // frames handed on whole
};

// The display went away mid-render: the frames written stay, and a video is finished with
// them, as after an interrupt; then the process ends with status 1.
static void renderDisplayLost(void* user) {
    RenderProgress* run = static_cast<RenderProgress*>(user);
    bool videoKept = false;
    if (run->encoder) {
        videoKept = finishVideoEncoder(run->encoder);
        run->encoder = nullptr;
    }
    fprintf(stderr, "kordalvimmer: the display went away after %ld frame%s; %s\n", run->written,
            run->written == 1 ? "" : "s", keptOutput(run->out, run->video, videoKept).c_str());
}

// Before a render opens anything: the output can be made (an even size for a video, the
// ffmpeg command and the music found, or the frames' directory made). 0, or the status to
// end with, the reason told on stderr.
static int prepareRenderOutput(const Options& options, bool video, const OfflineOutput& output,
                               std::string* ffmpeg, std::string* music) {
    const std::string& out = options.renderOut;
    // The video's 4:2:0 colour halves both sides.
    if (video && (output.width % 2 || output.height % 2)) {
        fprintf(stderr, "kordalvimmer: a video needs an even width and height, not %dx%d\n",
                output.width, output.height);
        return 2;
    }
    if (!video) {
        std::string error;
        if (makeDirectories(out.c_str(), &error)) return 0;
        fprintf(stderr, "kordalvimmer: cannot make the directory %s: %s\n", out.c_str(),
                error.c_str());
        return 1;
    }
    if (!options.at.empty()) {
        fprintf(stderr, "kordalvimmer: --at writes PNG files: give --render a directory, not %s\n",
                out.c_str());
        return 2;
    }
    *ffmpeg = findProgram("ffmpeg");
    if (ffmpeg->empty()) {
        fprintf(stderr,
                "kordalvimmer: --render %s needs the ffmpeg command, which is not on PATH "
                "(Debian: apt-get install ffmpeg), or render PNG frames into a directory\n",
                out.c_str());
        return 1;
    }
    *music = dataPath("music.mp3");
    if (!isRegularFile(music->c_str())) {
        fprintf(stderr, "kordalvimmer: cannot render %s: %s not found (see --data)\n", out.c_str(),
                music->c_str());
        return 1;
    }
    return 0;
}

// The frames of the stretch through the ffmpeg command. Closing ffmpeg's input lets it
// finish the file with the frames it has, also after an interrupt; when it cannot, the
// file is removed. *videoKept: the file stands.
// A chunk's piece goes to a temporary name without the music, which the join adds once; it
// takes its own name only when all its frames are in it.
static int renderVideo(OfflineShow& show, const Settings& settings, const OfflineOutput& output,
                       const std::string& ffmpeg, const std::string& music, ChunkRun* chunk,
                       RenderProgress& run, bool* videoKept) {
    const Options& options = settings.options;
    const std::string& out = options.renderOut;
    VideoFormat format;
    format.width = output.width;
    format.height = output.height;
    format.fps = renderFps(settings);
    format.lossless = options.lossless;
    VideoEncoder* encoder = startVideoEncoder(ffmpeg, chunk ? "" : music, out,
                                              chunk ? chunk->writeTo : out, format, options.from);
    run.encoder = encoder;
    int status = encoder ? renderRun(show, settings, out, encoder, chunk, &run.written) : 1;
    run.encoder = nullptr;
    *videoKept = encoder && finishVideoEncoder(encoder);
    if (!*videoKept) status = 1;
    if (chunk) {
        if (status == 0 && !interruptSignal() && finishChunk(options, chunk, run.written)) {
            fprintf(stderr, "render: wrote chunk %d/%d, frames %ld to %ld, to %s\n",
                    options.chunkIndex, options.chunkCount, chunk->frames.first,
                    chunk->frames.first + run.written - 1, out.c_str());
            return 0;
        }
        // A piece that did not get all its frames is no piece.
        remove(chunk->writeTo.c_str());
        *videoKept = false;
        return status ? status : 1;
    }
    if (status == 0 && !interruptSignal()) fprintf(stderr, "render: wrote %s\n", out.c_str());
    return status;
}

int runRender(const Settings& settings) {
    const Options& options = settings.options;
    const std::string& out = options.renderOut;
    bool video = endsWith(out, ".mp4") || endsWith(out, ".mkv");
    const OfflineOutput output = offlineOutput(settings);
    std::string ffmpeg, music;
    if (int refused = prepareRenderOutput(options, video, output, &ffmpeg, &music)) return refused;
    ChunkRun chunkRun;
    ChunkRun* chunk = nullptr;
    if (options.chunkCount) {
        bool done = false;
        int refused = 1;
        if (!beginChunk(settings, output.width, output.height, &chunkRun, &done, &refused))
            return refused;
        if (done) return 0;
        chunk = &chunkRun;
    }

    catchInterrupts();
    // A file-size limit (ulimit -f) fails the frame's write, which is told, rather than
    // ending the process with a cut frame.
    ignoreFileSizeLimitSignal();
    RenderProgress run;
    run.out = out;
    run.video = video;
    setDisplayLostHandler(renderDisplayLost, &run);
    // A few kilobytes of records, on the heap rather than the main thread's stack.
    std::unique_ptr<OfflineShow> owned(new OfflineShow);
    OfflineShow& show = *owned;
    SetupFailure failure;
    if (!openOffline(show, settings, &failure)) {
        // A size past the driver's is the command line's fault, said as such.
        fprintf(stderr, "kordalvimmer: %s%s\n",
                failure.status == 2 ? "" : "cannot render: ", failure.reason.c_str());
        setDisplayLostHandler(nullptr, nullptr);
        return interruptSignal() ? 128 + interruptSignal() : failure.status;
    }
    int status;
    const long& written = run.written;
    bool videoKept = false;
    if (!options.at.empty()) {
        status = renderAt(show, options, out, &run.written);
    } else if (video) {
        status = renderVideo(show, settings, output, ffmpeg, music, chunk, run, &videoKept);
    } else {
        status = renderRun(show, settings, out, nullptr, nullptr, &run.written);
        if (status == 0 && !interruptSignal())
            fprintf(stderr, "render: wrote the frames into %s\n", out.c_str());
    }
    closeOffline(show);
    setDisplayLostHandler(nullptr, nullptr);
    if (glCheckFailed(show.setup.glCheck) && status == 0) status = 1;

    if (const int signal = interruptSignal()) {
        fprintf(stderr, "kordalvimmer: interrupted by %s after %ld frame%s; %s\n",
                signalName(signal).c_str(), written, written == 1 ? "" : "s",
                keptOutput(out, video, videoKept).c_str());
        return 128 + signal;
    }
    // Damaged data was named as it was met; the frames stand, the status says it.
    if (status == 0 && damageSeen()) status = 1;
    return status;
}
