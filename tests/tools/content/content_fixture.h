// content_fixture.h - data.avfs opened with the show's Archive, entries decoded with the
// show's own PNG and JPEG decoders.
#pragma once

#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/archive.h"
#include "image/jpeg.h"
#include "image/png.h"

// A decoded picture, released by the decoder that made it.
struct DecodedPicture {
    DecodedImage* image = nullptr;
    bool jpeg = false;
    DecodedPicture() = default;
    DecodedPicture(const DecodedPicture&) = delete;
    DecodedPicture(DecodedPicture&& o) noexcept : image(o.image), jpeg(o.jpeg) {
        o.image = nullptr;
    }
    ~DecodedPicture() {
        if (jpeg) {
            freeJpegImage(image);
        } else {
            freePngImage(image);
        }
    }
    // Pixel (x, y) counted from the top left, as the generator draws; the block itself
    // is stored bottom row first.
    const unsigned char* at(int x, int y) const {
        int row = image->height - 1 - y;
        return decodedPixels(image) + (size_t(row) * image->width + x) * 4;
    }
};

class ShowArchive {
public:
    ShowArchive() {
        archive_.quiet = true;
        ok_ = archive_.open(KV_DATA_AVFS);
    }
    ShowArchive(const ShowArchive&) = delete;
    ~ShowArchive() { archive_.close(); }
    bool ok() const { return ok_; }

    // The entry's inflated bytes; empty when it is missing.
    std::vector<uint8_t> bytes(const char* name) {
        uint32_t size = 0;
        unsigned char* block = archive_.load(name, &size);
        if (!block) return {};
        std::vector<uint8_t> out(block, block + size);
        free(block);
        return out;
    }

    // The picture through the decoder its extension names, as the texture loader does.
    DecodedPicture decode(const char* name) {
        DecodedPicture out;
        std::vector<uint8_t> data = bytes(name);
        size_t n = std::strlen(name);
        if (data.empty() || n < 4) return out;
        out.jpeg = strcasecmp(name + n - 4, ".jpg") == 0;
        out.image = out.jpeg ? decodeJpeg(data.data(), int32_t(data.size()))
                             : decodePng(data.data(), int32_t(data.size()));
        return out;
    }

private:
    Archive archive_;
    bool ok_ = false;
};
