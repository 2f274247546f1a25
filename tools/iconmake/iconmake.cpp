// iconmake - draws the program's icon and writes it as a Windows .ico file: a strip of
// film, its frame the show's wide band between two black bars, at the sizes Windows asks
// for. Drawn in code so that nothing binary lives in the sources.
//
//   iconmake OUT.ico
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

// Coverage of the pixel (x, y) of an n x n icon by a rounded rectangle given in units of
// a 256 x 256 icon, four samples a side.
float cover(int n, int x, int y, float x0, float y0, float x1, float y1, float radius) {
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            float px = (x + (sx + 0.5f) / 4) * 256.0f / n, py = (y + (sy + 0.5f) / 4) * 256.0f / n;
            float dx = std::fmax(std::fmax(x0 + radius - px, px - (x1 - radius)), 0.0f);
            float dy = std::fmax(std::fmax(y0 + radius - py, py - (y1 - radius)), 0.0f);
            inside += dx * dx + dy * dy <= radius * radius;
        }
    return inside / 16.0f;
}

Rgba over(Rgba under, Rgba paint, float amount) {
    auto mix = [&](uint8_t a, uint8_t b) { return (uint8_t)std::lround(a + (b - a) * amount); };
    return {mix(under.r, paint.r), mix(under.g, paint.g), mix(under.b, paint.b),
            (uint8_t)std::lround(under.a + (255 - under.a) * amount * paint.a / 255.0f)};
}

// Rows top first.
std::vector<Rgba> drawIcon(int n) {
    std::vector<Rgba> pixels((size_t)n * n, Rgba{0, 0, 0, 0});
    const Rgba film = {24, 20, 18, 255}, hole = {0, 0, 0, 0}, bar = {0, 0, 0, 255};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            Rgba& p = pixels[(size_t)y * n + x];
            p = over(p, film, cover(n, x, y, 8, 16, 248, 240, 18));
            // Sprocket holes down both edges.
            for (int k = 0; k < 5; ++k) {
                float top = 30 + k * 42.0f;
                p = over(p, hole, cover(n, x, y, 16, top, 36, top + 22, 4));
                p = over(p, hole, cover(n, x, y, 220, top, 240, top + 22, 4));
            }
            // The frame: black bars, and between them the band, warm as an old print,
            // lit from its middle.
            p = over(p, bar, cover(n, x, y, 48, 28, 208, 228, 6));
            float u = ((x + 0.5f) / n - 0.5f) * 2, v = ((y + 0.5f) / n - 0.5f) * 2;
            float light = 1.0f - 0.45f * (u * u + v * v * 3);
            Rgba band = {(uint8_t)(236 * light), (uint8_t)(178 * light), (uint8_t)(92 * light), 255};
            p = over(p, band, cover(n, x, y, 48, 94, 208, 162, 2));
        }
    return pixels;
}

void put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(v & 255);
    out.push_back((v >> 8) & 255);
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// One icon image as a device-independent bitmap: the header (twice the height: colour and
// mask), 32-bit BGRA rows bottom first, then the 1-bit mask, which alpha makes redundant.
std::vector<uint8_t> bitmap(int n) {
    const std::vector<Rgba> pixels = drawIcon(n);
    std::vector<uint8_t> out;
    put32(out, 40);
    put32(out, (uint32_t)n);
    put32(out, (uint32_t)n * 2);
    put16(out, 1);
    put16(out, 32);
    for (int i = 0; i < 6; ++i) put32(out, 0);
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) {
            const Rgba& p = pixels[(size_t)y * n + x];
            out.insert(out.end(), {p.b, p.g, p.r, p.a});
        }
    const size_t maskRow = (size_t)((n + 31) / 32) * 4;
    out.resize(out.size() + maskRow * n, 0);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: iconmake OUT.ico\n");
        return 2;
    }
    const int sizes[] = {16, 24, 32, 48, 64, 256};
    const int count = (int)(sizeof sizes / sizeof sizes[0]);
    std::vector<std::vector<uint8_t>> images;
    for (int n : sizes) images.push_back(bitmap(n));
    std::vector<uint8_t> file;
    put16(file, 0);
    put16(file, 1);  // an icon
    put16(file, (unsigned)count);
    uint32_t offset = 6 + 16 * (uint32_t)count;
    for (int i = 0; i < count; ++i) {
        file.push_back((uint8_t)(sizes[i] == 256 ? 0 : sizes[i]));  // 0 means 256
        file.push_back((uint8_t)(sizes[i] == 256 ? 0 : sizes[i]));
        file.push_back(0);  // no palette
        file.push_back(0);
        put16(file, 1);   // planes
        put16(file, 32);  // bits a pixel
        put32(file, (uint32_t)images[i].size());
        put32(file, offset);
        offset += (uint32_t)images[i].size();
    }
    for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
    FILE* out = fopen(argv[1], "wb");
    if (!out || fwrite(file.data(), 1, file.size(), out) != file.size() || fclose(out) != 0) {
        fprintf(stderr, "iconmake: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
