// Procedural pictures: the flag, clouds, dust, the film frame, the star's skin, and the
// material textures of the two .3ds scenes. Everything that the show repeats (clouds with
// GL_REPEAT, every material) is built from noise with a period that divides the picture,
// so the tiles meet without a seam.
#include <cmath>

#include "drawing.h"

namespace {

float smooth(float e0, float e1, float v) {
    float t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
Rgb scale(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }

Canvas black() {
    Canvas c(64, 64);
    fillCanvas(c, Rgb{0, 0, 0});
    return c;
}

// Thirteen stripes and a field of fifty stars in nine staggered rows, slightly aged.
Canvas flag() {
    const int w = 1024, h = 512;
    Canvas c(w, h);
    Rgb red = hexColour(0xB0243A), white = hexColour(0xF2EEE2), blue = hexColour(0x2A3470);
    const float stripe = h / 13.f, cantonW = w * 0.4f, cantonH = stripe * 7;
    auto baseAt = [&](float x, float y) {
        return (x < cantonW && y < cantonH) ? blue : (int(y / stripe) % 2 ? white : red);
    };
    fillCanvas(c, [&](float x, float y) {
        // Stripe and canton edges fall between pixels: average a 4x4 grid inside the pixel.
        Rgb sum = {0, 0, 0};
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                Rgb k = baseAt(x - 0.375f + 0.25f * i, y - 0.375f + 0.25f * j);
                sum = {sum.r + k.r / 16, sum.g + k.g / 16, sum.b + k.b / 16};
            }
        float age = 0.9f + 0.1f * tileFbm(x / 64.f, y / 64.f, 16, 5, 21);
        return scale(sum, age);
    });
    Mask stars(w, h);
    for (int row = 0; row < 9; ++row) {
        int count = row % 2 ? 5 : 6;
        for (int k = 0; k < count; ++k) {
            float cx = cantonW * (row % 2 ? 2.f * k + 2.f : 2.f * k + 1.f) / 12.f;
            float cy = cantonH * (row + 1.f) / 10.f;
            auto star = starPolygon(cx, cy, stripe * 0.62f, stripe * 0.24f, 5, 0);
            for (int y = int(cy - stripe); y <= int(cy + stripe); ++y)
                for (int x = int(cx - stripe); x <= int(cx + stripe); ++x) {
                    if (x < 0 || y < 0 || x >= w || y >= h) continue;
                    float v = clamp01(0.5f - sdPolygon(x + 0.5f, y + 0.5f, star));
                    stars.at(x, y) = std::max(stars.at(x, y), v);
                }
        }
    }
    paintMask(c, stars, scale(white, 0.97f));
    return c;
}

// Soft fractal clouds, tileable: billows of fbm above a threshold, on a dim sky.
Canvas clouds(uint32_t seed, Rgb sky, Rgb light) {
    const int n = 512;
    Canvas c(n, n);
    fillCanvas(c, [&](float x, float y) {
        float warp = tileFbm(x / 128.f, y / 128.f, 4, 3, seed + 7) - 0.5f;
        float v = tileFbm(x / 128.f + warp, y / 128.f + warp * 0.5f, 4, 6, seed);
        float density = smooth(0.38f, 0.78f, v);
        float shade = 0.75f + 0.25f * tileFbm(x / 64.f, y / 64.f, 8, 4, seed + 3);
        return mix(sky, scale(light, shade), density);
    });
    return c;
}

// Dust: what sticks to a film frame, white on black. The show adds it at a tenth of its
// brightness, 1.5 units wide at distance 10 (about 68 pixels on screen for the 128 of the
// picture), somewhere new every frame: so everything here is full white and drawn thick
// enough to stay two pixels wide on screen, or it would only show over a white-out. Each
// picture also carries a stretch of emulsion scratch, a wavering vertical line across
// its whole height, which jumps with the speck and reads as the film's flicker.
Canvas dust(int kind) {
    const int n = 128;
    Canvas c(n, n);
    Rgb white = {1, 1, 1};
    auto speck = [&](float cx, float cy, float r, uint32_t seed) {
        paintMask(c,
                  shapeMask(
                      n, n,
                      [=](float x, float y) {
                          float a = std::atan2(y - cy, x - cx);
                          float wobble =
                              1.f + 0.35f * (tileNoise(a * 1.3f + 10, 0.5f, 8, seed) - 0.5f);
                          return std::hypot(x - cx, y - cy) - r * wobble;
                      },
                      0.8f),
                  white);
    };
    auto hairStroke = [&](float x0, float y0, float angle, float curl, int segments, float len,
                          float width) {
        float x = x0, y = y0;
        for (int i = 0; i < segments; ++i) {
            float a = angle + curl * std::sin(i * 0.45f) + curl * 0.3f * i;
            float nx = x + len * std::cos(a), ny = y + len * std::sin(a);
            paintMask(c,
                      shapeMask(n, n,
                                [=](float px, float py) {
                                    return sdCapsule(px, py, x, y, nx, ny, width, width);
                                }),
                      white);
            x = nx, y = ny;
        }
    };
    auto scratch = [&](float x0, float sway, float width, uint32_t seed) {
        paintMask(c,
                  shapeMask(
                      n, n,
                      [=](float x, float y) {
                          float centre = x0 + sway * (tileNoise(y / 32.f, 0.5f, 4, seed) - 0.5f);
                          return std::fabs(x - centre) - width * 0.5f;
                      },
                      0.6f),
                  white, 0.9f);
    };
    if (kind == 1) {
        speck(60, 66, 17, 1);
        speck(92, 40, 5, 2);
        speck(34, 96, 4, 3);
        speck(98, 92, 3, 4);
        scratch(20, 6, 2.5f, 5);
    } else if (kind == 2) {
        hairStroke(18, 96, -0.6f, 0.55f, 22, 5.2f, 1.8f);
        speck(100, 28, 4, 6);
        scratch(108, 5, 2.f, 7);
    } else {
        hairStroke(24, 30, 0.5f, 0.25f, 12, 5.f, 1.6f);
        for (int i = 0; i < 9; ++i)
            speck(20 + 90 * hash01(uint32_t(i), 31), 20 + 90 * hash01(uint32_t(i), 37),
                  2.5f + 5.f * hash01(uint32_t(i), 41), uint32_t(i + 10));
        scratch(64, 8, 3.f, 8);
        scratch(71, 8, 1.5f, 9);
    }
    return c;
}

// The old-film frame, multiplied over the picture: white in the middle, darkening into a
// rounded rectangle that fits the band between the letterbox bars. The quad is 22.5 wide
// and 23 high at distance 10 of an 80-degree view; the bars leave its rows 0.283..0.699
// (from the top) on screen, all of its width.
Canvas frame(int scale) {
    const int n = 1024 * scale;
    const float k = float(scale);
    Canvas c(n, n);
    const float top = 0.283f * n, bottom = 0.699f * n;
    const float cx = n * 0.5f, cy = (top + bottom) * 0.5f;
    const float hw = n * 0.5f, hh = (bottom - top) * 0.5f;
    fillCanvas(c, [&](float x, float y) {
        // A superellipse: flat in the middle, closing in round the corners, with no
        // creases along the diagonals.
        float wobble = 0.03f * (tileFbm(x / (48.f * k), y / (48.f * k), 32, 3, 91) - 0.5f);
        float nx = std::fabs(x - cx) / hw, ny = std::fabs(y - cy) / hh;
        float r = std::pow(std::pow(nx, 5.f) + std::pow(ny, 5.f), 0.2f) + wobble;
        float light = 1.f - smooth(0.8f, 1.04f, r);
        // A few pale blotches of old emulsion.
        float blotch =
            1.f - 0.07f * smooth(0.68f, 0.8f, tileFbm(x / (40.f * k), y / (40.f * k), 32, 4, 5));
        float v = (0.05f + 0.95f * light) * blotch;
        return Rgb{v, v, v};
    });
    return c;
}

// The star's skin: brushed gold in rings about the centre (the star mesh maps its
// top face straight onto the middle of this picture).
Canvas starSkin() {
    const int n = 256;
    Canvas c(n, n);
    Rgb deep = hexColour(0x8A5A12), bright = hexColour(0xFFE08A);
    fillCanvas(c, [&](float x, float y) {
        float dx = x - n / 2.f, dy = y - n / 2.f;
        float r = std::hypot(dx, dy) / (n / 2.f);
        float a = std::atan2(dy, dx);
        float rings =
            0.5f + 0.5f * std::sin(r * 42.f + 2.f * tileNoise(a * 3.f + 20, r * 4, 64, 8));
        float spokes = 0.5f + 0.5f * std::cos(a * 5.f);
        float k = 0.35f + 0.35f * rings * (0.6f + 0.4f * spokes) + 0.3f * (1.f - r);
        return mix(deep, bright, clamp01(k));
    });
    return c;
}

// ---- material textures ------------------------------------------------------------------

// Courses of blocks four across, every other course shifted half a block, as stone
// walls and brick walls are laid: `joint` is the distance to the nearest joint and `tone`
// a steady per-block variation (the same block gives the same tone across the wrap).
struct Masonry {
    float joint;
    float tone;
};

Masonry masonryAt(float x, float y, float bw, float bh, uint32_t seed) {
    int course = int(y / bh);
    float sx = x + (course % 2 ? bw / 2 : 0);
    float lx = std::fmod(sx, bw), ly = std::fmod(y, bh);
    float joint = std::min(std::min(lx, bw - lx), std::min(ly, bh - ly));
    return {joint, hash01(uint32_t(int(sx / bw) % 4), uint32_t(course), seed)};
}

Canvas stone() {
    const int n = 512;  // 4 x 8 blocks of 128 x 64
    Canvas c(n, n);
    fillCanvas(c, [&](float x, float y) {
        Masonry m = masonryAt(x, y, 128, 64, 3);
        float grain = tileFbm(x / 32.f, y / 32.f, 16, 5, 77);
        Rgb base = scale(Rgb{0.62f, 0.6f, 0.56f}, (0.8f + 0.25f * m.tone) * (0.7f + 0.5f * grain));
        return mix(Rgb{0.25f, 0.24f, 0.22f}, base, smooth(2.f, 5.f, m.joint));
    });
    return c;
}

Canvas marble() {
    const int n = 512;
    Canvas c(n, n);
    fillCanvas(c, [&](float x, float y) {
        float t = tileFbm(x / 128.f, y / 128.f, 4, 6, 13);
        // Veins along a diagonal that repeats across the tile.
        float v = std::fabs(std::sin((x + y) / n * 2.f * float(M_PI) * 2.f + t * 9.f));
        // Veins dark and wide enough to survive the mipmaps, so the stone reads as
        // marble from across the hall and not as a blank white.
        float vein = std::pow(v, 0.45f);
        Rgb stoneColour = mix(Rgb{0.36f, 0.42f, 0.4f}, Rgb{0.95f, 0.94f, 0.9f}, vein);
        return scale(stoneColour, 0.92f + 0.08f * tileFbm(x / 16.f, y / 16.f, 32, 3, 14));
    });
    return c;
}

Canvas floorTiles() {
    const int n = 512, tile = 64;
    Canvas c(n, n);
    fillCanvas(c, [&](float x, float y) {
        int tx = int(x) / tile, ty = int(y) / tile;
        float lx = std::fmod(x, float(tile)), ly = std::fmod(y, float(tile));
        float joint = std::min(std::min(lx, tile - lx), std::min(ly, tile - ly));
        Rgb base = (tx + ty) % 2 ? Rgb{0.78f, 0.74f, 0.66f} : Rgb{0.22f, 0.2f, 0.19f};
        float wear = 0.85f + 0.2f * tileFbm(x / 32.f, y / 32.f, 16, 5, 55);
        return mix(Rgb{0.12f, 0.11f, 0.1f}, scale(base, wear), smooth(1.f, 3.f, joint));
    });
    return c;
}

Canvas wall() {
    const int n = 256;  // bricks of 64 x 32
    Canvas c(n, n);
    fillCanvas(c, [&](float x, float y) {
        Masonry m = masonryAt(x, y, 64, 32, 9);
        float grain = tileFbm(x / 16.f, y / 16.f, 16, 4, 19);
        Rgb brick = scale(Rgb{0.6f, 0.26f, 0.17f}, (0.8f + 0.3f * m.tone) * (0.8f + 0.35f * grain));
        return mix(Rgb{0.7f, 0.67f, 0.6f}, brick, smooth(1.5f, 3.5f, m.joint));
    });
    return c;
}

Canvas metal() {
    const int n = 256;
    Canvas c(n, n);
    fillCanvas(c, [&](float x, float y) {
        // Brushed along x: noise stretched 32 times wider than high.
        float brushed = tileFbmXY(x / 128.f, y / 4.f, 2, 64, 5, 31);
        float v = 0.5f + 0.3f * brushed;
        // Rivets at the corners of each 128-pixel panel.
        float px = std::fmod(x, 128.f), py = std::fmod(y, 128.f);
        float d = std::hypot(std::min(px, 128 - px) - 12, std::min(py, 128 - py) - 12);
        float rivet = smooth(6.f, 4.5f, d);
        float lit =
            0.5f +
            0.5f * clamp01(((12 - std::min(px, 128 - px)) - (12 - std::min(py, 128 - py))) / 6.f +
                           0.5f);
        v = v * (1 - rivet) + rivet * (0.35f + 0.5f * lit);
        return Rgb{v, v, v};
    });
    return c;
}

Canvas wood() {
    const int n = 512;
    Canvas c(n, n);
    fillCanvas(c, [&](float x, float y) {
        // Planks along x; the rings are lines of constant warped y.
        float warp = tileFbm(x / 128.f, y / 64.f, 4, 4, 61);
        float rings = 0.5f + 0.5f * std::sin((y / n * 24.f + warp * 3.f) * 2.f * float(M_PI));
        float plank = std::fmod(y, 128.f);
        float seam = smooth(0.f, 2.5f, std::min(plank, 128 - plank));
        Rgb light = {0.72f, 0.5f, 0.3f}, dark = {0.45f, 0.28f, 0.15f};
        Rgb k = mix(dark, light, std::pow(rings, 0.6f));
        return scale(
            k, (0.85f + 0.15f * tileFbmXY(x / 8.f, y / 64.f, 64, 8, 2, 63)) * (0.4f + 0.6f * seam));
    });
    return c;
}

Canvas glass() {
    const int n = 256;
    Canvas c(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Straight (unpremultiplied) colour is what RGBA PNG stores; the canvas keeps
            // premultiplied values, so multiply in the alpha here.
            float streak =
                smooth(0.6f, 0.9f, tileFbmXY((x + y) / 64.f, (x - y) / 256.f, 4, 1, 3, 71));
            float a = 0.35f + 0.4f * streak;
            Rgb k = mix(Rgb{0.55f, 0.75f, 0.85f}, Rgb{0.95f, 0.98f, 1.f}, streak);
            float* p = c.at(x, y);
            p[0] = k.r * a, p[1] = k.g * a, p[2] = k.b * a, p[3] = a;
        }
    return c;
}

Canvas lamp() {
    const int n = 256;
    Canvas c(n, n);
    fillCanvas(c, [&](float x, float y) {
        float r = std::hypot(x - n / 2.f, y - n / 2.f) / (n / 2.f);
        float glow = std::pow(clamp01(1 - r), 1.6f);
        Rgb k = mix(Rgb{0.45f, 0.2f, 0.06f}, Rgb{1.f, 0.93f, 0.7f}, glow);
        // The cage: bars every 32 pixels, dark.
        float bar = std::min(std::fmod(x, 32.f), 32 - std::fmod(x, 32.f));
        return scale(k, 0.35f + 0.65f * smooth(1.f, 3.f, bar));
    });
    return c;
}

}  // namespace

Canvas drawSurface(const std::string& name, int scale, bool& known) {
    known = true;
    if (name == "black") return black();
    if (name == "flaga_usa") return flag();
    if (name == "cloud") return clouds(101, Rgb{0.28f, 0.33f, 0.45f}, Rgb{1.f, 0.98f, 0.95f});
    if (name == "cloud2") return clouds(202, Rgb{0.3f, 0.3f, 0.3f}, Rgb{1.f, 1.f, 1.f});
    if (name == "brudek1") return dust(1);
    if (name == "brudek2") return dust(2);
    if (name == "brudek3") return dust(3);
    if (name == "ramka") return frame(scale);
    if (name == "gwiazda") return starSkin();
    if (name == "stone") return stone();
    if (name == "marble") return marble();
    if (name == "floor") return floorTiles();
    if (name == "wall") return wall();
    if (name == "metal") return metal();
    if (name == "wood") return wood();
    if (name == "glass") return glass();
    if (name == "lamp") return lamp();
    known = false;
    return Canvas();
}
