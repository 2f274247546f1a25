// render_output.cpp - video through the ffmpeg command, and progress.
#include "app/render_output.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "os/clock.h"
#include "os/console.h"
#include "os/process.h"

// ---- video -------------------------------------------------------------------------------

struct VideoEncoder {
    ChildProcess* ffmpeg;
    std::string out;
};

std::string videoContainer(const std::string& name) {
    if (endsWith(name, ".mp4")) return "mp4";
    if (endsWith(name, ".mkv")) return "matroska";
    return "";
}

std::vector<std::string> videoCodecArguments(const VideoFormat& format) {
    if (format.lossless) {
        // FFV1 in planar RGB keeps the frames' bytes as drawn; every frame is a key frame,
        // so that any stretch of a master can be cut or joined without decoding.
        return {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slicecrc", "1", "-pix_fmt", "gbrp"};
    }
    char keyframes[32];
    // A key frame every half second, as video sites ask, so that seeking stays quick.
    snprintf(keyframes, sizeof keyframes, "%d", format.fps >= 2 ? (int)(format.fps / 2) : 1);
    // Constant quality, as the grain is what costs the bits and a 2160p frame has more of
    // it: a fixed budget would smear the grain there. The settings were chosen by
    // measurement on six stretches of the 1080p show (docs/performance.md): the superfast
    // preset at quality 16 keeps every stretch nearer the lossless frames than the medium
    // preset did at 18 (by 1.2 dB and more) for a third of the encoder's time, in a file
    // about twice as large. The encoder was most of a render's work; the time saved goes
    // into the samples of the picture. The frames are RGB: converted with the BT.709 matrix
    // and tagged so, as players assume for HD. Closed GOPs: no frame refers back past a key
    // frame, so pieces encoded apart join without touching a frame.
    // clang-format off
    return {"-vf", "scale=out_color_matrix=bt709:out_range=tv",
            "-c:v", "libx264", "-profile:v", "high",
            "-preset", "superfast", "-crf", "16",
            "-g", keyframes, "-bf", "2", "-flags", "+cgop",
            "-pix_fmt", "yuv420p",
            "-colorspace", "bt709", "-color_primaries", "bt709",
            "-color_trc", "bt709"};
    // clang-format on
}

std::vector<std::string> audioCodecArguments(bool lossless) {
    // A master keeps the music's own samples and rate; an upload gets what sites expect.
    if (lossless) return {"-c:a", "flac"};
    return {"-c:a", "aac", "-b:a", "320k", "-ar", "48000"};
}

std::vector<std::string> containerArguments(const std::string& name) {
    std::vector<std::string> args = {"-f", videoContainer(name)};
    if (args[1] == "mp4") {
        args.push_back("-movflags");
        args.push_back("+faststart");
    }
    return args;
}

static void append(std::vector<std::string>* to, const std::vector<std::string>& more) {
    to->insert(to->end(), more.begin(), more.end());
}

VideoEncoder* startVideoEncoder(const std::string& ffmpeg, const std::string& music,
                                const std::string& out, const std::string& writeTo,
                                const VideoFormat& format, double fromSeconds) {
    char rate[32], from[32], size[32];
    snprintf(rate, sizeof rate, "%.6g", format.fps);
    snprintf(from, sizeof from, "%.6f", fromSeconds);
    snprintf(size, sizeof size, "%dx%d", format.width, format.height);
    // clang-format off
    std::vector<std::string> argv = {ffmpeg,
                                     "-hide_banner", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pixel_format", "rgb24",
                                     "-video_size", size, "-framerate", rate,
                                     "-i", "pipe:0"};
    // clang-format on
    if (!music.empty()) append(&argv, {"-ss", from, "-i", music, "-map", "0:v:0", "-map", "1:a:0"});
    append(&argv, videoCodecArguments(format));
    if (!music.empty()) {
        append(&argv, audioCodecArguments(format.lossless));
        argv.push_back("-shortest");
    } else {
        argv.push_back("-an");
    }
    append(&argv, containerArguments(out));
    argv.push_back(writeTo);
    // An encoder that dies shows as a failed write.
    ignoreBrokenPipes();
    std::string error;
    ChildProcess* child = startProcessWithInput(argv, &error);
    if (!child) {
        fprintf(stderr, "kordalvimmer: cannot start ffmpeg: %s\n", error.c_str());
        return nullptr;
    }
    return new VideoEncoder{child, writeTo};
}

bool encodeFrame(VideoEncoder* encoder, const unsigned char* rgb, size_t size) {
    if (writeToProcess(encoder->ffmpeg, rgb, size)) return true;
    // An interrupt can cut a write short; the caller says so in its own words.
    if (!interruptSignal()) fprintf(stderr, "\nkordalvimmer: ffmpeg stopped taking frames\n");
    return false;
}

bool finishVideoEncoder(VideoEncoder* encoder) {
    std::string failure;
    int status = finishProcess(encoder->ffmpeg, &failure);
    if (status != 0) {
        // A half-written video is no video: take it away rather than leave it to be played.
        bool removed = remove(encoder->out.c_str()) == 0;
        fprintf(stderr, "kordalvimmer: ffmpeg %s while writing %s%s\n", failure.c_str(),
                encoder->out.c_str(), removed ? "; the unfinished file is removed" : "");
    }
    delete encoder;
    return status == 0;
}

// ---- progress ----------------------------------------------------------------------------

static std::string timeText(double seconds) {
    char text[32];
    int s = (int)(seconds + 0.5);
    snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
}

Progress::Progress() : startMs(tickCount()), lastMs(startMs), terminal(stderrIsTerminal()) {}

void Progress::update(long done, long total, bool last) {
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

bool endsWith(const std::string& text, const char* suffix) {
    size_t n = strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (tolower((unsigned char)text[text.size() - n + i]) != suffix[i]) return false;
    return true;
}
