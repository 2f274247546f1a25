/*
 * Turns lines of UTF-8 text into a coverage mask with FreeType. setText lays the block out at a
 * trial scale, measures its ink, shrinks and repeats until it fits, then draws the last layout and
 * records line origins and pens. followText takes that record and redraws the lines at another
 * size in the same arrangement, so setText has to run first. Both go through renderLine, which
 * gets its face from a cache shared by the whole program and sets that face's size on each call.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

// One FreeType library and one face per font file for the life of the program.
static struct {
    FT_Library library = nullptr;
    std::string folder = KV_DEJAVU_DIR;
    std::map<std::string, FT_Face> faces;
} text;

// Faces already in the cache stay as they are, since they are keyed by file name alone; a new
// folder affects only fonts opened later.
void setFontFolder(const std::string& folder) { text.folder = folder; }

static FT_Face faceFor(const std::string& font, std::string& error) {
    if (!text.library && FT_Init_FreeType(&text.library) != 0) {
        error = "cannot start FreeType";
        return nullptr;
    }
    auto found = text.faces.find(font);
    if (found != text.faces.end()) return found->second;
    FT_Face face = nullptr;
    std::string path = text.folder + "/" + font;
    if (FT_New_Face(text.library, path.c_str(), 0, &face) != 0) {
        error = "cannot read font " + path;
        return nullptr;
    }
    // Stored only after a successful open, so a font that failed is tried again on the next call.
    text.faces[font] = face;
    return face;
}

static std::vector<uint32_t> decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // The lead byte keeps 5, 4 or 3 payload bits for 1, 2 or 3 continuation bytes. For C5 82:
        // C5 & 1F = 5, then (5 << 6) | 2 = 0x142.
        uint32_t cp = extra == 0 ? c : c & (0x3Fu >> extra);
        ++i;
        // The size check ends a sequence cut off by the end of the string, which then yields the
        // bits read so far.
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3Fu);
        out.push_back(cp);
    }
    return out;
}

struct Glyph {
    int x, y;  // top-left of its bitmap relative to the pen origin of the line
    int w, h;
    std::vector<unsigned char> coverage;
};

struct SetLine {
    std::vector<Glyph> glyphs;
    // Blank characters get an entry too, though they add no glyph, so the index here is that of
    // the decoded character.
    std::vector<float> pens;                         // the pen before each character
    int inkX0 = 0, inkX1 = 0, inkY0 = 0, inkY1 = 0;  // relative to the baseline origin
    bool empty = true;
};

// `pens`, when given, places each character there instead of after the one before.
static bool renderLine(const TextLine& line, float scale, SetLine& out, std::string& error,
                       const std::vector<float>* pens = nullptr) {
    FT_Face face = faceFor(line.font, error);
    if (!face) return false;
    float size = line.size * scale;
    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: 20.5 pixels become
    // 1312. The face is shared between lines, so its size must be set again here.
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72);
    out = SetLine();
    float pen = 0;
    FT_UInt previous = 0;
    for (uint32_t cp : decodeUtf8(line.text)) {
        FT_UInt index = FT_Get_Char_Index(face, cp);
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &kern);
            pen += float(kern.x) / 64.f;
        }
        // The count of pens stored so far is the index of this character. A given pen replaces the
        // kerned and advanced position entirely; characters beyond the list go on from the pen
        // before.
        if (pens && out.pens.size() < pens->size()) pen = (*pens)[out.pens.size()];
        out.pens.push_back(pen);
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER) != 0) {
            error = "cannot render a glyph of \"" + line.text + "\"";
            return false;
        }
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        if (bm.width > 0 && bm.rows > 0) {
            Glyph g;
            // Only the bitmap position is rounded; the pen keeps its fraction, so rounding errors
            // don't add up along the line.
            g.x = int(std::lround(pen)) + slot->bitmap_left;
            // FreeType measures bitmap_top upwards from the baseline while y runs down here, so
            // ink above the baseline is negative.
            g.y = -slot->bitmap_top;
            g.w = int(bm.width);
            g.h = int(bm.rows);
            // The next FT_Load_Glyph reuses the slot, so the pixels are copied out, row by row
            // because pitch may differ from the width.
            g.coverage.resize(size_t(g.w) * g.h);
            for (int r = 0; r < g.h; ++r)
                std::copy_n(bm.buffer + ptrdiff_t(r) * bm.pitch, g.w,
                            g.coverage.begin() + ptrdiff_t(r) * g.w);
            if (out.empty) {
                out.inkX0 = g.x, out.inkX1 = g.x + g.w, out.inkY0 = g.y, out.inkY1 = g.y + g.h;
                out.empty = false;
            } else {
                out.inkX0 = std::min(out.inkX0, g.x);
                out.inkX1 = std::max(out.inkX1, g.x + g.w);
                out.inkY0 = std::min(out.inkY0, g.y);
                out.inkY1 = std::max(out.inkY1, g.y + g.h);
            }
            out.glyphs.push_back(std::move(g));
        }
        pen += float(slot->advance.x) / 64.f + line.tracking * size;
        previous = index;
    }
    return true;
}

// The line's glyphs into `mask` with the line's origin at (ox, oy), the lightest cover kept
// where glyphs overlap.
static void drawLine(const SetLine& s, int ox, int oy, Mask& mask) {
    for (const Glyph& g : s.glyphs)
        for (int r = 0; r < g.h; ++r)
            for (int c = 0; c < g.w; ++c) {
                int x = ox + g.x + c, y = oy + g.y + r;
                if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) continue;
                float v = g.coverage[size_t(r) * g.w + c] / 255.f;
                float& m = mask.at(x, y);
                // Taking the maximum instead of adding keeps overlapping edges from exceeding full
                // cover.
                m = std::max(m, v);
            }
}

bool setText(int canvasW, int canvasH, const std::vector<TextLine>& lines, const TextBox& box,
             Align align, float leading, TextResult& out, std::string& error) {
    float boxW = box.x1 - box.x0, boxH = box.y1 - box.y0;
    float scale = 1;
    std::vector<SetLine> set(lines.size());
    std::vector<float> baseline(lines.size());
    float inkTop = 0, inkBottom = 0, inkW = 0;
    // Shrink until the block fits; rounding of glyph positions makes the measured size a
    // little different at each scale, hence a loop rather than one division.
    for (int attempt = 0; attempt < 40; ++attempt) {
        float y = 0;
        inkTop = 1e9f, inkBottom = -1e9f, inkW = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!renderLine(lines[i], scale, set[i], error)) return false;
            // Spacing uses the mean of the two neighbouring sizes: with leading 1.2, sizes 40 and
            // 20 put the baselines 36 pixels apart at scale 1.
            if (i > 0) y += leading * 0.5f * (lines[i - 1].size + lines[i].size) * scale;
            baseline[i] = y;
            if (set[i].empty) continue;
            inkTop = std::min(inkTop, y + float(set[i].inkY0));
            inkBottom = std::max(inkBottom, y + float(set[i].inkY1));
            inkW = std::max(inkW, float(set[i].inkX1 - set[i].inkX0));
        }
        // With no ink in any line the starting extremes are still in place; zero makes the block's
        // height nothing.
        if (inkBottom < inkTop) inkTop = inkBottom = 0;
        float fit = std::min(boxW / std::max(inkW, 1.f), boxH / std::max(inkBottom - inkTop, 1.f));
        if (fit >= 1.f) break;
        // Each retry shrinks by at least 1%, so a near miss can't stall on rounding. Ink 400 wide
        // in a box of 300 gives 0.75; if it then measures 301, the factor is 0.99 and not 0.997.
        scale *= std::min(fit, 0.99f);
    }
    out.mask = Mask(canvasW, canvasH);
    out.scale = scale;
    // The y of the first baseline. In a box from 0 to 100 with ink from -30 to 10, this is 30 + 30
    // = 60, and the ink fills 30 to 70.
    float top = box.y0 + (boxH - (inkBottom - inkTop)) * 0.5f - inkTop;
    out.inkX0 = 1e9f, out.inkX1 = -1e9f;
    out.lineX.assign(lines.size(), 0);
    out.lineY.assign(lines.size(), 0);
    out.pens.assign(lines.size(), {});
    for (size_t i = 0; i < lines.size(); ++i) {
        const SetLine& s = set[i];
        out.pens[i] = s.pens;
        if (s.empty) continue;
        float w = float(s.inkX1 - s.inkX0);
        float left = align == Align::left    ? box.x0
                     : align == Align::right ? box.x1 - w
                                             : box.x0 + (boxW - w) * 0.5f;
        // Subtracting inkX0 aligns the visible ink, not the pen origin, with the chosen edge.
        int ox = int(std::floor(left)) - s.inkX0;
        int oy = int(std::floor(top + baseline[i]));
        out.lineX[i] = ox, out.lineY[i] = oy;
        out.inkX0 = std::min(out.inkX0, float(ox + s.inkX0));
        out.inkX1 = std::max(out.inkX1, float(ox + s.inkX1));
        drawLine(s, ox, oy, out.mask);
    }
    out.inkY0 = std::floor(top + inkTop);
    out.inkY1 = out.inkY0 + (inkBottom - inkTop);
    return true;
}

// The sizes in `lines` must already be `k` times larger, because `k` itself scales only positions.
// `out` must not be the same object as `first`, which is still read after `out` is reset. The
// result carries no pens or line origins, so it can't serve as `first` in turn.
bool followText(int canvasW, int canvasH, const std::vector<TextLine>& lines,
                const TextResult& first, float k, TextResult& out, std::string& error) {
    if (first.pens.size() != lines.size()) {
        error = "the text to follow has other lines";
        return false;
    }
    out = TextResult();
    out.mask = Mask(canvasW, canvasH);
    out.scale = first.scale;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<float> pens = first.pens[i];
        for (float& pen : pens) pen *= k;
        SetLine s;
        // Reusing the fitted scale keeps the shrink setText settled on; no new fitting takes
        // place.
        if (!renderLine(lines[i], first.scale, s, error, &pens)) return false;
        if (!s.empty)
            drawLine(s, int(std::lround(first.lineX[i] * k)), int(std::lround(first.lineY[i] * k)),
                     out.mask);
    }
    // The ink bounds are scaled from the first setting, not measured again from the new glyphs.
    out.inkX0 = first.inkX0 * k, out.inkX1 = first.inkX1 * k;
    out.inkY0 = first.inkY0 * k, out.inkY1 = first.inkY1 * k;
    return true;
}
