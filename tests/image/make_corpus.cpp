// make_corpus OUTDIR - the decoders' own conformance corpus, made at build time so that a
// clone with nothing beside it still tests every layout the decoders accept and refuse.
//
//   OUTDIR/source.ppm, OUTDIR/small.ppm   photo-like pictures (227x149, 33x17) that the
//                                          JPEG part of the corpus encodes with cjpeg
//   OUTDIR/png/NAME.png                    every colour type x filter x zlib level that the
//                                          PNG decoder accepts, and the layouts it refuses
//   OUTDIR/png/refs/NAME.pam               what each accepted file must decode to (RGBA,
//                                          top row first, like the PngSuite references)
//   OUTDIR/png/MANIFEST.tsv                in the PngSuite manifest's columns
//
// Everything is computed, nothing random: the same program writes the same bytes.
#include "image/png_format.h"
#include "support/deflate.h"
#include "support/files.h"

#include <sys/stat.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- pictures --------------------------------------------------------------------------

// A photo-like RGB picture: soft gradients, shaded discs, fine texture and a little grain,
// kept clear of full black and white (where any two JPEG decoders differ most).
Bytes photo(int width, int height) {
    Bytes rgb;
    uint32_t grain = 12345;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            double fx = double(x) / width, fy = double(y) / height;
            double r = 60 + 120 * fx + 30 * std::sin(fy * 9.0);
            double g = 80 + 90 * fy + 25 * std::sin((fx + fy) * 14.0);
            double b = 150 - 70 * fx * fy + 20 * std::cos(fx * 21.0);
            for (int disc = 0; disc < 3; disc++) {
                double cx = 0.25 + 0.25 * disc, cy = 0.35 + 0.15 * disc,
                       radius = 0.12 + 0.05 * disc;
                double d = std::hypot((fx - cx) * width / height, fy - cy);
                if (d < radius) {
                    double shade = 1.0 - d / radius;
                    r += 50 * shade * (disc == 0), g += 50 * shade * (disc == 1),
                        b += 50 * shade * (disc == 2);
                }
            }
            double texture = 8 * std::sin(x * 1.7) * std::cos(y * 1.3);
            grain = grain * 1103515245u + 12345u;
            double noise = double((grain >> 16) % 9) - 4;
            for (double v : {r, g, b})
                rgb.push_back(uint8_t(std::min(235.0, std::max(20.0, v + texture + noise))));
        }
    return rgb;
}

Bytes ppm(const Bytes& rgb, int width, int height) {
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), rgb.begin(), rgb.end());
    return out;
}

// RGBA, top row first.
Bytes pam(const Bytes& rgba, int width, int height) {
    std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " +
                         std::to_string(height) +
                         "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), rgba.begin(), rgba.end());
    return out;
}

// ---- PNG writing --------------------------------------------------------------------------

// Scanlines (`lines`, each `stride` bytes) filtered with `filterOf(y)`, one filter byte each.
template <class FilterOf>
Bytes filtered(const std::vector<Bytes>& lines, int bpp, FilterOf filterOf) {
    Bytes out;
    for (size_t y = 0; y < lines.size(); y++) {
        const size_t at = out.size(), rowBytes = lines[y].size();
        out.resize(at + 1 + rowBytes);
        filterPngRow(filterOf(int(y)), lines[y].data(), y ? lines[y - 1].data() : nullptr, rowBytes,
                     bpp, out.data() + at);
    }
    return out;
}

// A PNG whose zlib stream is cut into `idats` IDAT chunks of about equal size.
Bytes png(const Bytes& ihdr, const Bytes& palette, const Bytes& transparency, const Bytes& stream,
          int idats = 1) {
    std::vector<size_t> cuts;
    for (int i = 1; i < idats; i++) cuts.push_back(stream.size() * size_t(i) / size_t(idats));
    return pngFile({ihdr, palette, transparency, stream, cuts});
}

// One picture in one colour type: its scanlines (unfiltered) and the RGBA it must decode to.
struct Layout {
    int colourType, bpp;
    std::vector<Bytes> lines;
    Bytes palette, transparency;
    Bytes rgba;
};

Layout layout(int colourType, int width, int height) {
    static const int bytesPerPixel[7] = {1, 0, 3, 1, 2, 0, 4};
    Layout l{colourType, bytesPerPixel[colourType], {}, {}, {}, {}};
    if (colourType == 3) {
        for (int i = 0; i < 200; i++)
            l.palette.insert(l.palette.end(),
                             {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13 + 5)});
        for (int i = 0; i < 90; i++)
            l.transparency.push_back(uint8_t(i * 3));  // later entries stay opaque
    }
    for (int y = 0; y < height; y++) {
        Bytes line;
        for (int x = 0; x < width; x++) {
            uint8_t a = uint8_t(x * 29 + y * 31), b = uint8_t((x * x + y * 3) * 5),
                    c = uint8_t(x * y + 40);
            uint8_t alpha = uint8_t(255 - (x * 17 + y * 11) % 256);
            switch (colourType) {
            case 0:
                line.push_back(a);
                l.rgba.insert(l.rgba.end(), {a, a, a, 255});
                break;
            case 2:
                line.insert(line.end(), {a, b, c});
                l.rgba.insert(l.rgba.end(), {a, b, c, 255});
                break;
            case 3: {
                uint8_t index = uint8_t((x * 7 + y * 13) % 200);
                line.push_back(index);
                const uint8_t* p = &l.palette[size_t(index) * 3];
                l.rgba.insert(l.rgba.end(), {p[0], p[1], p[2],
                                             index < 90 ? l.transparency[index] : uint8_t(255)});
                break;
            }
            case 4:
                line.insert(line.end(), {a, alpha});
                l.rgba.insert(l.rgba.end(), {a, a, a, alpha});
                break;
            default:
                line.insert(line.end(), {a, b, c, alpha});
                l.rgba.insert(l.rgba.end(), {a, b, c, alpha});
                break;
            }
        }
        l.lines.push_back(line);
    }
    return l;
}

struct Manifest {
    std::string text =
        "file\twidth\theight\tbit_depth\tcolour_type\tinterlace\texpect\twhy\tref\tref_rgba_"
        "sha256\tnote\n";
    void add(const std::string& file, int w, int h, int depth, int type, int interlace,
             const char* expect, const std::string& why, const std::string& ref,
             const std::string& note) {
        text += file + "\t" + std::to_string(w) + "\t" + std::to_string(h) + "\t" +
                std::to_string(depth) + "\t" + std::to_string(type) + "\t" +
                std::to_string(interlace) + "\t" + expect + "\t" + why + "\t" + ref + "\t-\t" +
                note + "\n";
    }
};

bool makePngCorpus(const std::string& dir) {
    bool ok = true;
    Manifest manifest;
    const int types[] = {0, 2, 3, 4, 6};
    const int levels[] = {0, 1, 6, 9};
    // Filters 0..4 on every line, then all five mixed line by line (the filter of the line
    // above differs, which is what catches a decoder unfiltering from the wrong row).
    const int filterModes[] = {0, 1, 2, 3, 4, -1};
    const int w = 19, h = 13;
    for (int type : types) {
        const Layout l = layout(type, w, h);
        for (int mode : filterModes)
            for (int level : levels) {
                const std::string name = "c" + std::to_string(type) + "_f" +
                                         (mode < 0 ? std::string("m") : std::to_string(mode)) +
                                         "_z" + std::to_string(level);
                const Bytes raw = filtered(
                    l.lines, l.bpp, [&](int y) { return mode < 0 ? (y * 3 + 1) % 5 : mode; });
                ok &= writeFile(dir + "/" + name + ".png",
                                png(pngHeaderData(w, h, 8, type), l.palette, l.transparency,
                                    zlibCompress(raw, level), 1 + level % 3));
                ok &= writeFile(dir + "/refs/" + name + ".pam", pam(l.rgba, w, h));
                manifest.add(name + ".png", w, h, 8, type, 0, "decode",
                             "8-bit colour type " + std::to_string(type), "refs/" + name + ".pam",
                             "filter=" + (mode < 0 ? std::string("mixed") : std::to_string(mode)) +
                                 " level=" + std::to_string(level));
            }
        // Edge sizes: one pixel, and one row wider than a deflate window's worth of lines.
        for (auto [sw, sh] : {std::pair<int, int>{1, 1}, {300, 2}}) {
            const Layout s = layout(type, sw, sh);
            const std::string name =
                "c" + std::to_string(type) + "_" + std::to_string(sw) + "x" + std::to_string(sh);
            const Bytes raw = filtered(s.lines, s.bpp, [](int y) { return 4 - y % 5; });
            ok &=
                writeFile(dir + "/" + name + ".png", png(pngHeaderData(sw, sh, 8, type), s.palette,
                                                         s.transparency, zlibCompress(raw, 9)));
            ok &= writeFile(dir + "/refs/" + name + ".pam", pam(s.rgba, sw, sh));
            manifest.add(name + ".png", sw, sh, 8, type, 0, "decode",
                         "8-bit colour type " + std::to_string(type), "refs/" + name + ".pam",
                         "filter=paeth-first level=9");
        }
    }

    // What the decoder must refuse. The image data is well formed for the stated layout, so
    // only the layout itself is the reason.
    auto refuse = [&](const std::string& name, int depth, int type, const Bytes& ihdr,
                      const Bytes& palette, const Bytes& stream, const std::string& why,
                      bool withIdat = true, bool signature = true) {
        Bytes file(pngFileSignature, pngFileSignature + 8);
        if (!signature) file[1] = 'Q';
        appendPngChunk(&file, "IHDR", ihdr);
        if (!palette.empty()) appendPngChunk(&file, "PLTE", palette);
        if (withIdat) appendPngChunk(&file, "IDAT", stream);
        appendPngChunk(&file, "IEND", {});
        ok &= writeFile(dir + "/" + name + ".png", file);
        manifest.add(name + ".png", w, h, depth, type, 0, "reject", why, "-", "-");
    };
    auto rawOfBits = [&](int bitsPerPixel) {
        Bytes raw;
        for (int y = 0; y < h; y++) {
            raw.push_back(0);
            for (int i = 0; i < (w * bitsPerPixel + 7) / 8; i++) raw.push_back(uint8_t(i * 37 + y));
        }
        return zlibCompress(raw, 6);
    };
    const Layout grey = layout(0, w, h), rgb = layout(2, w, h), palette = layout(3, w, h);
    for (int depth : {1, 2, 4}) {
        refuse("reject_c0_d" + std::to_string(depth), depth, 0, pngHeaderData(w, h, depth, 0), {},
               rawOfBits(depth), std::to_string(depth) + "-bit greyscale");
        refuse("reject_c3_d" + std::to_string(depth), depth, 3, pngHeaderData(w, h, depth, 3),
               palette.palette, rawOfBits(depth), std::to_string(depth) + "-bit palette");
    }
    const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
    for (int type : {0, 2, 4, 6})
        refuse("reject_c" + std::to_string(type) + "_d16", 16, type, pngHeaderData(w, h, 16, type),
               {}, rawOfBits(16 * channels[type]), "16-bit colour type " + std::to_string(type));
    for (int type : {1, 5, 7})
        refuse("reject_c" + std::to_string(type), 8, type, pngHeaderData(w, h, 8, type), {},
               rawOfBits(24), "colour type " + std::to_string(type) + " does not exist");
    const Bytes rgbStream = zlibCompress(filtered(rgb.lines, 3, [](int) { return 0; }), 6);
    refuse("reject_interlaced", 8, 2, pngHeaderData(w, h, 8, 2, 0, 0, 1), {}, rgbStream,
           "interlaced");
    refuse("reject_compression1", 8, 2, pngHeaderData(w, h, 8, 2, 1), {}, rgbStream,
           "compression method 1");
    refuse("reject_filtermethod1", 8, 2, pngHeaderData(w, h, 8, 2, 0, 1), {}, rgbStream,
           "filter method 1");
    refuse("reject_no_plte", 8, 3, pngHeaderData(w, h, 8, 3), {},
           zlibCompress(filtered(palette.lines, 1, [](int) { return 0; }), 6),
           "palette image without PLTE");
    refuse("reject_no_idat", 8, 2, pngHeaderData(w, h, 8, 2), {}, {}, "no IDAT", false);
    refuse("reject_signature", 8, 2, pngHeaderData(w, h, 8, 2), {}, rgbStream, "bad signature",
           true, false);
    Bytes greyRaw = filtered(grey.lines, 1, [](int) { return 0; });
    greyRaw.resize(greyRaw.size() - size_t(w + 1));
    refuse("reject_short_stream", 8, 0, pngHeaderData(w, h, 8, 0), {}, zlibCompress(greyRaw, 6),
           "image data one row short");
    refuse("reject_zero_width", 8, 2, pngHeaderData(0, h, 8, 2), {}, rgbStream, "zero width");
    ok &= writeFile(dir + "/MANIFEST.tsv", Bytes(manifest.text.begin(), manifest.text.end()));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_corpus OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const std::string& d : {dir, dir + "/png", dir + "/png/refs"}) mkdir(d.c_str(), 0755);
    bool ok = writeFile(dir + "/source.ppm", ppm(photo(227, 149), 227, 149)) &&
              writeFile(dir + "/small.ppm", ppm(photo(33, 17), 33, 17)) &&
              makePngCorpus(dir + "/png");
    if (!ok) {
        fprintf(stderr, "make_corpus: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
