// jpeg.cpp - the show's JPEG decoder: baseline SOF0, 8-bit, Huffman, one interleaved scan.
//
// One file, one state record per call. Every segment field that indexes a table is
// checked, every table write is bounded, and a corrupt file ends the decode with null and
// the reason; nothing here ends the process.
//
// Sections: state - segment reader - Huffman tables - segments - entropy decoder -
// inverse DCT - colour conversion - scan - entry points.

#include "image/jpeg.h"

#include "image/byte_reader.h"
#include "image/picture_size.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(KV_JPEG_SCALAR)
#include <emmintrin.h>
#define KV_JPEG_SSE2 1
#endif

// ---- state ------------------------------------------------------------------------------

namespace {

// One table entry: code length and symbol, or a link (length 255) whose value is the pool
// slot of the subtable indexed by the 8 stream bits after the first 8. Length 0 marks an
// entry no code reaches.
struct JpegHuffEntry {
    uint8_t length;
    uint8_t value;
};
struct JpegHuffTable {
    JpegHuffEntry entries[256];
};

const uint8_t kLink = 255;

const uint64_t kMaxBytes = 0x7FFFFFFF;  // callers work in int32 sizes

// Why a decode failed, each with its line in kErrorText.
enum JpegError : int32_t {
    jpegOk,
    jpegNoStart,
    jpegNotJfif,
    jpegNotAMarker,
    jpegEndsEarly,
    jpegPrecision,
    jpegComponentCount,
    jpegFrameComponent,
    jpegSampling,
    jpegImageSize,
    jpegQuantTableNumber,
    jpegLongHuffmanTable,
    jpegOversubscribed,
    jpegTooManySubtables,
    jpegScanBeforeFrame,
    jpegScanComponents,
    jpegScanComponent,
    jpegSpectralSelection,
    jpegQuantTableMissing,
    jpegUnknownCode,
    jpegRunPastBlock,
    jpegRestartMissing,
    jpegOutOfMemory,
    jpegTooLarge,
    jpegErrorCount
};

struct JpegComponent {
    int32_t hSampling, vSampling;  // 1 or 2
    const int32_t* quantTable;     // points into quantTables, so a later DQT still applies
    int32_t quantNumber;
    int32_t dcSlot, acSlot;  // pool slots 0/1 and 2/3
    int32_t dcPredictor;
    int32_t hStep, vStep;                // chroma steps: 2 full resolution, 1 half
    alignas(16) float samples[16 * 16];  // the MCU's samples of this component, +128 applied
};

struct JpegDecoderState {
    ByteReader in;
    // The first failure: its code (0 while there is none), the input byte where it was
    // met and the segment being read then ("" before the first).
    int32_t error;
    size_t errorByte;
    const char* errorSegment;
    const uint8_t* inputStart;  // byte 0 of the input, for the offsets
    const char* segment;        // the segment being read

    uint32_t bitBuffer;  // next stream bit is bit 31
    int32_t emptyBits;   // empty low bits, 0..7 between operations

    JpegHuffTable* tablePool[256];  // 0/1 DC tables, 2/3 AC tables, 4.. subtables
    int32_t nextFreeSlot;
    int32_t prefixSlot[256];

    int32_t quantTables[4][64];  // zig-zag order as stored
    bool quantDefined[4];
    int32_t precision;
    int32_t width, height;
    int32_t componentCount;
    int32_t mcuWidth, mcuHeight;  // 8 or 16
    int32_t mcusAcross, mcusDown;
    int32_t restartInterval;  // -1 without DRI
    int32_t spectralStart, spectralEnd, approximation;
    bool frameSeen, app0Seen;
    JpegComponent components[5];  // indexed by identifier 1..4
    alignas(16) float idctBlock[64];
};

// T.81 figure A.6: zig-zag index -> row-major index.
const uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

}  // namespace

// ---- segment reader ---------------------------------------------------------------------
// byte_reader.h over jpeg.in; the entropy decoder reads the scan with a bit reader of its own.

static uint8_t readByte(JpegDecoderState& jpeg) { return readByte(jpeg.in); }
static uint32_t readBigEndian16(JpegDecoderState& jpeg) { return readBigEndian16(jpeg.in); }
static void skipBytes(JpegDecoderState& jpeg, uint32_t count) { skipBytes(jpeg.in, count); }

// Notes the first failure, met at `at` (the input cursor unless the scan's bit reader is
// ahead of it).
static void fail(JpegDecoderState& jpeg, JpegError code, const uint8_t* at) {
    if (jpeg.error) return;
    jpeg.error = code;
    jpeg.errorByte = size_t(at - jpeg.inputStart);
    jpeg.errorSegment = jpeg.segment;
}
// A field read past the end reads as 0: what is wrong then is that the file ends.
static void fail(JpegDecoderState& jpeg, JpegError code) {
    fail(jpeg, jpeg.in.inputExhausted ? jpegEndsEarly : code, jpeg.in.cursor);
}

// ---- Huffman tables ---------------------------------------------------------------------

static JpegHuffTable* newTable(JpegDecoderState& jpeg, int slot) {
    JpegHuffTable* table = static_cast<JpegHuffTable*>(calloc(1, sizeof(JpegHuffTable)));
    jpeg.tablePool[slot] = table;
    return table;
}

// One DHT table: counts, symbols, canonical codes (T.81 Annex C), then the lookup entries.
static bool readHuffmanTable(JpegDecoderState& jpeg, uint32_t classAndNumber) {
    // DC 0, DC 1, AC 0, AC 1; any other identifier byte lands in slot 0 as it always has.
    int slot = classAndNumber == 0x01   ? 1
               : classAndNumber == 0x10 ? 2
               : classAndNumber == 0x11 ? 3
                                        : 0;
    uint8_t counts[17] = {0};
    int total = 0;
    for (int l = 1; l <= 16; l++) total += counts[l] = readByte(jpeg);
    if (total > 256) {
        fail(jpeg, jpegLongHuffmanTable);
        return false;
    }
    uint8_t symbols[256];
    for (int i = 0; i < total; i++) symbols[i] = readByte(jpeg);

    JpegHuffTable* table = jpeg.tablePool[slot];
    memset(table, 0, sizeof(JpegHuffTable));
    for (int& p : jpeg.prefixSlot) p = -1;
    uint32_t code = 0;
    int k = 0;
    for (int l = 1; l <= 16; l++, code <<= 1) {
        for (int i = 0; i < counts[l]; i++, k++, code++) {
            if (code >= (1u << l)) {  // codes would not fit their length
                fail(jpeg, jpegOversubscribed);
                return false;
            }
            uint8_t symbol = symbols[k];
            if (l <= 8) {
                uint32_t first = code << (8 - l), last = (code + 1) << (8 - l);
                for (uint32_t e = first; e < last; e++) table->entries[e] = {uint8_t(l), symbol};
                continue;
            }
            uint32_t p = code >> (l - 8);
            if (jpeg.prefixSlot[p] < 0) {
                // A link holds its slot in 8 bits, so the pool ends at 256. A file that needs
                // more is corrupt: fail this decode, never the program that asked for it.
                if (jpeg.nextFreeSlot >= 256) {
                    fail(jpeg, jpegTooManySubtables);
                    return false;
                }
                if (!newTable(jpeg, jpeg.nextFreeSlot)) {
                    fail(jpeg, jpegOutOfMemory);
                    return false;
                }
                jpeg.prefixSlot[p] = jpeg.nextFreeSlot++;
            }
            table->entries[p] = {kLink, uint8_t(jpeg.prefixSlot[p])};
            JpegHuffTable* sub = jpeg.tablePool[jpeg.prefixSlot[p]];
            uint32_t low = code & ((1u << (l - 8)) - 1);
            uint32_t first = low << (16 - l), last = (low + 1) << (16 - l);
            for (uint32_t e = first; e < last; e++) sub->entries[e] = {uint8_t(l), symbol};
        }
    }
    return true;
}

// ---- segments ---------------------------------------------------------------------------

static void readFrameHeader(JpegDecoderState& jpeg) {
    jpeg.precision = readByte(jpeg);
    if (jpeg.precision != 8) {
        fail(jpeg, jpegPrecision);
        return;
    }
    jpeg.height = int32_t(readBigEndian16(jpeg));
    jpeg.width = int32_t(readBigEndian16(jpeg));
    jpeg.componentCount = readByte(jpeg);
    if (jpeg.componentCount != 1 && jpeg.componentCount != 3) {
        fail(jpeg, jpegComponentCount);
        return;
    }
    bool seen[5] = {false};
    for (int i = 0; i < jpeg.componentCount; i++) {
        uint32_t id = readByte(jpeg), sampling = readByte(jpeg), quant = readByte(jpeg);
        // Components are read as records 1..count, so the identifiers must be exactly those.
        if (id < 1 || id > uint32_t(jpeg.componentCount) || seen[id] || quant > 3) {
            fail(jpeg, jpegFrameComponent);
            return;
        }
        seen[id] = true;
        JpegComponent& c = jpeg.components[id];
        c.hSampling = int32_t(sampling >> 4);
        c.vSampling = int32_t(sampling & 15);
        c.quantNumber = int32_t(quant);
        c.quantTable = jpeg.quantTables[quant];
    }
    JpegComponent* comp = jpeg.components;
    if (jpeg.componentCount == 1) {
        // A single-component scan is never interleaved: its MCU is one 8x8 block whatever
        // sampling factors the frame declares.
        comp[1].hSampling = comp[1].vSampling = 1;
    }
    for (int i = 1; i <= jpeg.componentCount; i++) {
        // The sample buffers are 16x16 and the MCU size follows component 1, so factors
        // above 2, and chroma finer than luma, cannot be decoded.
        if (comp[i].hSampling < 1 || comp[i].hSampling > 2 || comp[i].vSampling < 1 ||
            comp[i].vSampling > 2 || comp[i].hSampling > comp[1].hSampling ||
            comp[i].vSampling > comp[1].vSampling) {
            fail(jpeg, jpegSampling);
            return;
        }
    }
    uint64_t outSize = 8 + uint64_t(jpeg.width) * uint64_t(jpeg.height) * 4;
    if (!jpeg.width || !jpeg.height || outSize > kMaxBytes) {  // height 0 would need DNL
        fail(jpeg, jpegImageSize);
        return;
    }
    if (jpeg.width > maxPictureSide || jpeg.height > maxPictureSide) {
        fail(jpeg, jpegTooLarge);
        return;
    }
    jpeg.mcuWidth = comp[1].hSampling != 1 ? 16 : 8;
    jpeg.mcuHeight = comp[1].vSampling != 1 ? 16 : 8;
    jpeg.mcusAcross = (jpeg.width + jpeg.mcuWidth - 1) / jpeg.mcuWidth;
    jpeg.mcusDown = (jpeg.height + jpeg.mcuHeight - 1) / jpeg.mcuHeight;
    jpeg.frameSeen = true;
}

static void readQuantTables(JpegDecoderState& jpeg, const uint8_t* segmentEnd) {
    while (jpeg.in.cursor < segmentEnd && !jpeg.in.inputExhausted) {
        uint32_t precisionAndNumber = readByte(jpeg);
        uint32_t precision = precisionAndNumber >> 4, number = precisionAndNumber & 15;
        if (precision > 1 || number > 3) {
            fail(jpeg, jpegQuantTableNumber);
            return;
        }
        for (int i = 0; i < 64; i++)
            jpeg.quantTables[number][i] =
                int32_t(precision ? readBigEndian16(jpeg) : readByte(jpeg));
        jpeg.quantDefined[number] = true;
    }
}

static void readHuffmanTables(JpegDecoderState& jpeg, const uint8_t* segmentEnd) {
    while (jpeg.in.cursor < segmentEnd && !jpeg.in.inputExhausted) {
        if (!readHuffmanTable(jpeg, readByte(jpeg))) return;
    }
}

// The end of a segment whose length field was just read, clamped to the input.
static const uint8_t* segmentEnd(JpegDecoderState& jpeg, uint32_t length) {
    size_t left = size_t(jpeg.in.inputEnd - jpeg.in.cursor);
    size_t body = length >= 2 ? length - 2 : 0;
    return jpeg.in.cursor + std::min(body, left);
}

// ---- entropy decoder --------------------------------------------------------------------

namespace {

// A local copy of the bit reader for the scan, so buffer, count and cursor stay in
// registers while the sample stores run.
struct BitReader {
    uint32_t buffer;
    int32_t empty;
    const uint8_t* cursor;
    const uint8_t* end;
    bool exhausted;
    JpegHuffTable* const* tablePool;  // the decode's, for the subtables

    // Unstuffing is folded in here: after an FF the next byte is skipped whatever it is -
    // the 00 of a data FF, or the second byte of a restart marker.
    uint32_t fetch() {
        if (cursor >= end) {
            exhausted = true;  // the rest of the scan decodes from zero bits
            return 0;
        }
        uint32_t b = *cursor++;
        if (b == 0xFF) {
            if (cursor < end) cursor++;
            else exhausted = true;
        }
        return b;
    }
    // Drop n (0..25) bits; refill while 8 or more bits are empty.
    void consume(int n) {
        buffer <<= n;
        empty += n;
        if (empty < 8) return;
        if (end - cursor >= 4) {
            // Whole bytes at once when none of the next four is FF (those need unstuffing).
            // The bits of a byte that does not fit land exactly where the next refill will
            // OR in the same byte again, so they do no harm.
            uint32_t word = uint32_t(cursor[0]) << 24 | uint32_t(cursor[1]) << 16 |
                            uint32_t(cursor[2]) << 8 | cursor[3];
            if (((~word - 0x01010101u) & word & 0x80808080u) == 0) {
                buffer |= word >> (32 - empty);
                cursor += empty >> 3;
                empty &= 7;
                return;
            }
        }
        while (empty >= 8) {
            empty -= 8;
            buffer |= fetch() << empty;
        }
    }
    // -1 for an entry no code reaches.
    int decode(const JpegHuffTable* table) {
        JpegHuffEntry e = table->entries[buffer >> 24];
        if (e.length == kLink) e = tablePool[e.value]->entries[(buffer >> 16) & 255];
        if (!e.length) return -1;
        consume(e.length);
        return e.value;
    }
    // The next s bits as a signed value (EXTEND of T.81 F.2.2.1); s is at most 15.
    static int32_t extend(uint32_t v, int s) {
        return int32_t(v) < (1 << (s - 1)) ? int32_t(v) - (1 << s) + 1 : int32_t(v);
    }
    int32_t receive(int s) {
        if (!s) return 0;
        uint32_t v = buffer >> (32 - s);
        consume(s);
        return extend(v, s);
    }
    // A symbol and the value bits that follow it (size = sizeMask & symbol; 0 for none).
    // The buffer holds at least 25 bits, so a short code and its value are usually taken
    // in one step, saving a refill check per coefficient. -1 for an unreachable entry or a
    // size above 15.
    int decodeWithValue(const JpegHuffTable* table, int sizeMask, int32_t& value) {
        JpegHuffEntry e = table->entries[buffer >> 24];
        if (e.length == kLink) e = tablePool[e.value]->entries[(buffer >> 16) & 255];
        int s = e.value & sizeMask;
        if (!e.length || s > 15) return -1;
        value = 0;
        if (!s) {
            consume(e.length);
        } else if (e.length + s <= 25) {
            uint32_t v = (buffer << e.length) >> (32 - s);
            consume(e.length + s);
            value = extend(v, s);
        } else {
            consume(e.length);
            value = receive(s);
        }
        return e.value;
    }
};

}  // namespace

// ---- inverse DCT ------------------------------------------------------------------------

// The factorised 8-point inverse DCT: T.81 A.3.3 with its factor 1/4 split over the two
// passes. Written once for plain floats and once more for four lanes at a time; the
// operations and their order are the same, so both give the same bits.
static inline float constant(float, float c) { return c; }
#ifdef KV_JPEG_SSE2
static inline __m128 constant(__m128, float c) { return _mm_set1_ps(c); }
#endif

template <class T>
static inline void idct8(T& x0, T& x1, T& x2, T& x3, T& x4, T& x5, T& x6, T& x7) {
    const T c0 = constant(x0, 0.35355338f), c1 = constant(x0, 0.46193975f),
            c2 = constant(x0, 0.19134171f);
    const T k1 = constant(x0, 0.09754516f), k2 = constant(x0, 0.69351995f),
            k3 = constant(x0, 0.5879378f);
    const T k4 = constant(x0, 0.37533027f), k5 = constant(x0, 0.27778512f),
            k6 = constant(x0, 0.4157348f);
    const T k7 = constant(x0, 0.90612745f), k8 = constant(x0, 0.49039263f);
    T a = c0 * x0 + c0 * x4;
    T b = c0 * x0 - c0 * x4;
    T e = c1 * x2 + c2 * x6;
    T f = c2 * x2 - c1 * x6;
    T t0 = a + e, t1 = b + f, t2 = b - f, t3 = a - e;
    T s = x3 + x5, u = x3 - x5;
    T o0 = k1 * (u + x7 - x1) + k2 * x3 + k3 * x1 - k4 * u;
    T o1 = k2 * x1 - k3 * x5 - k5 * (x1 + x7 - u) - k4 * u;
    T o2 = k6 * (s + x7 - x1) + k3 * x5 + k2 * x1 - k7 * s;
    T o3 = k3 * x1 - k2 * x3 - k8 * (s + x1 + x7) + k7 * s;
    x0 = t0 + o0, x1 = t1 + o1, x2 = t2 + o2, x3 = t3 + o3;
    x4 = t3 - o3, x5 = t2 - o2, x6 = t1 - o1, x7 = t0 - o0;
}

#ifndef KV_JPEG_SSE2
// Portable path: 8 elements at `stride` apart. A line whose elements 1..7 are zero is
// x0 * 0.35355338 throughout - exactly what the full transform gives for it - so skip it.
static inline void idctLine(float* v, int stride) {
    bool acZero = true;
    for (int i = 1; i < 8; i++) acZero &= v[i * stride] == 0.0f;
    if (acZero) {
        float dc = v[0] * 0.35355338f;
        for (int i = 0; i < 8; i++) v[i * stride] = dc;
        return;
    }
    float x[8];
    for (int i = 0; i < 8; i++) x[i] = v[i * stride];
    idct8(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
    for (int i = 0; i < 8; i++) v[i * stride] = x[i];
}
#endif

#ifdef KV_JPEG_SSE2
// out = the transpose of in, an 8x8 block held as eight rows of two halves of four lanes.
// Only the first `rowGroups` groups of four rows of `in` are read, and only the halves of
// `out` they give are written.
static inline void transposeBlock(__m128 (*in)[2], __m128 (*out)[2], int rowGroups) {
    for (int g = 0; g < rowGroups; g++)
        for (int h = 0; h < 2; h++) {
            __m128 a0 = in[4 * g][h], a1 = in[4 * g + 1][h], a2 = in[4 * g + 2][h],
                   a3 = in[4 * g + 3][h];
            _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
            out[4 * h][g] = a0, out[4 * h + 1][g] = a1, out[4 * h + 2][g] = a2,
                       out[4 * h + 3][g] = a3;
        }
}
#endif

// Rows first, then columns, then the level shift; the result goes into a 16-wide sample
// buffer, and the block is left all zero for the next one. The vector path transforms
// whole lines: a line of zeros stays zero and a line with zero AC values comes out as
// x0 * 0.35355338, exactly as the shortcut would give, so only the lower four rows are
// skipped when they are empty (`rows` is the number of rows that may hold non-zero values).
static void inverseDct(float* block, float* dst, int rows) {
#ifdef KV_JPEG_SSE2
    const __m128 zero = _mm_setzero_ps();
    if (rows == 1) {
        // Only the first row holds AC values: after its row pass every column has a lone
        // x0, so the column pass is x0 * 0.35355338 down each column.
        float x[8];
        memcpy(x, block, sizeof x);
        _mm_store_ps(block, zero), _mm_store_ps(block + 4, zero);
        idct8(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
        const __m128 c = _mm_set1_ps(0.35355338f), shift = _mm_set1_ps(128.0f);
        __m128 left = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(x), c), shift);
        __m128 right = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(x + 4), c), shift);
        for (int i = 0; i < 8; i++)
            _mm_store_ps(dst + 16 * i, left), _mm_store_ps(dst + 16 * i + 4, right);
        return;
    }
    __m128 r[8][2];
    for (int i = 0; i < 8; i++) {
        r[i][0] = _mm_load_ps(block + 8 * i), r[i][1] = _mm_load_ps(block + 8 * i + 4);
        _mm_store_ps(block + 8 * i, zero), _mm_store_ps(block + 8 * i + 4, zero);
    }
    // Transpose so that each lane carries one row through the row pass.
    __m128 c[8][2];
    int halves = rows > 4 ? 2 : 1;
    transposeBlock(r, c, halves);
    for (int h = 0; h < halves; h++)
        idct8(c[0][h], c[1][h], c[2][h], c[3][h], c[4][h], c[5][h], c[6][h], c[7][h]);
    if (halves == 1)
        for (int k = 0; k < 8; k++) c[k][1] = zero;
    transposeBlock(c, r, 2);
    const __m128 shift = _mm_set1_ps(128.0f);
    for (int h = 0; h < 2; h++) {
        idct8(r[0][h], r[1][h], r[2][h], r[3][h], r[4][h], r[5][h], r[6][h], r[7][h]);
        for (int i = 0; i < 8; i++) _mm_store_ps(dst + 16 * i + 4 * h, _mm_add_ps(r[i][h], shift));
    }
#else
    for (int i = 0; i < 8; i++) idctLine(block + 8 * i, 1);
    for (int i = 0; i < 8; i++) idctLine(block + i, 8);
    (void)rows;
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++) dst[16 * i + j] = block[8 * i + j] + 128.0f;
    memset(block, 0, 64 * sizeof(float));
#endif
}

// ---- blocks -----------------------------------------------------------------------------

// Decodes one 8x8 block of component c into its sample buffer at dst. Dequantisation and
// zig-zag reordering go straight into the float block (kept all zero between blocks),
// touching only non-zero values.
static JpegError decodeBlock(JpegDecoderState& jpeg, BitReader& bits, JpegComponent& c,
                             float* dst) {
    float* block = jpeg.idctBlock;
    const int32_t* q = c.quantTable;
    int32_t difference;
    if (bits.decodeWithValue(jpeg.tablePool[c.dcSlot], 0xFF, difference) < 0)
        return jpegUnknownCode;
    // Wrapping add: a corrupt stream may push the predictor anywhere, but never into
    // undefined behaviour. The product is taken in 64 bits for the same reason.
    c.dcPredictor = int32_t(uint32_t(c.dcPredictor) + uint32_t(difference));
    block[0] = float(int64_t(c.dcPredictor) * q[0]);
    int lastRow = -1;  // highest row holding an AC value
    const JpegHuffTable* ac = jpeg.tablePool[c.acSlot];
    for (int k = 1; k < 64;) {
        int32_t value;
        int rs = bits.decodeWithValue(ac, 15, value);
        if (rs <= 0) {
            if (rs < 0) return jpegUnknownCode;
            break;  // end of block
        }
        if (rs == 0xF0) {
            k += 16;
            continue;
        }
        k += rs >> 4;
        if (k > 63) return jpegRunPastBlock;
        if (rs & 15) {
            // At most 15 bits times 16 bits: fits in int32.
            int at = kZigZag[k];
            block[at] = float(value * q[k]);
            lastRow = std::max(lastRow, at >> 3);
        }
        k++;
    }
    if (lastRow < 0) {
        // Both passes reduce to a multiply by 0.35355338 each.
        float v = block[0] * 0.35355338f * 0.35355338f + 128.0f;
        block[0] = 0.0f;
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 8; j++) dst[16 * i + j] = v;
        return jpegOk;
    }
    inverseDct(block, dst, lastRow + 1);
    return jpegOk;
}

// ---- colour conversion ------------------------------------------------------------------

// Truncation toward zero, then clamping to 0..255. Clamping first and truncating after
// gives the same value for every finite input and keeps the conversion defined.
static inline int toByte(float v) { return int(std::min(std::max(v, 0.0f), 255.0f)); }

// One row of pixels from Y, Cb, Cr samples (chroma already at pixel resolution, +128).
static void convertRow(const float* y, const float* cb, const float* cr, uint8_t* d, int n) {
    int i = 0;
#ifdef KV_JPEG_SSE2
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), half = _mm_set1_ps(128.0f);
    const __m128 kr = _mm_set1_ps(1.402f), kgb = _mm_set1_ps(0.34414f), kgr = _mm_set1_ps(0.71414f),
                 kb = _mm_set1_ps(1.772f);
    for (; i + 4 <= n; i += 4) {
        __m128 vy = _mm_load_ps(y + i);
        __m128 vb = _mm_sub_ps(_mm_loadu_ps(cb + i), half),
               vr = _mm_sub_ps(_mm_loadu_ps(cr + i), half);
        __m128 r = _mm_add_ps(vy, _mm_mul_ps(kr, vr));
        __m128 g = _mm_sub_ps(_mm_sub_ps(vy, _mm_mul_ps(kgb, vb)), _mm_mul_ps(kgr, vr));
        __m128 b = _mm_add_ps(vy, _mm_mul_ps(kb, vb));
        __m128i ri = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(r, zero), top));
        __m128i gi = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(g, zero), top));
        __m128i bi = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(b, zero), top));
        __m128i px = _mm_or_si128(ri, _mm_or_si128(_mm_slli_epi32(gi, 8), _mm_slli_epi32(bi, 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), px);  // alpha byte stays 0
    }
#endif
    for (; i < n; i++) {
        float vb = cb[i] - 128.0f, vr = cr[i] - 128.0f;
        uint8_t* p = d + 4 * i;
        p[0] = uint8_t(toByte(y[i] + 1.402f * vr));
        p[1] = uint8_t(toByte(y[i] - 0.34414f * vb - 0.71414f * vr));
        p[2] = uint8_t(toByte(y[i] + 1.772f * vb));
        p[3] = 0;
    }
}

// Writes the pixels of the MCU at (x0, y0) that lie inside the image, bottom row first.
static void convertMcu(JpegDecoderState& jpeg, DecodedImage* image, int x0, int y0, int xCount,
                       int yCount) {
    const JpegComponent* comp = jpeg.components;
    alignas(16) float wide[2][16];
    for (int j = 0; j < yCount; j++) {
        uint8_t* d = decodedPixels(image) +
                     (size_t(jpeg.height - 1 - (y0 + j)) * size_t(jpeg.width) + size_t(x0)) * 4;
        const float* y = comp[1].samples + 16 * j;
        if (jpeg.componentCount == 1) {
            for (int i = 0; i < xCount; i++) {
                uint8_t v = uint8_t(toByte(y[i]));
                d[4 * i] = d[4 * i + 1] = d[4 * i + 2] = v;
                d[4 * i + 3] = 0;
            }
            continue;
        }
        // Half-resolution chroma repeats each sample over two pixels; widen the row
        // so the conversion itself runs over three plain float rows.
        const float* chroma[2];
        for (int k = 0; k < 2; k++) {
            const JpegComponent& c = comp[2 + k];
            const float* row = c.samples + 16 * ((j * c.vStep) >> 1);
            if (c.hStep == 2) {
                chroma[k] = row;
                continue;
            }
#ifdef KV_JPEG_SSE2
            for (int q = 0; q < 2; q++) {
                __m128 v = _mm_load_ps(row + 4 * q);
                _mm_store_ps(wide[k] + 8 * q, _mm_unpacklo_ps(v, v));
                _mm_store_ps(wide[k] + 8 * q + 4, _mm_unpackhi_ps(v, v));
            }
#else
            for (int i = 0; i < 16; i++) wide[k][i] = row[i >> 1];
#endif
            chroma[k] = wide[k];
        }
        convertRow(y, chroma[0], chroma[1], d, xCount);
    }
}

// ---- scan -------------------------------------------------------------------------------

// The scan header: one scan of every frame component, the full spectrum, tables defined.
static bool readScanHeader(JpegDecoderState& jpeg) {
    if (!jpeg.frameSeen) {  // SOS without SOF0 (or after an unsupported frame marker)
        fail(jpeg, jpegScanBeforeFrame);
        return false;
    }
    uint32_t scanCount = readByte(jpeg);
    // Only a single scan carrying every frame component can be decoded.
    if (scanCount != uint32_t(jpeg.componentCount)) {
        fail(jpeg, jpegScanComponents);
        return false;
    }
    bool seen[5] = {false};
    for (uint32_t i = 0; i < scanCount; i++) {
        uint32_t id = readByte(jpeg), tables = readByte(jpeg);
        if (id < 1 || id > scanCount || seen[id] || (tables >> 4) > 1 || (tables & 15) > 1) {
            fail(jpeg, jpegScanComponent);
            return false;
        }
        seen[id] = true;
        jpeg.components[id].dcSlot = int32_t(tables >> 4);
        jpeg.components[id].acSlot = int32_t(tables & 15) + 2;
    }
    jpeg.spectralStart = readByte(jpeg);
    jpeg.spectralEnd = readByte(jpeg);
    jpeg.approximation = readByte(jpeg);
    if (jpeg.spectralStart != 0 || jpeg.spectralEnd != 63) {
        fail(jpeg, jpegSpectralSelection);
        return false;
    }
    JpegComponent* comp = jpeg.components;
    for (int i = 1; i <= jpeg.componentCount; i++) {
        if (!jpeg.quantDefined[comp[i].quantNumber]) {
            fail(jpeg, jpegQuantTableMissing);
            return false;
        }
        comp[i].hStep = 2 + comp[i].hSampling - comp[1].hSampling;
        comp[i].vStep = 2 + comp[i].vSampling - comp[1].vSampling;
    }
    return true;
}

// One MCU's blocks, every component in frame order, into the components' samples.
static bool decodeMcu(JpegDecoderState& jpeg, BitReader& bits) {
    for (int i = 1; i <= jpeg.componentCount; i++) {
        JpegComponent& c = jpeg.components[i];
        for (int v = 0; v < c.vSampling; v++)
            for (int h = 0; h < c.hSampling; h++)
                if (JpegError why = decodeBlock(jpeg, bits, c, c.samples + 128 * v + 8 * h)) {
                    fail(jpeg, why, bits.cursor);
                    return false;
                }
    }
    return true;
}

// At the end of a restart interval: the marker's FF at a byte boundary (its Dn was skipped
// with the entropy data), then every DC prediction starts over.
static bool readRestartMarker(JpegDecoderState& jpeg, BitReader& bits) {
    if (bits.empty) bits.consume(8 - bits.empty);
    if ((bits.buffer >> 24) != 0xFF) {
        fail(jpeg, jpegRestartMissing, bits.cursor);
        return false;
    }
    bits.consume(8);
    for (int i = 1; i <= jpeg.componentCount; i++) jpeg.components[i].dcPredictor = 0;
    return true;
}

// Every MCU, left to right and top down, converted into the image as soon as it is decoded.
static bool decodeMcus(JpegDecoderState& jpeg, BitReader& bits, DecodedImage* image) {
    int32_t mcuCount = 0;
    for (int32_t my = 0; my < jpeg.mcusDown; my++) {
        for (int32_t mx = 0; mx < jpeg.mcusAcross; mx++) {
            if (!decodeMcu(jpeg, bits)) return false;
            bool last = my == jpeg.mcusDown - 1 && mx == jpeg.mcusAcross - 1;
            if (++mcuCount == jpeg.restartInterval && !last) {
                mcuCount = 0;
                if (!readRestartMarker(jpeg, bits)) return false;
            }
            int x0 = mx * jpeg.mcuWidth, y0 = my * jpeg.mcuHeight;
            convertMcu(jpeg, image, x0, y0, std::min(jpeg.mcuWidth, jpeg.width - x0),
                       std::min(jpeg.mcuHeight, jpeg.height - y0));
        }
    }
    return true;
}

static DecodedImage* decodeScan(JpegDecoderState& jpeg) {
    if (!readScanHeader(jpeg)) return nullptr;
    size_t pixels = size_t(jpeg.width) * size_t(jpeg.height);
    DecodedImage* image = static_cast<DecodedImage*>(malloc(8 + pixels * 4));
    if (!image) {
        fail(jpeg, jpegOutOfMemory);
        return nullptr;
    }
    image->width = jpeg.width;
    image->height = jpeg.height;

    memset(jpeg.idctBlock, 0, sizeof(jpeg.idctBlock));
    BitReader bits = {0, 0, jpeg.in.cursor, jpeg.in.inputEnd, false, jpeg.tablePool};
    for (int i = 0; i < 4; i++) bits.buffer = (bits.buffer << 8) | bits.fetch();
    bool ok = decodeMcus(jpeg, bits, image);
    jpeg.in.cursor = bits.cursor;
    if (!ok) {
        free(image);
        return nullptr;
    }
    return image;
}

// ---- entry points -----------------------------------------------------------------------

static void releaseTables(JpegDecoderState& jpeg) {
    for (JpegHuffTable*& table : jpeg.tablePool) {
        free(table);
        table = nullptr;
    }
}

// What failures call the segment they were met in.
static const char* segmentName(uint32_t marker) {
    switch (marker) {
    case 0xC0: return "SOF0";
    case 0xC4: return "DHT";
    case 0xDB: return "DQT";
    case 0xDD: return "DRI";
    case 0xDA: return "the scan";
    case 0xE0: return "APP0";
    default: return "a segment";
    }
}

static DecodedImage* readMarkers(JpegDecoderState& jpeg) {
    if (readByte(jpeg) != 0xFF || readByte(jpeg) != 0xD8) fail(jpeg, jpegNoStart);
    for (;;) {
        if (jpeg.in.inputExhausted || jpeg.error) return nullptr;
        if (jpeg.in.cursor >= jpeg.in.inputEnd) {
            fail(jpeg, jpegEndsEarly);
            return nullptr;
        }
        if (readByte(jpeg) != 0xFF) {
            fail(jpeg, jpegNotAMarker, jpeg.in.cursor - 1);
            return nullptr;
        }
        uint32_t marker = readByte(jpeg);
        jpeg.segment = segmentName(marker);
        uint32_t length = readBigEndian16(jpeg);
        const uint8_t* end = segmentEnd(jpeg, length);
        switch (marker) {
        case 0xC0: readFrameHeader(jpeg); break;
        case 0xC4: readHuffmanTables(jpeg, end); break;
        case 0xDB: readQuantTables(jpeg, end); break;
        case 0xDD: jpeg.restartInterval = int32_t(readBigEndian16(jpeg)); break;
        case 0xDA: {
            DecodedImage* image = decodeScan(jpeg);
            if (jpeg.error) {
                free(image);
                return nullptr;
            }
            jpeg.in.inputExhausted = 1;  // one scan only; EOI is never read
            return image;
        }
        case 0xD9: break;
        case 0xE0:
            if (!jpeg.app0Seen) {
                jpeg.app0Seen = true;
                for (char letter : {'J', 'F', 'I', 'F'})
                    if (readByte(jpeg) != uint8_t(letter)) fail(jpeg, jpegNotJfif);
                if (jpeg.in.cursor < end) jpeg.in.cursor = end;
                break;
            }
            [[fallthrough]];  // later APP0 segments are skipped like any other
        default:
            if (length > 2) skipBytes(jpeg, length - 2);
            break;
        }
    }
}

static const char* const kErrorText[jpegErrorCount] = {
    "",
    "not a JPEG file (no start-of-image marker)",
    "the first APP0 segment is not JFIF",
    "a segment that does not start with a marker",
    "the file ends before the scan",  // or inside a segment before it
    "a sample precision other than 8 bits",
    "a component count other than 1 or 3",
    "a frame component numbered out of order or with a quantisation table above 3",
    "sampling factors the decoder cannot take (above 2, or chroma finer than luma)",
    "an image size of 0 or one too large to hold",
    "a quantisation table numbered above 3 or more precise than 16 bits",
    "a Huffman table of more than 256 codes",
    "an over-subscribed Huffman code",
    "more Huffman subtables than the decoder allows",
    "a scan before the frame header",
    "a scan that does not carry every component of the frame",
    "a scan component out of order or with a Huffman table above 1",
    "a progressive scan (spectral selection other than 0..63)",
    "a component whose quantisation table is not defined",
    "a code that no Huffman table entry has",
    "a run past the end of a block",
    "a restart marker missing",
    "out of memory",
    "a picture larger than the show takes",
};

const char* jpegErrorText(int32_t code) {
    return code > 0 && code < jpegErrorCount ? kErrorText[code] : "";
}

DecodedImage* decodeJpeg(const unsigned char* bytes, int32_t size, DecodeFailure* failure) {
    // About 10 KiB; the Huffman tables and the image on the heap. A file must define the
    // frame and tables it uses.
    std::unique_ptr<JpegDecoderState> owned(new (std::nothrow) JpegDecoderState());
    DecodedImage* image = nullptr;
    if (!owned) {
        describeFailure(failure, jpegOutOfMemory, jpegErrorText(jpegOutOfMemory), nullptr, 0);
        return nullptr;
    }
    JpegDecoderState& jpeg = *owned;
    jpeg.nextFreeSlot = 4;
    jpeg.restartInterval = -1;
    startReading(jpeg.in, bytes, size);
    jpeg.inputStart = jpeg.in.cursor;
    bool tablesReady = true;
    for (int slot = 0; slot < 4; slot++) tablesReady &= newTable(jpeg, slot) != nullptr;
    if (tablesReady) image = readMarkers(jpeg);
    else fail(jpeg, jpegOutOfMemory);
    if (!image) fail(jpeg, jpegEndsEarly);  // a segment cut short: only the end was met
    releaseTables(jpeg);
    describeFailure(failure, jpeg.error, jpegErrorText(jpeg.error), jpeg.errorSegment,
                    jpeg.errorByte);
    return image;
}

void freeJpegImage(DecodedImage* image) { free(image); }
