/*
 * Draws shapes and textures in floating point, with coverage masks between geometry and colour.
 * Distance functions return roughly how many pixels a point lies from an edge, negative inside;
 * shapeMask turns that into coverage, the mask operations blur, grow or combine it, and the paint
 * functions lay colour through it onto a Canvas. Canvas colour is premultiplied by alpha, and
 * shapes and colours are sampled at pixel centres, hence the + 0.5f. The noise functions are built
 * on an integer hash and repeat after a whole period, so textures made from them tile. No state is
 * kept between calls.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>

Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb hexColour(uint32_t v) {
    return {float((v >> 16) & 255) / 255.f, float((v >> 8) & 255) / 255.f, float(v & 255) / 255.f};
}

// ---- canvas -----------------------------------------------------------------------------

void fillCanvas(Canvas& c, Rgb colour) {
    // Wrapped as a ColourFn so that the overload below does the work.
    fillCanvas(c, [colour](float, float) { return colour; });
}

void fillCanvas(Canvas& c, const ColourFn& colour) {
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            Rgb k = colour(x + 0.5f, y + 0.5f);
            float* p = c.at(x, y);
            p[0] = k.r, p[1] = k.g, p[2] = k.b, p[3] = 1.f;
        }
}

void paintMask(Canvas& c, const Mask& m, const ColourFn& colour, float opacity) {
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // Mask and canvas share coordinates, without offset or scaling.
            float a = m.at(x, y) * opacity;
            if (a <= 0.f) continue;
            Rgb k = colour(x + 0.5f, y + 0.5f);
            float* p = c.at(x, y);
            // "Over" blending for premultiplied colour: red at a = 0.5 on opaque white gives (1,
            // 0.5, 0.5), alpha 1. Alpha follows the same formula, so painting on an empty canvas
            // leaves colour already scaled by a.
            p[0] = k.r * a + p[0] * (1 - a);
            p[1] = k.g * a + p[1] * (1 - a);
            p[2] = k.b * a + p[2] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
}

void paintMask(Canvas& c, const Mask& m, Rgb colour, float opacity) {
    paintMask(
        c, m, [colour](float, float) { return colour; }, opacity);
}

// Tints what is already painted. Alpha stays as it was, so empty pixels stay empty.
void multiplyMask(Canvas& c, const Mask& m, const ColourFn& colour) {
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float a = m.at(x, y);
            if (a <= 0.f) continue;
            Rgb k = colour(x + 0.5f, y + 0.5f);
            float* p = c.at(x, y);
            // The factor runs from 1 at no coverage to the colour at full coverage: a = 0.5 with
            // k.r = 0.6 gives 0.8.
            p[0] *= 1 - a + a * k.r;
            p[1] *= 1 - a + a * k.g;
            p[2] *= 1 - a + a * k.b;
        }
}

// Coverage is 0.5 on the edge and falls linearly over 1 + soft pixels centred on it. With soft =
// 0, d = -0.5 gives 1, d = 0.25 gives 0.25 and d = 0.5 gives 0; soft = 3 spreads the ramp from -2
// to 2.
Mask shapeMask(int w, int h, const DistanceFn& d, float soft) {
    Mask m(w, h);
    float width = 1.f + soft;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at(x, y) = clamp01(0.5f - d(x + 0.5f, y + 0.5f) / width);
    return m;
}

// ---- distances --------------------------------------------------------------------------

float sdCircle(float x, float y, float cx, float cy, float r) {
    return std::hypot(x - cx, y - cy) - r;
}

// hw and hh are half sizes that include the rounding. With hw = hh = 10 and radius 2, a point 12
// right of the centre has qx = 4 and qy = -8, so the result is 4 + 0 - 2 = 2.
float sdBox(float x, float y, float cx, float cy, float hw, float hh, float radius) {
    float qx = std::fabs(x - cx) - hw + radius, qy = std::fabs(y - cy) - hh + radius;
    float outside = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f));
    return outside + std::min(std::max(qx, qy), 0.f) - radius;
}

float sdCapsule(float x, float y, float ax, float ay, float bx, float by, float ra, float rb) {
    float px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
    float len2 = vx * vx + vy * vy;
    // t is the nearest place on the segment, from 0 at a to 1 at b, and also picks the radius
    // between ra and rb. When both ends coincide, t = 0 avoids a division by zero and leaves a
    // circle of radius ra.
    float t = len2 > 0 ? clamp01((px * vx + py * vy) / len2) : 0.f;
    return std::hypot(px - vx * t, py - vy * t) - (ra + (rb - ra) * t);
}

float sdEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    // Scaled circle distance, corrected by the gradient length: good near the edge,
    // which is all that coverage needs.
    float dx = (x - cx) / rx, dy = (y - cy) / ry;
    float k0 = std::hypot(dx, dy);
    float k1 = std::hypot(dx / rx, dy / ry);
    // At the exact centre the gradient vanishes and the division would fail; the nearest edge lies
    // at the smaller radius.
    if (k1 == 0.f) return -std::min(rx, ry);
    return k0 * (k0 - 1.f) / k1;
}

// Takes corners as x, y pairs and closes the outline from last to first. Neighbouring corners must
// differ, since an edge's squared length is a divisor. An empty list gives 1e15, far outside.
float sdPolygon(float x, float y, const std::vector<float>& xy) {
    size_t n = xy.size() / 2;
    float d = 1e30f, s = 1.f;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
        float ex = xj - xi, ey = yj - yi, wx = x - xi, wy = y - yi;
        float t = clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
        float bx = wx - ex * t, by = wy - ey * t;
        // d stays squared until the end, so one square root serves all edges.
        d = std::min(d, bx * bx + by * by);
        // Even-odd test: each edge crossed by a horizontal ray from the point flips the sign. One
        // end counts with >= and the other with <, so a corner shared by two edges is not counted
        // twice.
        bool c1 = y >= yi, c2 = y<yj, c3 = ex * wy> ey * wx;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

std::vector<float> starPolygon(float cx, float cy, float outer, float inner, int points,
                               float rotation) {
    std::vector<float> xy;
    for (int i = 0; i < points * 2; ++i) {
        float r = (i % 2) ? inner : outer;
        // Outer and inner corners alternate: 5 points give 10 corners, 36 degrees apart. With
        // rotation 0 the first is at (cx, cy - outer), straight up, as y grows downwards.
        float a = rotation + float(M_PI) * i / points;
        xy.push_back(cx + r * std::sin(a));
        xy.push_back(cy - r * std::cos(a));
    }
    return xy;
}

// Equals min(a, b) once the two differ by k or more; nearer than that, the joint is filled in by
// up to k / 4. With a = b = 1 and k = 4 the result is 0. k must not be 0.
float smoothUnion(float a, float b, float k) {
    float h = clamp01(0.5f + 0.5f * (b - a) / k);
    return b + (a - b) * h - k * h * (1 - h);
}

// ---- mask operations --------------------------------------------------------------------

static void blurLine(const float* in, float* out, int n, size_t stride, int r) {
    // Running box sum with clamped edges.
    float sum = 0;
    // Sums the window around sample 0; positions before the start repeat the first sample.
    for (int i = -r; i <= r; ++i) sum += in[size_t(std::clamp(i, 0, n - 1)) * stride];
    float inv = 1.f / float(2 * r + 1);
    for (int i = 0; i < n; ++i) {
        out[size_t(i) * stride] = sum * inv;
        // Moves the window on by one: sample i + r + 1 enters and i - r leaves. The leaving sample
        // is read after its output was written, so `in` and `out` must be different buffers.
        sum += in[size_t(std::min(i + r + 1, n - 1)) * stride];
        sum -= in[size_t(std::max(i - r, 0)) * stride];
    }
}

// Blurs rows from a into b, then columns from b back into a, so a holds the result after each
// pass. Repeated passes approach a Gaussian; 0 passes return a copy.
Mask boxBlur(const Mask& m, int radius, int passes) {
    Mask a = m, b(m.width, m.height);
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < m.height; ++y)
            blurLine(&a.v[size_t(y) * m.width], &b.v[size_t(y) * m.width], m.width, 1, radius);
        for (int x = 0; x < m.width; ++x)
            blurLine(&b.v[x], &a.v[x], m.height, size_t(m.width), radius);
    }
    return a;
}

Mask dilate(const Mask& m, int radius) {
    std::vector<int> span(size_t(2 * radius + 1));  // half-width of the disc per row
    // For radius 2 the half-widths are 0, 2, 2, 2, 0 from top to bottom.
    for (int dy = -radius; dy <= radius; ++dy)
        span[size_t(dy + radius)] = int(std::sqrt(float(radius * radius - dy * dy)) + 0.5f);
    // Horizontal running maxima for each half-width would be faster; pictures are small.
    Mask out(m.width, m.height);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            float best = 0;
            // Stops as soon as full coverage is found, as nothing can exceed it.
            for (int dy = -radius; dy <= radius && best < 1.f; ++dy) {
                int yy = y + dy;
                if (yy < 0 || yy >= m.height) continue;
                int s = span[size_t(dy + radius)];
                const float* row = &m.v[size_t(yy) * m.width];
                for (int xx = std::max(0, x - s); xx <= std::min(m.width - 1, x + s); ++xx)
                    best = std::max(best, row[xx]);
            }
            out.at(x, y) = best;
        }
    return out;
}

// Union of two masks, which must have the same size. Taking the larger value keeps overlapping
// soft edges from adding up.
Mask maskMax(const Mask& a, const Mask& b) {
    Mask out = a;
    for (size_t i = 0; i < out.v.size(); ++i) out.v[i] = std::max(a.v[i], b.v[i]);
    return out;
}

Mask maskMinus(const Mask& a, const Mask& b) {
    Mask out = a;
    // Scales by what b leaves uncovered instead of subtracting, so coverage cannot go below 0: 0.5
    // minus 0.5 gives 0.25.
    for (size_t i = 0; i < out.v.size(); ++i) out.v[i] = a.v[i] * (1.f - b.v[i]);
    return out;
}

// ---- noise ------------------------------------------------------------------------------

static uint32_t hash3(uint32_t a, uint32_t b, uint32_t c) {
    // Unsigned arithmetic wraps by definition, so the result is the same on every machine.
    // Changing a constant changes every texture drawn from this noise.
    uint32_t h =
        a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float hash01(uint32_t a, uint32_t b, uint32_t c) {
    // Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and never
    // rounds up to 1.
    return float(hash3(a, b, c) >> 8) / float(1u << 24);
}

float tileNoiseXY(float x, float y, int periodX, int periodY, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    // Smoothstep: the slope is 0 at each lattice line, which hides the grid that linear blending
    // would show.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto lattice = [&](int i, int j) {
        // The second modulo brings negative cells into range: i = -1 with period 4 gives -1, then
        // 3. Cell `periodX` wraps to cell 0, which makes opposite edges meet. Periods must be
        // positive.
        uint32_t u = uint32_t(((i % periodX) + periodX) % periodX);
        uint32_t v = uint32_t(((j % periodY) + periodY) % periodY);
        return hash01(u, v, seed);
    };
    float a = lattice(ix, iy), b = lattice(ix + 1, iy);
    float c = lattice(ix, iy + 1), d = lattice(ix + 1, iy + 1);
    float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float tileNoise(float x, float y, int period, uint32_t seed) {
    return tileNoiseXY(x, y, period, period, seed);
}

float tileFbmXY(float x, float y, int periodX, int periodY, int octaves, uint32_t seed,
                float gain) {
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // Each octave has its own seed, so the layers do not repeat one pattern at different
        // sizes.
        sum += amp * tileNoiseXY(x, y, periodX, periodY, seed + uint32_t(o) * 101u);
        norm += amp;
        amp *= gain;
        // Doubling the periods along with the coordinates lets finer octaves still repeat over the
        // original tile.
        x *= 2, y *= 2, periodX *= 2, periodY *= 2;
    }
    // Dividing by the summed weights keeps the range at 0 to 1: three octaves with gain 0.5 give
    // 1.75. At least one octave is needed, or this is 0 / 0.
    return sum / norm;
}

float tileFbm(float x, float y, int period, int octaves, uint32_t seed, float gain) {
    return tileFbmXY(x, y, period, period, octaves, seed, gain);
}
