// Decoding speed of the show's PNG and JPEG decoders next to stb_image, libpng, spng and
// libjpeg-turbo, in megapixels per second, on the large bench pictures and on the
// conformance images. Every decoder produces RGBA (four bytes a pixel).
//
// Not equal work: libpng and spng verify CRCs and Adler-32; ours verifies the CRCs of the
// chunks that make the picture but not Adler-32; stb_image verifies neither;
// libjpeg-turbo runs its default integer IDCT with fancy upsampling and SIMD.
#include "image/jpeg.h"
#include "image/png.h"

#include "image_test_util.h"  // files and manifests, shared with the decoder tests

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Reads a test file on first use and keeps its bytes for the rest of the run. The references stay
// valid while later files are added, because std::map does not move its entries, and run() relies
// on this when it stores pointers to them. A missing file is cached as empty bytes, so the message
// appears once per name.
const Bytes& file(const std::string& relative) {
    static std::map<std::string, Bytes> cache;
    auto it = cache.find(relative);
    if (it != cache.end()) return it->second;
    Bytes bytes = readBytes(testdata(relative));
    if (bytes.empty()) std::fprintf(stderr, "image_bench: missing %s\n", relative.c_str());
    return cache[relative] = bytes;
}

// The files of a MANIFEST.tsv whose "expect" column says decode.
std::vector<std::string> decodable(const std::string& folder, size_t expectColumn) {
    // The manifests differ in layout, so the caller passes the zero-based column: 6 for pngsuite,
    // 9 for jpeg. Rows too short to have that column are skipped, and column 0 supplies the file
    // name.
    std::vector<std::string> names;
    for (const auto& fields : readManifest(testdata(folder + "/MANIFEST.tsv")))
        if (fields.size() > expectColumn && fields[expectColumn] == "decode")
            names.push_back(folder + "/" + fields[0]);
    return names;
}

// One decoder: bytes in, pixel count out (0 on failure); the image is released inside.
using Decoder = long (*)(const Bytes&);

long oursPng(const Bytes& b) {
    DecodedImage* image = decodePng(b.data(), int32_t(b.size()));
    if (!image) return 0;
    // Taken before the free, as the size lives in the image itself; widening one factor first
    // makes the product a long.
    long pixels = long(image->width) * image->height;
    freePngImage(image);
    return pixels;
}

long oursJpeg(const Bytes& b) {
    DecodedImage* image = decodeJpeg(b.data(), int32_t(b.size()));
    if (!image) return 0;
    long pixels = long(image->width) * image->height;
    freeJpegImage(image);
    return pixels;
}

long stb(const Bytes& b) {
    int w, h, n;
    // The final 4 asks for RGBA whatever the file holds, while n only receives the file's own
    // channel count. The same call takes PNG and JPEG, so this decoder stands in both peer lists.
    unsigned char* pixels = stbi_load_from_memory(b.data(), int(b.size()), &w, &h, &n, 4);
    if (!pixels) return 0;
    stbi_image_free(pixels);
    return long(w) * h;
}

long libpng(const Bytes& b) {
    png_image image{};
    // The simplified libpng API refuses a png_image whose version is not set and whose other
    // fields are not zeroed.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, b.data(), b.size())) return 0;
    // Set between the two read calls: begin fills in the file's own format, and both
    // PNG_IMAGE_SIZE and the finishing read go by the value found here.
    image.format = PNG_FORMAT_RGBA;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, and no background colour is needed as the alpha
    // channel is kept.
    bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    png_image_free(&image);
    return ok ? long(image.width) * image.height : 0;
}

long spng(const Bytes& b) {
    spng_ctx* ctx = spng_ctx_new(0);
    size_t size = 0;
    long result = 0;
    spng_ihdr ihdr;
    // spng returns 0 for success, hence the negations. The first call that fails ends the chain,
    // leaving result at 0, and the context is still freed below.
    if (!spng_set_png_buffer(ctx, b.data(), b.size()) &&
        !spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) && !spng_get_ihdr(ctx, &ihdr)) {
        Bytes pixels(size);
        if (!spng_decode_image(ctx, pixels.data(), size, SPNG_FMT_RGBA8, 0))
            result = long(ihdr.width) * ihdr.height;
    }
    spng_ctx_free(ctx);
    return result;
}

long libjpeg(const Bytes& b) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // The error manager has to be in place before the decompressor is created, since creating it
    // can already report errors.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, b.data(), (unsigned long)b.size());
    jpeg_read_header(&d, TRUE);
    // Must come after jpeg_read_header, which sets the default output colour space, and before
    // jpeg_start_decompress, which fixes it. JCS_EXT_RGBA is a libjpeg-turbo extension that writes
    // four bytes a pixel directly.
    d.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    Bytes pixels(size_t(d.output_width) * d.output_height * 4);
    while (d.output_scanline < d.output_height) {
        // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the
        // next row: at a width of 2048, row 3 starts at byte 3 * 2048 * 4 = 24576.
        JSAMPROW row = &pixels[size_t(d.output_scanline) * d.output_width * 4];
        jpeg_read_scanlines(&d, &row, 1);
    }
    long result = long(d.output_width) * d.output_height;
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return result;
}

// Times one decoder over a whole set, one iteration decoding every file once. The files are loaded
// before the loop, so disk reads stay out of the figures.
void run(benchmark::State& state, Decoder decoder, std::vector<std::string> names) {
    std::vector<const Bytes*> files;
    for (const std::string& name : names) files.push_back(&file(name));
    long pixels = 0;
    for (auto _ : state) {
        // Starting from zero each time leaves the count of a single pass after the loop, which is
        // what the rate below expects.
        pixels = 0;
        for (const Bytes* f : files) pixels += decoder(*f);
        benchmark::DoNotOptimize(pixels);
    }
    // Only a total of zero is reported as an error; in a set of several files, one that fails just
    // adds no pixels.
    if (!pixels) state.SkipWithError("decode failed");
    // The invariant rate multiplies by the iteration count and divides by the time: 4 million
    // pixels a pass, 10 passes in 0.5 s, gives 80.
    state.counters["Mpix/s"] =
        benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Crosses each picture set with each decoder of its format, giving names such as
// "png/pngsuite/spng" for --benchmark_filter. The suites are timed as one set, the large pictures
// singly. Each registration keeps its own copy of the names, so the local tables may go when this
// returns.
void registerAll() {
    struct Peer {
        const char* name;
        Decoder decoder;
    };
    const Peer pngPeers[] = {
        {"ours", oursPng}, {"stb_image", stb}, {"libpng", libpng}, {"spng", spng}};
    const Peer jpegPeers[] = {{"ours", oursJpeg}, {"stb_image", stb}, {"libjpeg-turbo", libjpeg}};
    std::vector<std::pair<std::string, std::vector<std::string>>> pngSets = {
        {"photo2048.png", {"bench/photo2048.png"}},
        {"ui1024_rgba.png", {"bench/ui1024_rgba.png"}},
        {"pngsuite", decodable("pngsuite", 6)},
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> jpegSets = {
        {"photo2048_q85_420.jpg", {"bench/photo2048_q85_420.jpg"}},
        {"photo2048_q85_444.jpg", {"bench/photo2048_q85_444.jpg"}},
        {"jpeg-suite", decodable("jpeg", 9)},
    };
    for (auto& [set, names] : pngSets)
        for (const Peer& p : pngPeers)
            benchmark::RegisterBenchmark(("png/" + set + "/" + p.name).c_str(), run, p.decoder,
                                         names)
                ->Unit(benchmark::kMillisecond);
    for (auto& [set, names] : jpegSets)
        for (const Peer& p : jpegPeers)
            benchmark::RegisterBenchmark(("jpeg/" + set + "/" + p.name).c_str(), run, p.decoder,
                                         names)
                ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    // Must precede RunSpecifiedBenchmarks, which picks from what is registered by then.
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
