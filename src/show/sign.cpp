// sign.cpp - the sign's font and its drawing: white glyphs on a black plate, so that it
// reads over any picture without blending.
#include "show/sign.h"

#include <algorithm>

#include "gl/gl.h"

namespace {

struct Glyph {
    char c;
    uint8_t rows[7];
};

// Digits, the time's punctuation and the letters of the signs' words.
const Glyph font[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'#', {0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B}},  // pause: two bars
    {'>', {0x10, 0x18, 0x1C, 0x1E, 0x1C, 0x18, 0x10}},  // play: a triangle
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
};

const int glyphWidth = 5, glyphHeight = 7, glyphAdvance = 6;
const int platePixels = 2;  // the black around the text, in glyph pixels

// One rectangle in output pixels, bottom-up, as a quad in clip space.
void pixelRect(const PictureLayout& l, int x0, int y0, int x1, int y1) {
    const float sx = 2.0f / (float)l.outputWidth, sy = 2.0f / (float)l.outputHeight;
    glVertex2f(x0 * sx - 1.0f, y0 * sy - 1.0f);
    glVertex2f(x1 * sx - 1.0f, y0 * sy - 1.0f);
    glVertex2f(x1 * sx - 1.0f, y1 * sy - 1.0f);
    glVertex2f(x0 * sx - 1.0f, y1 * sy - 1.0f);
}

}  // namespace

void showSign(Sign* sign, const std::string& text, uint64_t nowUs) {
    sign->text = text;
    sign->shownAtUs = nowUs;
}

bool signShowing(const Sign& sign, uint64_t nowUs) {
    return !sign.text.empty() && nowUs >= sign.shownAtUs && nowUs - sign.shownAtUs < signLifetimeUs;
}

const uint8_t* signGlyph(char c) {
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    for (const Glyph& g : font)
        if (g.c == c) return g.rows;
    return nullptr;
}

int signPixelSize(const PictureLayout& layout) {
    return std::max(1, (layout.bandTo - layout.bandFrom) / (20 * glyphHeight));
}

void drawSign(const Sign& sign, const PictureLayout& l, uint64_t nowUs) {
    if (!signShowing(sign, nowUs) || l.outputWidth <= 0 || l.outputHeight <= 0) return;
    const int px = signPixelSize(l);
    const int margin = 3 * px;
    const int left = std::max(0, l.x) + margin, top = l.bandTo - margin;
    const int textWidth = ((int)sign.text.size() * glyphAdvance - 1) * px;
    const int plate = platePixels * px;

    // In scene 4 the glow program is still in use after the frame (see drawLetterbox).
    GLhandleARB program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    if (program) glUseProgramObjectARB(0);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, l.outputWidth, l.outputHeight);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    // Texture unit 0 is on with no image bound, as the bars leave it: plain colours.
    glBegin(GL_QUADS);
    glColor4ub(0, 0, 0, 255);
    pixelRect(l, left - plate, top - glyphHeight * px - plate, left + textWidth + plate,
              top + plate);
    glColor4ub(255, 255, 255, 255);
    for (size_t i = 0; i < sign.text.size(); ++i) {
        const uint8_t* rows = signGlyph(sign.text[i]);
        if (!rows) continue;
        const int x = left + (int)i * glyphAdvance * px;
        for (int row = 0; row < glyphHeight; ++row)
            for (int col = 0; col < glyphWidth; ++col)
                if (rows[row] & (0x10 >> col)) {
                    const int y = top - (row + 1) * px;
                    pixelRect(l, x + col * px, y, x + (col + 1) * px, y + px);
                }
    }
    glEnd();

    // The next frame's first quads take the colour the bars left.
    glColor4ub(0, 0, 0, 255);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (program) glUseProgramObjectARB(program);
}
