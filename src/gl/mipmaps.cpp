// mipmaps.cpp - GLU's mipmap levels for RGBA bytes: the same rounding, so that pictures
// drawn through the GLES 3 layer match the driver's own GLU texel for texel.
#include "gl/mipmaps.h"

#include <cstddef>

// GLU's nearestPower: halve until 1 or 3 is left; 3 means the top two bits were set, which
// rounds up.
static int nearestPower(int value) {
    int power = 1;
    for (;;) {
        if (value == 1) return power;
        if (value == 3) return power * 4;
        value >>= 1;
        power *= 2;
    }
}

// Area-weighted box scaling, the filter GLU's gluScaleImage uses for both directions.
static MipLevel scaled(const unsigned char* rgba, int width, int height, int toWidth, int toHeight) {
    MipLevel out;
    out.width = toWidth;
    out.height = toHeight;
    out.rgba.resize((size_t)toWidth * toHeight * 4);
    const double sx = (double)width / toWidth, sy = (double)height / toHeight;
    for (int y = 0; y < toHeight; y++) {
        const double y0 = y * sy, y1 = y0 + sy;
        for (int x = 0; x < toWidth; x++) {
            const double x0 = x * sx, x1 = x0 + sx;
            double sum[4] = {0, 0, 0, 0}, area = 0;
            for (int iy = (int)y0; iy < height && iy < y1; iy++) {
                double wy = (iy + 1 < y1 ? iy + 1 : y1) - (iy > y0 ? iy : y0);
                for (int ix = (int)x0; ix < width && ix < x1; ix++) {
                    double w = wy * ((ix + 1 < x1 ? ix + 1 : x1) - (ix > x0 ? ix : x0));
                    const unsigned char* p = rgba + ((size_t)iy * width + ix) * 4;
                    for (int c = 0; c < 4; c++) sum[c] += w * p[c];
                    area += w;
                }
            }
            unsigned char* q = &out.rgba[((size_t)y * toWidth + x) * 4];
            for (int c = 0; c < 4; c++) q[c] = (unsigned char)(sum[c] / area + 0.5);
        }
    }
    return out;
}

// GLU's halveImage_ubyte: a 2x2 box rounded to nearest; along a side of 1 (its
// halve1Dimage_ubyte) two texels averaged and rounded down.
static MipLevel halved(const MipLevel& from) {
    MipLevel out;
    out.width = from.width > 1 ? from.width / 2 : 1;
    out.height = from.height > 1 ? from.height / 2 : 1;
    out.rgba.resize((size_t)out.width * out.height * 4);
    const size_t row = (size_t)from.width * 4;
    for (int y = 0; y < out.height; y++) {
        for (int x = 0; x < out.width; x++) {
            unsigned char* q = &out.rgba[((size_t)y * out.width + x) * 4];
            if (from.width > 1 && from.height > 1) {
                const unsigned char* p = &from.rgba[(size_t)(2 * y) * row + (size_t)(2 * x) * 4];
                for (int c = 0; c < 4; c++)
                    q[c] = (unsigned char)((p[c] + p[c + 4] + p[row + c] + p[row + c + 4] + 2) / 4);
            } else {
                // One row or one column: the two texels are neighbours along it.
                size_t step = from.width > 1 ? 4 : row;
                size_t at = from.width > 1 ? (size_t)(2 * x) * 4 : (size_t)(2 * y) * row;
                const unsigned char* p = &from.rgba[at];
                for (int c = 0; c < 4; c++) q[c] = (unsigned char)((p[c] + p[step + c]) / 2);
            }
        }
    }
    return out;
}

std::vector<MipLevel> buildMipmaps(const unsigned char* rgba, int width, int height, int maxSide) {
    std::vector<MipLevel> levels;
    if (!rgba || width < 1 || height < 1 || maxSide < 1) return levels;
    int w = nearestPower(width), h = nearestPower(height);
    while (w > maxSide || h > maxSide) {
        // GLU halves both sides until the proxy texture fits.
        if (w > 1) w /= 2;
        if (h > 1) h /= 2;
        if (w == 1 && h == 1) break;
    }
    if (w == width && h == height) {
        MipLevel base;
        base.width = w;
        base.height = h;
        base.rgba.assign(rgba, rgba + (size_t)w * h * 4);
        levels.push_back(std::move(base));
    } else {
        levels.push_back(scaled(rgba, width, height, w, h));
    }
    while (levels.back().width > 1 || levels.back().height > 1) levels.push_back(halved(levels.back()));
    return levels;
}
