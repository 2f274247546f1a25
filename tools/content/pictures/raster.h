// raster.h - the drawing surface of the picture generator: float canvases, coverage masks,
// anti-aliased shapes from signed distances, tileable noise, blur and dilation.
//
// Coordinates are pixels, x to the right and y downwards, pixel centres at +0.5. Colours are
// linear 0..1 floats; a Canvas holds premultiplied RGBA, so "over" is one multiply-add and
// a keyed picture is simply the canvas over black.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct Rgb {
    float r, g, b;
};
Rgb mix(Rgb a, Rgb b, float t);
Rgb hexColour(uint32_t rrggbb);

// One float per pixel, 0..1: how much of the pixel a shape covers.
struct Mask {
    int width = 0, height = 0;
    std::vector<float> v;
    Mask() = default;
    Mask(int w, int h) : width(w), height(h), v(size_t(w) * h, 0.f) {}
    float& at(int x, int y) { return v[size_t(y) * width + x]; }
    float at(int x, int y) const { return v[size_t(y) * width + x]; }
};

struct Canvas {
    int width = 0, height = 0;
    std::vector<float> px;  // premultiplied R, G, B, A per pixel, top row first
    Canvas() = default;
    Canvas(int w, int h) : width(w), height(h), px(size_t(w) * h * 4, 0.f) {}
    float* at(int x, int y) { return &px[(size_t(y) * width + x) * 4]; }
    const float* at(int x, int y) const { return &px[(size_t(y) * width + x) * 4]; }
};

// Signed distance in pixels at a pixel centre: negative inside the shape.
using DistanceFn = std::function<float(float x, float y)>;
using ColourFn = std::function<Rgb(float x, float y)>;

void fillCanvas(Canvas& c, Rgb colour);
void fillCanvas(Canvas& c, const ColourFn& colour);  // opaque, per pixel
// Lays colour over the canvas where the mask covers, scaled by opacity.
void paintMask(Canvas& c, const Mask& m, const ColourFn& colour, float opacity = 1.f);
void paintMask(Canvas& c, const Mask& m, Rgb colour, float opacity = 1.f);
// Multiplies the canvas colour by `colour` where the mask covers (shading, vignettes).
void multiplyMask(Canvas& c, const Mask& m, const ColourFn& colour);

// Anti-aliased coverage of a distance field, one pixel wide edge, softened by `soft` pixels.
Mask shapeMask(int w, int h, const DistanceFn& d, float soft = 0.f);

inline float clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

// Distance primitives (pixels).
float sdCircle(float x, float y, float cx, float cy, float r);
float sdBox(float x, float y, float cx, float cy, float hw, float hh, float radius = 0.f);
float sdCapsule(float x, float y, float ax, float ay, float bx, float by, float ra, float rb);
float sdEllipse(float x, float y, float cx, float cy, float rx, float ry);  // approximate
float sdPolygon(float x, float y, const std::vector<float>& xy);            // x0,y0,x1,y1,...
std::vector<float> starPolygon(float cx, float cy, float outer, float inner, int points,
                               float rotation);
float smoothUnion(float a, float b, float k);

// Mask operations.
Mask boxBlur(const Mask& m, int radius, int passes = 3);
Mask dilate(const Mask& m, int radius);  // round structuring element
Mask maskMax(const Mask& a, const Mask& b);
Mask maskMinus(const Mask& a, const Mask& b);  // a without b

// Value noise on a lattice that repeats every `period` cells, fractal sum of octaves
// (each octave doubles the period, so tiles stay seamless). Result about 0..1.
float tileNoise(float x, float y, int period, uint32_t seed);
float tileFbm(float x, float y, int period, int octaves, uint32_t seed, float gain = 0.5f);
// The same with different periods across and down, for stretched patterns.
float tileNoiseXY(float x, float y, int periodX, int periodY, uint32_t seed);
float tileFbmXY(float x, float y, int periodX, int periodY, int octaves, uint32_t seed,
                float gain = 0.5f);
// Deterministic hash to 0..1 for scattering things.
float hash01(uint32_t a, uint32_t b = 0, uint32_t c = 0);
