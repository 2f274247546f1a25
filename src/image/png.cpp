// png.cpp - the show's PNG decoder: 8-bit, non-interlaced, colour types 0/2/3/4/6.
//
// One file, one state record per call, its own inflate. The decoder trusts nothing in the
// file: every length is checked against what is left, every table write and every match
// copy is bounded, and any corrupt stream ends the decode with null and the reason.
//
// Sections: state - chunk CRCs - byte reader - bit reader - Huffman tables - inflate -
// chunks - unfilter - output - entry points.

#include "image/png.h"

#include "image/byte_reader.h"
#include "image/picture_size.h"
#include "image/png_format.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// ---- state ------------------------------------------------------------------------------

namespace {

// One table entry: a decoded symbol and its code length, or a link (length 255) whose
// symbol is the pool slot of the subtable indexed by the next 8 stream bits. Length 0
// marks an entry no code reaches: meeting one means the stream is corrupt.
struct alignas(4) HuffEntry {  // aligned so an entry loads and stores as one word
    uint16_t symbol;
    uint8_t length;
    uint8_t unused;
};
struct HuffTable {
    HuffEntry entries[256];
};

const uint8_t kLink = 255;

// Why a decode failed, each with its line in kErrorText.
enum PngError : int32_t {
    pngSignature = 1,
    pngNoHeader,
    pngSecondHeader,
    pngDeepSamples,
    pngMethod,
    pngUnsupportedFormat,
    pngImageSize,
    pngLongPalette,
    pngLongTransparency,
    pngDataBeforeHeader,
    pngNoPalette,
    pngNoImageData,
    pngStoredLength,
    pngOversubscribed,
    pngTooManySubtables,
    pngRepeatOfNothing,
    pngRepeatTooLong,
    pngUnknownCode,
    pngBadLengthOrDistance,
    pngMatchBeforeStart,
    pngTooMuchData,
    pngDataEndsEarly,
    pngOutOfMemory,
    pngFileEndsEarly,
    pngTooLarge,
    pngCrcMismatch,
    pngErrorCount
};

// Byte counts above this are refused: the show's callers work in int32 sizes.
const uint64_t kMaxBytes = 0x7FFFFFFF;

struct PngDecoderState {
    ByteReader in;           // exhausted also when the chunk loop is done
    const uint8_t* idatEnd;  // end of the current IDAT chunk's data while inflating, else null
    int32_t paddingBytes;    // zero bytes handed to inflate past the end of the input

    uint32_t bitBuffer;  // next stream bit is bit 0
    int32_t emptyBits;   // empty top bits of bitBuffer, 0..7 between operations

    HuffTable* tablePool[256];  // 0/1 fixed dist/litlen, 2/3/4 dynamic dist/litlen/code-length
    int32_t nextFreeSlot;       // next slot to hand out as a subtable
    int32_t firstDynamicSlot;   // nextFreeSlot once the fixed tables are built (61)
    bool fixedTablesInUse;      // slots 0, 1 and 5..60 borrow the fixed codes' storage
    int32_t prefixSlot[256];    // during one build: subtable slot per 8-bit prefix, -1 if none

    int32_t width, height;  // from IHDR
    int32_t bitDepth, colourType, bytesPerPixel;
    uint8_t* rawImage;        // inflated, still filtered scanlines (+1 spare scanline)
    size_t rawSize;           // bytes allocated for rawImage
    size_t rawFilled;         // bytes inflated so far
    bool idatSeen;            // the IDAT run was inflated and unfiltered
    uint8_t palette[256][4];  // R, G, B, A
    int32_t paletteSize;      // entries set by PLTE

    // The first failure: its code (0 while there is none), the input byte where it was
    // met and the chunk being read then.
    int32_t error;
    size_t errorByte;
    char errorChunk[5];
    const uint8_t* inputStart;  // byte 0 of the input, for the offsets
    char chunk[5];              // the chunk being read, "" before the first
};

}  // namespace

// Notes the first failure, met at `at` (the input cursor unless a bit reader is ahead of it).
static void fail(PngDecoderState& png, PngError code, const uint8_t* at) {
    if (png.error) return;
    png.error = code;
    png.errorByte = size_t(at - png.inputStart);
    memcpy(png.errorChunk, png.chunk, sizeof png.chunk);
}
static void fail(PngDecoderState& png, PngError code) { fail(png, code, png.in.cursor); }

// ---- chunk CRCs -------------------------------------------------------------------------
// Checked on the chunks whose bytes make the picture: PLTE, tRNS and every IDAT. Damage
// there would otherwise give wrong colours or wrong pixels without a word, as inflate does
// not check the stream's Adler-32. IHDR's is not checked: each of its fields is checked on
// its own, a damaged size gives image data that does not fit, and a header whose CRC alone
// is wrong is taken by common decoders (the conformance suite's xhdn0g08 holds it). The
// chunks the decoder skips do not matter.

// The chunk whose type starts at `type`, `length` bytes of data after it: false when its
// stored CRC lies whole in the input and does not match (the failure then names the chunk
// and the CRC's byte). A chunk cut short by the end of the input is left to the readers,
// which meet the end themselves.
static bool chunkCrcHolds(PngDecoderState& png, const uint8_t* type, uint32_t length) {
    const size_t left = size_t(png.in.inputEnd - type);
    if (left < 8 || left - 8 < length) return true;
    const uint8_t* stored = type + 4 + length;
    const uint32_t expected = uint32_t(stored[0]) << 24 | uint32_t(stored[1]) << 16 |
                              uint32_t(stored[2]) << 8 | stored[3];
    if (pngCrc(type, size_t(length) + 4) == expected) return true;
    fail(png, pngCrcMismatch, stored);
    return false;
}

// ---- byte reader ------------------------------------------------------------------------
// byte_reader.h over png.in for the chunks; inflate reads through readStreamByte, which
// runs on from one IDAT chunk into the next.

// Called when the cursor stands on the CRC of the IDAT chunk just finished: step over
// CRC, length and type of the next chunk and read on in its data. The next chunk's type is
// deliberately not examined, so consecutive IDATs form one stream. A next header that lies
// beyond the input ends the input instead of being read.
static void joinNextChunk(PngDecoderState& png) {
    if (png.in.inputEnd - png.in.cursor < 12) {
        png.in.cursor = png.in.inputEnd;
        return;
    }
    const uint8_t* p = png.in.cursor + 4;
    uint32_t length =
        (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    // Inflate's lookahead may step into whatever follows the run: only an IDAT is held to
    // its CRC. A mismatch stops inflate through png.error.
    if (!memcmp(p + 4, "IDAT", 4)) chunkCrcHolds(png, p + 4, length);
    png.in.cursor += 12;
    size_t left = size_t(png.in.inputEnd - png.in.cursor);
    png.idatEnd = png.in.cursor + (length < left ? length : left);
}

// Every byte of the zlib stream goes through here (inflate's hot loop only comes here when
// its local fast path runs out).
static uint8_t readStreamByte(PngDecoderState& png) {
    for (;;) {
        if (png.in.cursor >= png.in.inputEnd) {
            png.in.inputExhausted = 1;
            // Inflate keeps up to 4 bytes of lookahead; a fifth zero byte means it has
            // really consumed bits that do not exist. Stop there instead of decoding zero
            // bits without end.
            if (png.idatEnd && ++png.paddingBytes > 4) fail(png, pngDataEndsEarly);
            return 0;
        }
        if (png.idatEnd && png.in.cursor == png.idatEnd) {
            joinNextChunk(png);
            continue;
        }
        return *png.in.cursor++;
    }
}

static uint8_t readByte(PngDecoderState& png) { return readByte(png.in); }
static uint32_t readBigEndian32(PngDecoderState& png) { return readBigEndian32(png.in); }
static void skipBytes(PngDecoderState& png, uint32_t count) { skipBytes(png.in, count); }

// ---- bit reader -------------------------------------------------------------------------

// A local copy of the bit reader. Inflate works on one of these so that the buffer,
// the count and the cursor live in registers: writes through the output pointer could
// otherwise alias the module state and force a reload on every byte.
struct BitCursor {
    uint32_t buffer;
    int32_t empty;
    const uint8_t* cursor;
    const uint8_t* fastEnd;  // bytes before this need neither a chunk join nor an end check
    bool failed;
    PngDecoderState* state;  // what load read from and store writes back to

    void load(PngDecoderState& png) {
        state = &png;
        buffer = png.bitBuffer;
        empty = png.emptyBits;
        cursor = png.in.cursor;
        fastEnd = png.idatEnd ? png.idatEnd : png.in.inputEnd;
        failed = png.error != 0;
    }
    void store() const {
        PngDecoderState& png = *state;
        png.bitBuffer = buffer;
        png.emptyBits = empty;
        png.in.cursor = cursor;
    }
    // Drop n bits and refill while at least 8 bits are empty, so the
    // buffer always holds 25 or more valid bits: enough for a 15-bit code or 13 extra bits.
    // The slow path goes through the decoder's reader without passing `this`, so a local
    // BitCursor never escapes and can live in registers.
    void consume(int n) {
        buffer >>= n;
        empty += n;
        if (empty < 8) return;
        if (fastEnd - cursor >= 4) {
            // Whole bytes at once: the bits of a byte that does not fit land exactly where
            // the next refill will OR in the same byte again, so they do no harm.
            uint32_t word = uint32_t(cursor[0]) | uint32_t(cursor[1]) << 8 |
                            uint32_t(cursor[2]) << 16 | uint32_t(cursor[3]) << 24;
            buffer |= word << (32 - empty);
            cursor += empty >> 3;
            empty &= 7;
            return;
        }
        while (empty >= 8) {
            uint32_t b;
            if (cursor < fastEnd) {
                b = *cursor++;
            } else {
                PngDecoderState& png = *state;
                png.in.cursor = cursor;
                b = readStreamByte(png);
                cursor = png.in.cursor;
                fastEnd = png.idatEnd ? png.idatEnd : png.in.inputEnd;
                failed |= png.error != 0;
            }
            buffer |= b << (32 - empty);
            empty -= 8;
        }
    }
    uint32_t bits(int n) {
        uint32_t v = buffer & ((1u << n) - 1);
        consume(n);
        return v;
    }
    // -1 for an entry no code reaches.
    int decode(const HuffTable* table) {
        HuffEntry e = table->entries[buffer & 255];
        if (e.length == kLink) e = state->tablePool[e.symbol]->entries[(buffer >> 8) & 255];
        if (e.length == 0) {
            failed = true;
            return -1;
        }
        consume(e.length);
        return e.symbol;
    }
};

// ---- Huffman tables ---------------------------------------------------------------------

static HuffTable* slotStorage(PngDecoderState& png, int slot) {
    if (!png.tablePool[slot])
        png.tablePool[slot] = static_cast<HuffTable*>(malloc(sizeof(HuffTable)));
    return png.tablePool[slot];
}

// Builds slot `slot` from n code lengths (each 0..15). False for an over-subscribed code,
// an exhausted pool or a failed allocation; an incomplete code is fine (its unused entries
// stay at length 0 and fail only if a stream reaches them).
static bool buildTable(PngDecoderState& png, int slot, int n, const uint8_t* lengths) {
    int count[16] = {0};
    for (int i = 0; i < n; i++) count[lengths[i]]++;
    count[0] = 0;
    int left = 1;
    for (int l = 1; l < 16; l++) {
        left = (left << 1) - count[l];
        if (left < 0) {
            fail(png, pngOversubscribed);
            return false;
        }
    }
    int nextCode[16];
    int code = 0;
    for (int l = 1; l < 16; l++) {
        code = (code + count[l - 1]) << 1;
        nextCode[l] = code;
    }

    HuffTable* table = png.tablePool[slot];
    memset(table, 0, sizeof(HuffTable));
    for (int i = 0; i < 256; i++) png.prefixSlot[i] = -1;

    for (int symbol = 0; symbol < n; symbol++) {
        int l = lengths[symbol];
        if (!l) continue;
        // Deflate sends codes most significant bit first but packs bits from bit 0 up,
        // so the table is indexed by the reversed code.
        uint32_t c = uint32_t(nextCode[l]++);
        uint32_t r = 0;
        for (int b = 0; b < l; b++) r |= ((c >> b) & 1u) << (l - 1 - b);
        const HuffEntry entry = {uint16_t(symbol), uint8_t(l), 0};
        if (l <= 8) {
            for (uint32_t i = r; i < 256; i += 1u << l) table->entries[i] = entry;
            continue;
        }
        uint32_t p = r & 255;
        if (png.prefixSlot[p] < 0) {
            // The pool holds 256 slots; valid streams need far fewer (at most 61 + 143 + 15).
            if (png.nextFreeSlot >= 256) {
                fail(png, pngTooManySubtables);
                return false;
            }
            HuffTable* sub = slotStorage(png, png.nextFreeSlot);
            if (!sub) {
                fail(png, pngOutOfMemory);
                return false;
            }
            memset(sub, 0, sizeof(HuffTable));
            png.prefixSlot[p] = png.nextFreeSlot++;
        }
        table->entries[p] = {uint16_t(png.prefixSlot[p]), kLink, 0};
        HuffTable* sub = png.tablePool[png.prefixSlot[p]];
        for (uint32_t i = r >> 8; i < 256; i += 1u << (l - 8)) sub->entries[i] = entry;
    }
    return true;
}

// ---- inflate ----------------------------------------------------------------------------

// The fixed codes never change, so they are built once per process, on the first fixed
// block any decode meets (C++ makes that first initialisation safe between threads), and
// every decode then borrows them for slots 0, 1 and 5..60 and only reads them. Building
// them per decode would cost small pictures more than decoding them.
struct FixedTables {
    HuffTable storage[2 + 56];
    bool built;
};

static FixedTables buildFixedTables() {
    FixedTables fixed = {};
    PngDecoderState builder = {};
    builder.tablePool[0] = &fixed.storage[0];
    builder.tablePool[1] = &fixed.storage[1];
    for (int i = 0; i < 56; i++) builder.tablePool[5 + i] = &fixed.storage[2 + i];
    builder.nextFreeSlot = 5;  // subtable storage for 5..60 is already in place
    uint8_t lengths[288];
    memset(lengths, 8, 144);
    memset(lengths + 144, 9, 112);
    memset(lengths + 256, 7, 24);
    memset(lengths + 280, 8, 8);
    bool ok = buildTable(builder, 1, 288, lengths);
    memset(lengths, 5, 32);
    fixed.built = ok && buildTable(builder, 0, 32, lengths) && builder.nextFreeSlot == 61;
    return fixed;
}

static bool useFixedTables(PngDecoderState& png) {
    static const FixedTables fixed = buildFixedTables();
    if (!fixed.built) return false;
    // Borrowed read only: builds write slots 2..4 and from firstDynamicSlot on.
    HuffTable* storage = const_cast<HuffTable*>(fixed.storage);
    png.tablePool[0] = &storage[0];
    png.tablePool[1] = &storage[1];
    for (int i = 0; i < 56; i++) png.tablePool[5 + i] = &storage[2 + i];
    png.fixedTablesInUse = true;
    return true;
}

static const uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                         15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                         67, 83, 99, 115, 131, 163, 195, 227, 258};
static const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
static const uint16_t kDistBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
static const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
static const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                             11, 4,  12, 3, 13, 2, 14, 1, 15};

static bool readDynamicHeader(PngDecoderState& png, BitCursor& bc) {
    png.nextFreeSlot = png.firstDynamicSlot;
    int hlit = int(bc.bits(5)) + 257;
    int hdist = int(bc.bits(5)) + 1;
    int hclen = int(bc.bits(4)) + 4;
    uint8_t codeLengths[19] = {0};
    for (int i = 0; i < hclen; i++) codeLengths[kCodeLengthOrder[i]] = uint8_t(bc.bits(3));
    if (!buildTable(png, 4, 19, codeLengths)) return false;

    // Literal/length and distance lengths form one sequence: a repeat may run from one
    // into the other.
    uint8_t lengths[288 + 32];
    int total = hlit + hdist, n = 0;
    while (n < total && !bc.failed) {
        int symbol = bc.decode(png.tablePool[4]);
        if (symbol < 0) break;
        if (symbol < 16) {
            lengths[n++] = uint8_t(symbol);
            continue;
        }
        int repeat;
        uint8_t value = 0;
        if (symbol == 16) {
            if (n == 0) {  // nothing to repeat
                fail(png, pngRepeatOfNothing, bc.cursor);
                return false;
            }
            value = lengths[n - 1];
            repeat = 3 + int(bc.bits(2));
        } else if (symbol == 17) {
            repeat = 3 + int(bc.bits(3));
        } else {
            repeat = 11 + int(bc.bits(7));
        }
        if (repeat > total - n) {
            fail(png, pngRepeatTooLong, bc.cursor);
            return false;
        }
        memset(lengths + n, value, size_t(repeat));
        n += repeat;
    }
    if (n < total) {
        fail(png, pngUnknownCode, bc.cursor);
        return false;
    }
    return buildTable(png, 3, hlit, lengths) && buildTable(png, 2, hdist, lengths + hlit);
}

// Decodes one fixed or dynamic block straight into rawImage.
static void inflateCodes(PngDecoderState& png, BitCursor& cursor, const HuffTable* litTable,
                         const HuffTable* distTable) {
    BitCursor bc = cursor;  // a local copy stays in registers
    uint8_t* const start = png.rawImage;
    uint8_t* const end = png.rawImage + png.rawSize;
    uint8_t* out = start + png.rawFilled;
    bool endOfBlock = false;
    PngError why = pngUnknownCode;  // why the block ended without its end code
    while (!bc.failed) {
        int symbol = bc.decode(litTable);
        if (symbol < 256) {
            if (symbol < 0) break;
            if (out == end) {
                why = pngTooMuchData;
                break;
            }
            *out++ = uint8_t(symbol);
            continue;
        }
        if (symbol == 256) {
            endOfBlock = true;
            break;
        }
        symbol -= 257;
        if (symbol >= 29) {
            why = pngBadLengthOrDistance;
            break;
        }
        int extra = kLengthExtra[symbol];
        size_t length = kLengthBase[symbol] + bc.bits(extra);
        int distSymbol = bc.decode(distTable);
        if (distSymbol < 0) break;
        if (distSymbol >= 30) {
            why = pngBadLengthOrDistance;
            break;
        }
        extra = kDistExtra[distSymbol];
        size_t distance = kDistBase[distSymbol] + bc.bits(extra);
        // A match must start inside what was written and end inside rawImage.
        if (distance > size_t(out - start)) {
            why = pngMatchBeforeStart;
            break;
        }
        if (length > size_t(end - out)) {
            why = pngTooMuchData;
            break;
        }
        const uint8_t* from = out - distance;
        // Byte by byte, front to back, is what an overlapping match means; copying 8 bytes
        // at a time gives the same bytes whenever the source lies 8 or more bytes back.
        // The over-copy past the match stays inside rawImage and is overwritten later.
        if (distance >= 8 && size_t(end - out) >= length + 8) {
            uint8_t* stop = out + length;
            while (out < stop) {
                memcpy(out, from, 8);
                out += 8;
                from += 8;
            }
            out = stop;
        } else if (distance == 1) {
            memset(out, *from, length);
            out += length;
        } else {
            for (size_t i = 0; i < length; i++) out[i] = from[i];
            out += length;
        }
    }
    png.rawFilled = size_t(out - start);
    if (!endOfBlock) {
        bc.failed = true;
        fail(png, why, bc.cursor);
    }
    cursor = bc;
}

static void inflate(PngDecoderState& png) {
    png.bitBuffer = 0;
    png.emptyBits = 0;
    png.paddingBytes = 0;
    for (int i = 0; i < 4; i++) png.bitBuffer |= uint32_t(readStreamByte(png)) << (8 * i);
    BitCursor bc;
    bc.load(png);
    bc.consume(16);  // zlib header, not examined (no preset dictionaries)
    for (;;) {
        bool final = bc.bits(1) != 0;
        uint32_t type = bc.bits(2);
        if (type == 0) {
            if (bc.empty > 0) bc.consume(8 - bc.empty);  // align to a byte
            uint32_t length = bc.bits(16);
            uint32_t notLength = bc.bits(16);
            if (length != (notLength ^ 0xFFFF)) {
                fail(png, pngStoredLength, bc.cursor);
                bc.failed = true;
            } else if (length > png.rawSize - png.rawFilled) {
                fail(png, pngTooMuchData, bc.cursor);
                bc.failed = true;
            } else {
                uint8_t* out = png.rawImage + png.rawFilled;
                for (uint32_t i = 0; i < length && !bc.failed; i++) out[i] = uint8_t(bc.bits(8));
                png.rawFilled += length;
            }
        } else if (type == 1) {
            if (png.fixedTablesInUse || useFixedTables(png))
                inflateCodes(png, bc, png.tablePool[1], png.tablePool[0]);
            else bc.failed = true;
        } else if (type == 2) {
            if (readDynamicHeader(png, bc))
                inflateCodes(png, bc, png.tablePool[3], png.tablePool[2]);
            else bc.failed = true;
        }
        // type 3 has no content; the next block header follows
        if (bc.failed || png.error || final) break;
    }
    if (bc.failed) fail(png, pngUnknownCode, bc.cursor);
    bc.store();
}

// ---- chunks -----------------------------------------------------------------------------

static void readHeader(PngDecoderState& png) {
    uint32_t width = readBigEndian32(png);
    uint32_t height = readBigEndian32(png);
    png.bitDepth = readByte(png);
    png.colourType = readByte(png);
    int compression = readByte(png), filter = readByte(png), interlace = readByte(png);
    if (png.in.inputExhausted) {  // the fields past the end read as 0
        fail(png, pngFileEndsEarly);
        return;
    }
    if (png.bitDepth > 8) fail(png, pngDeepSamples);
    if (compression || filter || interlace) fail(png, pngMethod);
    if (png.error) return;
    static const int kBytesPerPixel[7] = {1, 0, 3, 1, 2, 0, 4};
    // The rest of the decoder treats every sample as one byte, so 1/2/4-bit images would
    // come out as garbage; colour types 1 and 5 do not exist.
    if (png.bitDepth != 8 || png.colourType > 6 || !kBytesPerPixel[png.colourType]) {
        fail(png, pngUnsupportedFormat);
        return;
    }
    if (png.rawImage) {
        fail(png, pngSecondHeader);
        return;
    }
    png.bytesPerPixel = kBytesPerPixel[png.colourType];
    // The extra scanline is the decoder's slack: a stream may over-fill by less than it
    // without harm, and it serves as the zero row above the first scanline when unfiltering.
    uint64_t rawSize = (uint64_t(width) * png.bytesPerPixel + 1) * (uint64_t(height) + 1);
    uint64_t outSize = 8 + uint64_t(width) * height * 4;
    if (!width || !height || rawSize > kMaxBytes || outSize > kMaxBytes) {
        fail(png, pngImageSize);
        return;
    }
    if (width > uint32_t(maxPictureSide) || height > uint32_t(maxPictureSide)) {
        fail(png, pngTooLarge);  // refused before a byte of it is allocated
        return;
    }
    png.width = int32_t(width);
    png.height = int32_t(height);
    png.rawSize = size_t(rawSize);
    png.rawImage = static_cast<uint8_t*>(malloc(png.rawSize));
    if (!png.rawImage) fail(png, pngOutOfMemory);
}

static void readPalette(PngDecoderState& png, uint32_t length) {
    uint32_t entries = length / 3;
    if (entries > 256) {
        fail(png, pngLongPalette);
        return;
    }
    for (uint32_t i = 0; i < entries; i++) {
        png.palette[i][0] = readByte(png);
        png.palette[i][1] = readByte(png);
        png.palette[i][2] = readByte(png);
        png.palette[i][3] = 255;
    }
    png.paletteSize = int32_t(entries);
    skipBytes(png, length - entries * 3);  // keeps the chunk walk in step if length is odd
}

// Applies to the palette only: tRNS of colour types 0 and 2 has no effect on the output.
static void readTransparency(PngDecoderState& png, uint32_t length) {
    if (length > 256) {
        fail(png, pngLongTransparency);
        return;
    }
    for (uint32_t i = 0; i < length; i++) png.palette[i][3] = readByte(png);
}

// ---- unfilter ---------------------------------------------------------------------------

// One scanline in place; `above` is the previous (already unfiltered) scanline or a zero
// row. Instantiated per pixel size so the left-neighbour distance is a constant.
template <int BPP>
static void unfilterLine(int filter, uint8_t* x, const uint8_t* above, size_t n) {
    switch (filter) {
    case 1:
        for (size_t i = BPP; i < n; i++) x[i] = uint8_t(x[i] + x[i - BPP]);
        break;
    case 2:
        for (size_t i = 0; i < n; i++) x[i] = uint8_t(x[i] + above[i]);
        break;
    case 3:
        for (size_t i = 0; i < BPP && i < n; i++) x[i] = uint8_t(x[i] + (above[i] >> 1));
        for (size_t i = BPP; i < n; i++) x[i] = uint8_t(x[i] + ((x[i - BPP] + above[i]) >> 1));
        break;
    case 4:
        // Left and upper-left are 0 for the first pixel, where Paeth picks `above`.
        for (size_t i = 0; i < BPP && i < n; i++) x[i] = uint8_t(x[i] + above[i]);
        for (size_t i = BPP; i < n; i++)
            x[i] = uint8_t(x[i] + pngPaeth(x[i - BPP], above[i], above[i - BPP]));
        break;
    default:  // 0 and any unknown filter leave the scanline as it is
        break;
    }
}

static void unfilter(PngDecoderState& png) {
    size_t n = size_t(png.width) * png.bytesPerPixel;
    uint8_t* zeroRow = png.rawImage + (n + 1) * size_t(png.height) + 1;  // the spare scanline
    memset(zeroRow, 0, n);
    const uint8_t* above = zeroRow;
    for (int32_t y = 0; y < png.height; y++) {
        uint8_t* line = png.rawImage + (n + 1) * size_t(y);
        switch (png.bytesPerPixel) {
        case 1: unfilterLine<1>(line[0], line + 1, above, n); break;
        case 2: unfilterLine<2>(line[0], line + 1, above, n); break;
        case 3: unfilterLine<3>(line[0], line + 1, above, n); break;
        default: unfilterLine<4>(line[0], line + 1, above, n); break;
        }
        above = line + 1;
    }
}

// ---- output -----------------------------------------------------------------------------

static DecodedImage* buildOutput(PngDecoderState& png) {
    size_t w = size_t(png.width), h = size_t(png.height);
    DecodedImage* image = static_cast<DecodedImage*>(malloc(8 + w * h * 4));
    if (!image) {
        fail(png, pngOutOfMemory);
        return nullptr;
    }
    image->width = png.width;
    image->height = png.height;
    size_t stride = w * size_t(png.bytesPerPixel) + 1;
    for (size_t y = 0; y < h; y++) {
        const uint8_t* s = png.rawImage + stride * y + 1;
        uint8_t* d = decodedPixels(image) + (h - 1 - y) * w * 4;  // bottom row first
        switch (png.colourType) {
        case 0:
            for (size_t x = 0; x < w; x++, d += 4) d[0] = d[1] = d[2] = s[x], d[3] = 0;
            break;
        case 2:
            for (size_t x = 0; x < w; x++, d += 4, s += 3)
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0;
            break;
        case 3:
            for (size_t x = 0; x < w; x++, d += 4) memcpy(d, png.palette[s[x]], 4);
            break;
        case 4:
            for (size_t x = 0; x < w; x++, d += 4, s += 2) d[0] = d[1] = d[2] = s[0], d[3] = s[1];
            break;
        default: memcpy(d, s, w * 4); break;
        }
    }
    return image;
}

// ---- entry points -----------------------------------------------------------------------

static void releaseStorage(PngDecoderState& png) {
    for (int slot = 0; slot < 256; slot++) {
        bool borrowed = png.fixedTablesInUse && (slot <= 1 || (slot >= 5 && slot <= 60));
        if (!borrowed) free(png.tablePool[slot]);
        png.tablePool[slot] = nullptr;
    }
    free(png.rawImage);
    png.rawImage = nullptr;
}

static bool initialise(PngDecoderState& png) {
    png.rawImage = nullptr;
    png.rawSize = png.rawFilled = 0;
    png.idatEnd = nullptr;
    png.idatSeen = false;
    // Entries no PLTE sets are opaque black.
    png.paletteSize = 0;
    for (auto& entry : png.palette) entry[0] = entry[1] = entry[2] = 0, entry[3] = 255;
    for (HuffTable*& table : png.tablePool) table = nullptr;
    png.fixedTablesInUse = false;
    for (int slot = 2; slot < 5; slot++)
        if (!slotStorage(png, slot)) return false;
    // The fixed codes take slots 0, 1 and the 56 subtables 5..60, borrowed when the first
    // fixed block needs them (see useFixedTables); dynamic subtables start after them.
    png.firstDynamicSlot = png.nextFreeSlot = 61;
    return true;
}

static void readChunks(PngDecoderState& png) {
    for (uint8_t expected : pngFileSignature) {
        if (readByte(png) != expected) {
            fail(png, pngSignature);
            return;
        }
    }
    png.in.inputExhausted = 0;
    for (;;) {
        if (png.error) return;
        uint32_t length = readBigEndian32(png);
        const uint8_t* typeAt = png.in.cursor;
        char type[4];
        for (char& c : type) c = char(readByte(png));
        // Named in failures as it stands, any byte that is not a letter shown as '?'.
        for (int i = 0; i < 4; i++) png.chunk[i] = isalpha((unsigned char)type[i]) ? type[i] : '?';
        const bool drawn = !memcmp(type, "PLTE", 4) || !memcmp(type, "tRNS", 4) ||
                           !memcmp(type, "IDAT", 4);
        if (drawn && !chunkCrcHolds(png, typeAt, length)) return;
        if (!memcmp(type, "IHDR", 4)) {
            readHeader(png);
        } else if (!memcmp(type, "PLTE", 4)) {
            readPalette(png, length);
        } else if (!memcmp(type, "tRNS", 4)) {
            readTransparency(png, length);
        } else if (!memcmp(type, "IDAT", 4)) {
            if (!png.rawImage) {
                fail(png, pngDataBeforeHeader);
                return;
            }
            if (png.colourType == 3 && !png.paletteSize) {
                fail(png, pngNoPalette);
                return;
            }
            size_t left = size_t(png.in.inputEnd - png.in.cursor);
            png.idatEnd = png.in.cursor + (length < left ? length : left);
            inflate(png);
            png.idatEnd = nullptr;
            size_t needed = (size_t(png.width) * png.bytesPerPixel + 1) * size_t(png.height);
            if (png.rawFilled < needed) fail(png, pngDataEndsEarly);
            if (png.error) return;
            unfilter(png);
            png.idatSeen = true;
            png.in.inputExhausted = 1;
        } else if (!memcmp(type, "IEND", 4)) {
            png.in.inputExhausted = 1;
        } else {
            skipBytes(png, length);
        }
        skipBytes(png, 4);  // the CRC, checked above where it matters
        if (png.in.inputExhausted) break;
    }
    if (!png.idatSeen) fail(png, png.rawImage ? pngNoImageData : pngNoHeader);
}

static const char* const kErrorText[pngErrorCount] = {
    "",
    "not a PNG file (the signature is wrong)",
    "no IHDR before the image data",
    "a second IHDR",
    "samples deeper than 8 bits",
    "a compression, filter or interlace method other than 0",
    "not an 8-bit image of colour type 0, 2, 3, 4 or 6",
    "an image size of 0 or one too large to hold",
    "a palette of more than 256 entries",
    "transparency for more than 256 palette entries",
    "image data before IHDR",
    "an indexed image without a palette",
    "no image data",
    "a stored block whose length is not the complement of its check",
    "an over-subscribed Huffman code",
    "more Huffman subtables than a valid stream needs",
    "a code-length repeat with nothing before it",
    "a code-length repeat past the end of the lengths",
    "a code that no Huffman table entry has",
    "a length or distance symbol outside the deflate alphabet",
    "a match reaching back before the start of the image",
    "more image data than the image holds",
    "the image data ends early",
    "out of memory",
    "the file ends inside a chunk",
    "a picture larger than the show takes",
    "CRC mismatch",
};

const char* pngErrorText(int32_t code) {
    return code > 0 && code < pngErrorCount ? kErrorText[code] : "";
}

DecodedImage* decodePng(const unsigned char* bytes, int32_t size, DecodeFailure* failure) {
    // About 5 KiB, the Huffman tables and the image on the heap.
    PngDecoderState png = {};
    startReading(png.in, bytes, size);
    png.inputStart = png.in.cursor;
    DecodedImage* image = nullptr;
    if (!initialise(png)) fail(png, pngOutOfMemory);
    else readChunks(png);
    if (!png.error) image = buildOutput(png);
    releaseStorage(png);
    describeFailure(failure, png.error, pngErrorText(png.error), png.errorChunk, png.errorByte);
    return image;
}

void freePngImage(DecodedImage* image) { free(image); }
