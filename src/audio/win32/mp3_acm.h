// mp3_acm.h - MP3 to PCM through the system's ACM MP3 codec, trimmed to the exact music the
// encoder declared (see mp3_frames.h). Internal to the Win32 audio backend; the test tools
// of the Windows build call it to compare its output with other decoders'. Any one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/mp3_frames.h"

// Decodes the audio frames of `data` (laid out by readMp3Layout) into interleaved 16-bit
// stereo at the file's rate: layout.lengthSamples frames after layout.skipSamples are
// dropped. A decoder that gives fewer samples than declared is padded with silence. false
// with a reason when the codec is missing or refuses the stream.
bool decodeMp3WithAcm(const uint8_t* data, const Mp3Layout& layout, std::vector<int16_t>* stereo,
                      std::string* reason);
