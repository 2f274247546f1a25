// mp3_acm.cpp - the ACM MP3 codec (l3codeca.acm on every Windows and under Wine) fed
// whole frames, and the encoder's delay and padding trimmed afterwards.
#include "audio/win32/mp3_acm.h"

#include <windows.h>
// Each multimedia header needs the ones before it, windows.h first.
#include <mmsystem.h>

#include <mmreg.h>

#include <msacm.h>

#include <cstdio>
#include <cstring>

static std::string acmError(const char* what, MMRESULT result) {
    char text[96];
    snprintf(text, sizeof text, "%s failed (ACM error %u)", what, (unsigned)result);
    return text;
}

// What goes in (the file's first frame describes them all) and what comes out: 16-bit PCM
// at the file's rate and channel count.
static void describeFormats(const Mp3Layout& layout, MPEGLAYER3WAVEFORMAT* mp3, WAVEFORMATEX* pcm) {
    *mp3 = MPEGLAYER3WAVEFORMAT{};
    mp3->wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    mp3->wfx.nChannels = (WORD)layout.channels;
    mp3->wfx.nSamplesPerSec = (DWORD)layout.sampleRate;
    mp3->wfx.nAvgBytesPerSec = (DWORD)layout.firstBitrate * 1000u / 8u;
    mp3->wfx.nBlockAlign = 1;
    mp3->wfx.wBitsPerSample = 0;
    mp3->wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    mp3->wID = MPEGLAYER3_ID_MPEG;
    mp3->fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
    mp3->nBlockSize = (WORD)layout.firstFrameBytes;
    mp3->nFramesPerBlock = 1;
    mp3->nCodecDelay = 0;

    *pcm = WAVEFORMATEX{};
    pcm->wFormatTag = WAVE_FORMAT_PCM;
    pcm->nChannels = (WORD)layout.channels;
    pcm->nSamplesPerSec = (DWORD)layout.sampleRate;
    pcm->wBitsPerSample = 16;
    pcm->nBlockAlign = (WORD)(layout.channels * 2);
    pcm->nAvgBytesPerSec = pcm->nSamplesPerSec * pcm->nBlockAlign;
}

// One open codec stream with its prepared header and the two buffers the header points at.
struct AcmSession {
    HACMSTREAM stream = nullptr;
    ACMSTREAMHEADER header = {};
    std::vector<uint8_t> source, output;
};

// Whole frames go in, a few dozen at a time; the output room is what the codec asks for,
// and never less than those frames decode to.
static const DWORD framesPerCall = 32;
static const DWORD sourceRoom = framesPerCall * 1441u + 8u;  // the largest layer III frame: 1441

static bool openSession(AcmSession* session, MPEGLAYER3WAVEFORMAT* mp3, WAVEFORMATEX* pcm,
                        int samplesPerFrame, std::string* reason) {
    MMRESULT result = acmStreamOpen(&session->stream, nullptr, (WAVEFORMATEX*)mp3, pcm, nullptr, 0,
                                    0, ACM_STREAMOPENF_NONREALTIME);
    if (result != MMSYSERR_NOERROR) {
        *reason = acmError("opening the MP3 codec", result);
        return false;
    }
    DWORD outputRoom = 0;
    acmStreamSize(session->stream, sourceRoom, &outputRoom, ACM_STREAMSIZEF_SOURCE);
    const DWORD minimumRoom = (framesPerCall + 4u) * (DWORD)samplesPerFrame * pcm->nBlockAlign;
    if (outputRoom < minimumRoom) outputRoom = minimumRoom;
    session->source.assign(sourceRoom, 0);
    session->output.assign(outputRoom, 0);
    ACMSTREAMHEADER& header = session->header;
    header.cbStruct = sizeof header;
    header.pbSrc = session->source.data();
    header.cbSrcLength = sourceRoom;
    header.pbDst = session->output.data();
    header.cbDstLength = outputRoom;
    result = acmStreamPrepareHeader(session->stream, &header, 0);
    if (result != MMSYSERR_NOERROR) {
        acmStreamClose(session->stream, 0);
        *reason = acmError("preparing the MP3 codec", result);
        return false;
    }
    return true;
}

static void closeSession(AcmSession* session) {
    session->header.cbSrcLength = (DWORD)session->source.size();
    session->header.cbDstLength = (DWORD)session->output.size();
    acmStreamUnprepareHeader(session->stream, &session->header, 0);
    acmStreamClose(session->stream, 0);
}

// Feeds every audio frame of the file through the codec and collects what it gives, in the
// codec's own channel count. false with a reason when the codec fails or stops taking frames.
static bool convertFrames(AcmSession* session, const uint8_t* data, const Mp3Layout& layout,
                          std::vector<uint8_t>* decoded, std::string* reason) {
    ACMSTREAMHEADER& header = session->header;
    const size_t outputRoom = session->output.size();
    size_t next = layout.audioBegin, pending = 0;
    for (int idle = 0; idle < 4;) {
        // Top the source up with whole frames (readMp3Layout has checked every one of them).
        Mp3FrameHeader frame;
        while (next < layout.audioEnd &&
               readMp3FrameHeader(data + next, layout.audioEnd - next, &frame) &&
               pending + (size_t)frame.frameBytes <= sourceRoom) {
            memcpy(session->source.data() + pending, data + next, (size_t)frame.frameBytes);
            pending += (size_t)frame.frameBytes;
            next += (size_t)frame.frameBytes;
        }
        const bool last = next >= layout.audioEnd;
        header.cbSrcLength = (DWORD)pending;
        header.cbDstLengthUsed = header.cbSrcLengthUsed = 0;
        const MMRESULT result =
            acmStreamConvert(session->stream, &header,
                             last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN);
        if (result != MMSYSERR_NOERROR) {
            *reason = acmError("decoding with the MP3 codec", result);
            return false;
        }
        size_t used = header.cbSrcLengthUsed <= pending ? header.cbSrcLengthUsed : pending;
        size_t made = header.cbDstLengthUsed <= outputRoom ? header.cbDstLengthUsed : outputRoom;
        decoded->insert(decoded->end(), session->output.begin(),
                        session->output.begin() + (ptrdiff_t)made);
        memmove(session->source.data(), session->source.data() + used, pending - used);
        pending -= used;
        // Done when the input is all in and a call brings nothing more; a codec that takes
        // nothing and gives nothing on a full buffer is stuck, and gets a few more tries.
        if (used == 0 && made == 0) ++idle;
        else idle = 0;
        if (last && pending == 0 && made == 0) break;
    }
    if (next < layout.audioEnd) {
        *reason = "the MP3 codec stopped taking frames";
        return false;
    }
    return true;
}

// The music: lengthSamples frames from skipSamples on, in stereo; silence where the codec
// gave fewer.
static void keepTheMusic(const std::vector<uint8_t>& decoded, const Mp3Layout& layout,
                         std::vector<int16_t>* stereo) {
    const size_t frameBytes = (size_t)layout.channels * 2;
    const uint64_t available = decoded.size() / frameBytes;
    stereo->assign((size_t)layout.lengthSamples * 2, 0);
    for (uint64_t i = 0; i < layout.lengthSamples && layout.skipSamples + i < available; ++i) {
        const uint8_t* in = decoded.data() + (size_t)(layout.skipSamples + i) * frameBytes;
        int16_t left, right;
        memcpy(&left, in, 2);
        memcpy(&right, in + (layout.channels == 2 ? 2 : 0), 2);
        (*stereo)[(size_t)i * 2] = left;
        (*stereo)[(size_t)i * 2 + 1] = right;
    }
}

bool decodeMp3WithAcm(const uint8_t* data, const Mp3Layout& layout, std::vector<int16_t>* stereo,
                      std::string* reason) {
    MPEGLAYER3WAVEFORMAT mp3;
    WAVEFORMATEX pcm;
    describeFormats(layout, &mp3, &pcm);
    AcmSession session;
    if (!openSession(&session, &mp3, &pcm, layout.samplesPerFrame, reason)) return false;
    std::vector<uint8_t> decoded;
    decoded.reserve((size_t)(layout.audioFrames * layout.samplesPerFrame) * pcm.nBlockAlign);
    const bool converted = convertFrames(&session, data, layout, &decoded, reason);
    closeSession(&session);
    if (!converted) return false;
    keepTheMusic(decoded, layout, stereo);
    return true;
}
