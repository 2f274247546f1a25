// render_output.h - where the offline renderer's frames go besides PNG files (png_write.h):
// the ffmpeg command's input, and a progress line on stderr. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the video stream is: raw width x height RGB frames (both even for H.264) at `fps`.
// Lossless: FFV1, every frame a key frame, the frames' RGB bytes kept exactly; else made for
// upload: H.264 High profile in 4:2:0 with BT.709 colour, a constant quality that holds at
// 2160p, closed GOPs.
struct VideoFormat {
    int width = 0, height = 0;
    double fps = 60.0;
    bool lossless = false;
};
// ffmpeg's name of the container a video file's name asks for: "mp4" for .mp4, "matroska"
// for .mkv, else "".
std::string videoContainer(const std::string& name);
// The ffmpeg arguments that encode the picture, the music and the container. Every encoder
// of the program takes them from here, so that pieces encoded apart are encoded alike.
std::vector<std::string> videoCodecArguments(const VideoFormat& format);
// AAC at 48 kHz for upload; FLAC at the music's own rate for a lossless master.
std::vector<std::string> audioCodecArguments(bool lossless);
// -f and the container's options for a file whose final name is `name` (it may be written
// under another): an .mp4 has its index at the front.
std::vector<std::string> containerArguments(const std::string& name);

// The ffmpeg command encoding frames of `format` into `writeTo` as the video `out` will be
// (its container follows out's name), with the music from `fromSeconds` on muxed in, or
// none when `music` is "". Null with a reason on stderr.
struct VideoEncoder;
VideoEncoder* startVideoEncoder(const std::string& ffmpeg, const std::string& music,
                                const std::string& out, const std::string& writeTo,
                                const VideoFormat& format, double fromSeconds);
// false with a reason on stderr when ffmpeg stopped taking frames.
bool encodeFrame(VideoEncoder* encoder, const unsigned char* rgb, size_t size);
// Closes ffmpeg's input and waits for it to finish the file with the frames it has; false
// with the reason in words on stderr when it failed, and then the unfinished file is
// removed.
bool finishVideoEncoder(VideoEncoder* encoder);

// A progress line on stderr about once a second (on a terminal, rewritten in place; else
// every five seconds): frames done, speed, time left.
struct Progress {
    uint32_t startMs, lastMs;
    bool terminal;
    Progress();
    void update(long done, long total, bool last);
};

// "name.MP4" ends with ".mp4": the suffix is given in lower case.
bool endsWith(const std::string& text, const char* suffix);
