// render_output.h - where the offline renderer's frames go besides PNG files (png_write.h):
// the ffmpeg command's input, and a progress line on stderr. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The ffmpeg command encoding raw width x height RGB frames (both even) at `fps`, with the
// music from `fromSeconds` on muxed in, into `out` (.mp4 or .mkv), made for upload: H.264
// High profile in 4:2:0 with BT.709 colour, a constant quality that holds at 2160p, AAC at
// 48 kHz, and in an .mp4 the index at the front. Null with a reason on stderr.
struct VideoEncoder;
VideoEncoder* startVideoEncoder(const std::string& ffmpeg, const std::string& music,
                                const std::string& out, int width, int height, double fps,
                                double fromSeconds);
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
