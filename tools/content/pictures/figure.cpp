// The hero: a martial artist as a bold vector silhouette with banded shading, built from
// distance-field limbs. Pose 1 is a fighting stance (the centre card of the greetings
// phase), pose 2 a flying side kick (the card left of the credits).
//
// The show draws each as two layers: the mask multiplied (white leaves the picture alone,
// the near-black figure blanks it) and then the colour picture added (black adds nothing).
// Both layers come from the same silhouette, outline included, so they line up exactly.
#include <cmath>

#include "drawing.h"

namespace {

struct Part {
    DistanceFn d;
    Rgb colour;
    float thickness;  // pixels from the edge to the "top" of the bulge, for the shading
};

const Rgb skin = {0.88f, 0.63f, 0.45f};
const Rgb gi = {0.94f, 0.92f, 0.87f};
const Rgb hair = {0.16f, 0.11f, 0.09f};
const Rgb band = {0.86f, 0.13f, 0.10f};
const Rgb belt = {0.17f, 0.14f, 0.18f};
const Rgb ink = {0.08f, 0.06f, 0.11f};

struct Builder {
    float s;  // canvas size: poses are written in 0..1 units
    std::vector<Part> parts;

    void capsule(float ax, float ay, float bx, float by, float ra, float rb, Rgb c) {
        float S = s;
        parts.push_back({[=](float x, float y) {
                             return sdCapsule(x, y, ax * S, ay * S, bx * S, by * S, ra * S, rb * S);
                         },
                         c, std::max(ra, rb) * S});
    }
    void box(float cx, float cy, float hw, float hh, float r, Rgb c) {
        float S = s;
        parts.push_back(
            {[=](float x, float y) { return sdBox(x, y, cx * S, cy * S, hw * S, hh * S, r * S); },
             c, std::min(hw, hh) * S});
    }
    void head(float cx, float cy, float r, float tailX, float tailY) {
        float S = s;
        parts.push_back(
            {[=](float x, float y) { return sdCircle(x, y, cx * S, cy * S, r * S); }, skin, r * S});
        // Hair: the top of the head, a little larger than the skull.
        parts.push_back({[=](float x, float y) {
                             return std::max(
                                 sdCircle(x, y, cx * S, cy * S - r * S * 0.08f, r * S * 1.04f),
                                 y - (cy - r * 0.25f) * S);
                         },
                         hair, r * S * 0.5f});
        // Headband round the forehead, its two tails flying behind.
        parts.push_back({[=](float x, float y) {
                             return std::max(sdCircle(x, y, cx * S, cy * S, r * S * 1.07f),
                                             std::fabs(y - (cy - r * 0.42f) * S) - r * S * 0.17f);
                         },
                         band, r * S * 0.3f});
        // A fierce eye and brow on the side the hero faces (right).
        capsule(cx + r * 0.3f, cy - r * 0.12f, cx + r * 0.72f, cy - r * 0.02f, 0.0045f, 0.0035f,
                hair);
        capsule(cx + r * 0.42f, cy + r * 0.1f, cx + r * 0.62f, cy + r * 0.1f, 0.006f, 0.005f, ink);
        float bx = cx - r * 0.85f, by = cy - r * 0.42f;
        capsule(bx, by, tailX, tailY - 0.025f, 0.012f, 0.006f, band);
        capsule(bx, by + 0.005f, tailX + 0.02f, tailY + 0.035f, 0.011f, 0.005f, band);
    }
};

// Banded light from the upper left and front: three flat tones and a highlight, like a
// printed poster, with the band edges softened over a few hundredths to stay anti-aliased.
ColourFn shaded(const Part& p) {
    return [p](float x, float y) {
        float gx = p.d(x + 1, y) - p.d(x - 1, y), gy = p.d(x, y + 1) - p.d(x, y - 1);
        float gl = std::hypot(gx, gy);
        if (gl > 0) gx /= gl, gy /= gl;
        float depth = std::min(std::max(-p.d(x, y) / p.thickness, 0.f), 1.f);
        float nz = std::sqrt(1 - (1 - depth) * (1 - depth));
        float nxy = std::sqrt(std::max(0.f, 1 - nz * nz));
        const float lx = -0.5f, ly = -0.62f, lz = 0.6f;
        float diffuse = gx * nxy * lx + gy * nxy * ly + nz * lz;
        auto step = [](float e, float v) {
            return std::min(std::max((v - e) / 0.06f + 0.5f, 0.f), 1.f);
        };
        float level = 0.48f + 0.2f * step(-0.1f, diffuse) + 0.22f * step(0.35f, diffuse) +
                      0.12f * step(0.85f, diffuse);
        return Rgb{std::min(p.colour.r * level, 1.f), std::min(p.colour.g * level, 1.f),
                   std::min(p.colour.b * level, 1.f)};
    };
}

void stance(Builder& b) {
    // back arm, chambered at the hip
    b.capsule(0.45f, 0.27f, 0.36f, 0.37f, 0.042f, 0.034f, gi);
    b.capsule(0.36f, 0.37f, 0.45f, 0.43f, 0.032f, 0.028f, gi);
    b.box(0.475f, 0.44f, 0.03f, 0.027f, 0.012f, skin);
    // back leg
    b.capsule(0.46f, 0.49f, 0.33f, 0.65f, 0.064f, 0.052f, gi);
    b.capsule(0.33f, 0.65f, 0.27f, 0.84f, 0.052f, 0.042f, gi);
    b.capsule(0.28f, 0.865f, 0.18f, 0.875f, 0.024f, 0.02f, skin);
    // body
    b.capsule(0.515f, 0.17f, 0.51f, 0.23f, 0.026f, 0.026f, skin);
    b.capsule(0.505f, 0.27f, 0.495f, 0.46f, 0.098f, 0.078f, gi);
    {
        float S = b.s;
        b.parts.push_back(
            {[S](float x, float y) {
                 return sdPolygon(
                     x, y, {0.47f * S, 0.215f * S, 0.555f * S, 0.215f * S, 0.515f * S, 0.32f * S});
             },
             skin, 0.02f * S});
    }
    b.box(0.495f, 0.472f, 0.088f, 0.017f, 0.006f, belt);
    b.capsule(0.45f, 0.48f, 0.43f, 0.56f, 0.011f, 0.009f, belt);
    b.capsule(0.465f, 0.48f, 0.47f, 0.55f, 0.01f, 0.008f, belt);
    // front leg
    b.capsule(0.54f, 0.49f, 0.67f, 0.64f, 0.066f, 0.052f, gi);
    b.capsule(0.67f, 0.64f, 0.74f, 0.84f, 0.052f, 0.042f, gi);
    b.capsule(0.73f, 0.865f, 0.84f, 0.872f, 0.024f, 0.02f, skin);
    // punching arm
    b.capsule(0.56f, 0.265f, 0.71f, 0.27f, 0.044f, 0.036f, gi);
    b.capsule(0.71f, 0.27f, 0.82f, 0.26f, 0.036f, 0.03f, gi);
    b.capsule(0.82f, 0.26f, 0.85f, 0.257f, 0.026f, 0.026f, skin);
    b.box(0.885f, 0.255f, 0.036f, 0.032f, 0.016f, skin);
    b.head(0.52f, 0.125f, 0.06f, 0.36f, 0.15f);
}

void flyingKick(Builder& b) {
    // back arm, flung behind
    b.capsule(0.31f, 0.31f, 0.20f, 0.36f, 0.038f, 0.032f, gi);
    b.capsule(0.20f, 0.36f, 0.11f, 0.39f, 0.031f, 0.027f, gi);
    b.box(0.085f, 0.395f, 0.03f, 0.028f, 0.013f, skin);
    // tucked leg
    b.capsule(0.43f, 0.50f, 0.51f, 0.66f, 0.062f, 0.05f, gi);
    b.capsule(0.51f, 0.66f, 0.34f, 0.72f, 0.05f, 0.04f, gi);
    b.capsule(0.315f, 0.735f, 0.245f, 0.765f, 0.023f, 0.019f, skin);
    // body, leaning back from the kick
    b.capsule(0.30f, 0.24f, 0.325f, 0.29f, 0.025f, 0.025f, skin);
    b.capsule(0.335f, 0.31f, 0.445f, 0.465f, 0.09f, 0.072f, gi);
    b.capsule(0.39f, 0.507f, 0.50f, 0.425f, 0.017f, 0.017f, belt);
    // kicking leg, heel first
    b.capsule(0.47f, 0.47f, 0.66f, 0.44f, 0.064f, 0.05f, gi);
    b.capsule(0.66f, 0.44f, 0.84f, 0.415f, 0.05f, 0.04f, gi);
    b.capsule(0.875f, 0.43f, 0.865f, 0.355f, 0.024f, 0.019f, skin);
    // front arm, guarding the chin
    b.capsule(0.37f, 0.31f, 0.47f, 0.36f, 0.038f, 0.032f, gi);
    b.capsule(0.47f, 0.36f, 0.515f, 0.28f, 0.031f, 0.027f, gi);
    b.box(0.53f, 0.255f, 0.03f, 0.03f, 0.013f, skin);
    b.head(0.28f, 0.195f, 0.056f, 0.10f, 0.16f);
}

}  // namespace

Canvas drawHero(int pose, int size, bool mask) {
    Builder b{float(size), {}};
    if (pose == 1) {
        stance(b);
        // The letterbox cuts this card 11% above its bottom edge: lift the figure so
        // that its feet stay on screen.
        for (Part& p : b.parts)
            p.d = [d = p.d, lift = size * 0.025f](float x, float y) { return d(x, y + lift); };
    } else {
        flyingKick(b);
    }
    const float outline = size * 0.008f;
    auto silhouette = [&b, outline](float x, float y) {
        float d = 1e30f;
        for (const Part& p : b.parts) d = std::min(d, p.d(x, y));
        return d - outline;
    };
    Mask figure = shapeMask(size, size, silhouette);
    Canvas c(size, size);
    if (mask) {
        // White leaves the picture under the card alone; the figure is as dark as can be
        // without touching the key black.
        fillCanvas(c, Rgb{1, 1, 1});
        paintMask(c, figure, Rgb{1 / 255.f, 1 / 255.f, 1 / 255.f});
        return c;
    }
    if (pose == 2) {
        // Speed lines behind the kick, faint: the card is added to the picture. Their
        // widths are pixels of the 512-pixel picture.
        const float k = size / 512.f;
        for (int i = 0; i < 7; ++i) {
            float y = (0.36f + 0.05f * i) * size, x1 = (0.12f + 0.03f * (i % 3)) * size;
            float x0 = x1 - (0.12f + 0.02f * (i % 2)) * size;
            Mask line = shapeMask(size, size, [=](float x, float yy) {
                return sdCapsule(x, yy, x0, y, x1, y, 1.2f * k, 1.8f * k);
            });
            paintMask(c, line, Rgb{0.62f, 0.76f, 1.f}, 0.55f);
        }
    }
    paintMask(c, figure, ink);
    for (const Part& p : b.parts) paintMask(c, shapeMask(size, size, p.d), shaded(p));
    return c;
}
