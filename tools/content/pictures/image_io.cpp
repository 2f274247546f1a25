// PNG through libpng, JPEG through libjpeg-turbo: only the subsets the show's own
// decoders read (8-bit non-interlaced PNG; baseline SOF0 JPEG with Huffman tables).
#include "image_io.h"

#include <jpeglib.h>
#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <map>

// ---- PNG writing ------------------------------------------------------------------------

static void pngAppend(png_structp png, png_bytep data, png_size_t length) {
    // pngAppend is libpng's write callback. The pointer that writePng hands to png_set_write_fn
    // comes back here, so the file grows in memory in the order libpng emits it.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Does nothing, since the bytes are already in the vector, but it must exist: given a null flush
// function, libpng would call fflush on the io pointer, which is not a FILE here.
static void pngFlush(png_structp) {}

// The palette of an indexed picture: every distinct colour, black first when it is the
// key so that tRNS needs one entry only. Fails beyond 256 colours: the pictures chosen
// for indexing are drawn from a single colour ramp.
static bool buildPalette(const Picture& p, std::vector<png_color>& palette,
                         std::vector<uint8_t>& indices, std::string& error) {
    // Maps a packed 0xRRGGBB colour to its palette index.
    std::map<uint32_t, uint8_t> slot;
    // Alpha is left out of the key. Transparent pixels of a keyed picture are pure black and shown
    // ones never are, so colour alone tells them apart.
    auto colourOf = [&](size_t i) {
        const uint8_t* q = &p.rgba[i * 4];
        return (uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | q[2];
    };
    size_t count = size_t(p.width) * p.height;
    std::vector<uint32_t> order;
    // Black takes slot 0 even when no pixel uses it, so a keyed picture has room for 255 other
    // colours.
    if (p.keyed) order.push_back(0);
    for (size_t i = 0; i < count; ++i) order.push_back(colourOf(i));
    for (uint32_t c : order) {
        if (slot.count(c)) continue;
        // Tested only for a colour not yet seen: the 256th gets index 255, the last that fits a
        // byte, and the 257th fails.
        if (slot.size() == 256) {
            error = "more than 256 colours for an indexed PNG";
            return false;
        }
        // The size is read before the new key is inserted, as C++17 evaluates the right side of an
        // assignment first. A keyed picture with one red pixel thus gets black at 0 and red at 1,
        // in step with the palette's push_back order.
        slot[c] = uint8_t(slot.size());
        palette.push_back(png_color{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
    indices.resize(count);
    for (size_t i = 0; i < count; ++i) indices[i] = slot[colourOf(i)];
    return true;
}

// Packs the pixels into tight 8-bit rows for the chosen colour type, then has libpng compress them
// into `bytes`. All checks on the pixels come before libpng is set up, so those failures have
// nothing to release and leave `bytes` untouched.
static bool writePng(const Picture& p, FileKind kind, std::vector<uint8_t>& bytes,
                     std::string& error) {
    int colourType = 0, channels = 0;
    switch (kind) {
    case FileKind::pngGrey: colourType = PNG_COLOR_TYPE_GRAY, channels = 1; break;
    case FileKind::pngRgb: colourType = PNG_COLOR_TYPE_RGB, channels = 3; break;
    case FileKind::pngIndexed: colourType = PNG_COLOR_TYPE_PALETTE, channels = 1; break;
    case FileKind::pngGreyAlpha: colourType = PNG_COLOR_TYPE_GRAY_ALPHA, channels = 2; break;
    case FileKind::pngRgba: colourType = PNG_COLOR_TYPE_RGBA, channels = 4; break;
    default: error = "not a PNG kind"; return false;
    }
    size_t count = size_t(p.width) * p.height;
    std::vector<uint8_t> rows(count * channels);
    std::vector<png_color> palette;
    if (kind == FileKind::pngIndexed) {
        // For an indexed picture the row buffer holds palette indices, one byte a pixel.
        if (!buildPalette(p, palette, rows, error)) return false;
    } else {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* q = &p.rgba[i * 4];
            uint8_t* r = &rows[i * channels];
            if (channels <= 2) {
                // Grey kinds keep the red channel only, so a pixel whose channels differ is
                // refused rather than losing its colour. Plain grey also drops alpha.
                if (q[0] != q[1] || q[1] != q[2]) {
                    error = "a grey PNG with a coloured pixel";
                    return false;
                }
                r[0] = q[0];
                if (channels == 2) r[1] = q[3];
            } else {
                // R, G, B, A order lets one copy serve both kinds: three bytes leave alpha out,
                // four take it along.
                std::memcpy(r, q, size_t(channels));
            }
        }
    }

    // pngAppend only ever adds to the end, so old contents would otherwise stand before the PNG
    // signature.
    bytes.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failed allocations: `info` is also null when `png` is, and the destroy call
    // accepts a null struct.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng: out of memory";
        return false;
    }
    // libpng reports errors by jumping back here, so this must come before the calls that can
    // fail. `rows` and `palette` are built earlier and are released normally on return.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "libpng failed";
        return false;
    }
    png_set_write_fn(png, &bytes, pngAppend, pngFlush);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    if (kind == FileKind::pngIndexed) {
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (p.keyed) {
            png_byte transparent = 0;  // entry 0 is the key black
            // One alpha value is enough: palette entries past the end of tRNS count as opaque.
            png_set_tRNS(png, info, &transparent, 1, nullptr);
        }
    }
    png_write_info(png, info);
    // Rows are width * channels bytes with no padding. Widening y first keeps the offset out of
    // int arithmetic.
    for (int y = 0; y < p.height; ++y) png_write_row(png, &rows[size_t(y) * p.width * channels]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- JPEG -------------------------------------------------------------------------------

struct JpegError {
    // Must stay the first member: jpegFail casts the jpeg_error_mgr pointer that libjpeg holds
    // back to the whole JpegError.
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error_exit, which ends the process. It may not return to libjpeg, so
// it saves the message text and jumps to the setjmp of the running writeJpeg or readPictureFile.
static void jpegFail(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, e->message);
    longjmp(e->jump, 1);
}

static bool writeJpeg(const Picture& p, bool grey, std::vector<uint8_t>& bytes,
                      std::string& error) {
    jpeg_compress_struct info;
    JpegError jerr;
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = jpegFail;
    // A null buffer with size 0 asks jpeg_mem_dest to allocate and grow the output itself; the
    // caller then owns it and releases it with free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Sized for RGB; a grey picture fills only the first third. It is allocated before setjmp, so
    // no jump passes over its construction.
    std::vector<uint8_t> row(size_t(p.width) * 3);
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&info);
        free(buffer);
        error = std::string("libjpeg: ") + jerr.message;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(p.width);
    info.image_height = JDIMENSION(p.height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults are the baseline subset: SOF0, Huffman, JFIF APP0, 2x2 luma sampling
    // (4:2:0) for colour. Optimised Huffman tables stay baseline and save a little.
    jpeg_set_defaults(&info);
    // TRUE holds the quantisation values to 255, which baseline needs.
    jpeg_set_quality(&info, 92, TRUE);
    info.optimize_coding = TRUE;
    info.dct_method = JDCT_ISLOW;  // the same bytes on every machine, SIMD or not
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const uint8_t* src = &p.rgba[size_t(info.next_scanline) * p.width * 4];
        for (int x = 0; x < p.width; ++x) {
            if (grey) {
                // Red stands for the grey value, so the picture must already have equal channels;
                // alpha is dropped for both JPEG kinds.
                row[size_t(x)] = src[x * 4];
            } else {
                std::memcpy(&row[size_t(x) * 3], &src[x * 4], 3);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Flushes the last data and stores the final address and length in `buffer` and `size`, so
    // neither may be read before this call.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    bytes.assign(buffer, buffer + size);
    free(buffer);
    return true;
}

// Every kind that is not a JPEG goes to writePng, which rejects values it does not know.
bool encodePicture(const Picture& picture, FileKind kind, std::vector<uint8_t>& bytes,
                   std::string& error) {
    if (kind == FileKind::jpegColour) return writeJpeg(picture, false, bytes, error);
    if (kind == FileKind::jpegGrey) return writeJpeg(picture, true, bytes, error);
    return writePng(picture, kind, bytes, error);
}

// ---- reading (review only) --------------------------------------------------------------

bool readPictureFile(const std::string& path, Picture& out, std::string& error) {
    // The name alone decides, in these two spellings; anything else, ".jpeg" included, is read as
    // PNG.
    bool jpeg = path.size() > 4 && (path.compare(path.size() - 4, 4, ".jpg") == 0 ||
                                    path.compare(path.size() - 4, 4, ".JPG") == 0);
    if (!jpeg) {
        png_image image;
        // The simplified libpng API wants the struct zeroed and its version set before the first
        // call.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) {
            error = path + ": " + image.message;
            return false;
        }
        // Set between the two calls, this makes libpng convert whatever colour type the file has
        // to 8-bit RGBA.
        image.format = PNG_FORMAT_RGBA;
        out.width = int(image.width);
        out.height = int(image.height);
        out.rgba.resize(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means tightly packed rows. No background is needed because alpha is
        // kept, and no colour map because the output is not indexed.
        if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
            error = path + ": " + image.message;
            png_image_free(&image);
            return false;
        }
        // `out.keyed` keeps the caller's value on this path and on the JPEG one.
        return true;
    }
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": cannot open";
        return false;
    }
    jpeg_decompress_struct info;
    JpegError jerr;
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = jpegFail;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&info);
        fclose(file);
        error = path + ": " + jerr.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Must come after the header is read, which sets the default, and before decompression starts.
    // Grey files then also arrive as three channels.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    // Filling with 255 makes the picture opaque, as the loop below writes only R, G and B.
    out.rgba.assign(size_t(out.width) * out.height * 4, 255);
    std::vector<uint8_t> row(size_t(out.width) * 3);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        size_t y = info.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        for (int x = 0; x < out.width; ++x)
            std::memcpy(&out.rgba[(y * out.width + x) * 4], &row[size_t(x) * 3], 3);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    fclose(file);
    return true;
}

bool writePngFile(const std::string& path, const Picture& picture, FileKind kind,
                  std::string& error) {
    std::vector<uint8_t> bytes;
    // Encoding is finished in memory first, so a failed encode neither creates nor truncates the
    // file.
    if (!encodePicture(picture, kind, bytes, error)) return false;
    return writeFile(path, bytes, error);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": cannot create (" + std::strerror(errno) + ")";
        return false;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose writes out what is still buffered, so a full disk may show only here. It stands
    // before `ok` so that the file is closed even after a short fwrite.
    ok = (fclose(file) == 0) && ok;
    if (!ok) error = path + ": write failed";
    return ok;
}
