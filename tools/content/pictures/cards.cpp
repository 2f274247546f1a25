// Text cards: loading, parental advisory, intro titles, credits, greetings, ending cards.
//
// Where each card's text may go follows from how the show draws it (quad size, distance,
// offset, and the letterbox bars at slopes +0.5 and -0.458 of the 80-degree compose view):
//   parental  5x5 at distance 1.7, 0.3 below the axis  -> rows 0.30..0.70 visible, ~1:1
//   intro     5x5 at distance 3, 2.5 off the axis      -> rows 0.13..0.87, the outer 13% cut
//   credits   5x5 at distance 4.5, 3.5 below           -> only the top 55% visible
//   greet     3.5x3.5 at distance 8, 0.8 apart         -> a 23%-high strip per card
//   br        10x10 at distance 5, 1 below             -> rows 0.19..0.81 visible
// Cards that are colour-keyed are drawn over transparent black; their text carries a crisp
// dark outline instead of a soft glow, because a glow fading into the key would show as a
// hard-edged dark cloud once the key cuts it.
#include <cmath>

#include "drawing.h"
#include "text.h"

namespace {

struct Style {
    std::string font;
    float size;
    float tracking = 0;
};

struct Block {
    std::vector<TextLine> lines;
    TextBox box;
    Align align = Align::centre;
    float leading = 1.2f;
    float k = 1;  // pixels a side for each of the first picture's
};

// Layouts are written in the pixels of a card at its first size; `k` is how many pixels a
// side the picture being drawn has for each of those (1, 2 or 4): every length scales, so
// the sharper pictures are the same card drawn natively at their size.
Block block(float k, const Lines& texts, size_t first, const std::vector<Style>& styles,
            TextBox box, Align align = Align::centre, float leading = 1.2f) {
    Block b;
    for (size_t i = 0; i < styles.size(); ++i)
        b.lines.push_back(
            {texts[first + i], styles[i].font, styles[i].size * k, styles[i].tracking});
    b.box = {box.x0 * k, box.y0 * k, box.x1 * k, box.y1 * k};
    b.align = align;
    b.leading = leading;
    b.k = k;
    return b;
}

// A sharp twin's text is set where its first picture's is: laid out at that size (fitted
// to the box, each glyph on its pen's place), and drawn at the twin's.
bool setBlock(const Canvas& c, const Block& b, TextResult& out, std::string& error) {
    if (b.k == 1) return setText(c.width, c.height, b.lines, b.box, b.align, b.leading, out, error);
    std::vector<TextLine> lines = b.lines;
    for (TextLine& line : lines) line.size /= b.k;
    const TextBox box = {b.box.x0 / b.k, b.box.y0 / b.k, b.box.x1 / b.k, b.box.y1 / b.k};
    TextResult first;
    return setText(int(c.width / b.k), int(c.height / b.k), lines, box, b.align, b.leading, first,
                   error) &&
           followText(c.width, c.height, b.lines, first, b.k, out, error);
}

// A vertical gradient over the ink of the text.
ColourFn verticalGradient(const TextResult& t, Rgb top, Rgb bottom) {
    float y0 = t.inkY0, y1 = std::max(t.inkY1, t.inkY0 + 1);
    return [=](float, float y) {
        float k = std::min(std::max((y - y0) / (y1 - y0), 0.f), 1.f);
        return mix(top, bottom, k);
    };
}

// Outlined text for keyed cards: outline first, then the fill.
bool outlinedText(Canvas& c, const Block& b, int outline, Rgb outlineColour, Rgb top, Rgb bottom,
                  std::string& error) {
    TextResult t;
    if (!setBlock(c, b, t, error)) return false;
    if (outline > 0) paintMask(c, dilate(t.mask, outline), outlineColour);
    paintMask(c, t.mask, verticalGradient(t, top, bottom));
    return true;
}

bool needLines(const std::string& key, const Lines& lines, size_t count, std::string& error) {
    if (lines.size() == count) return true;
    error = "card \"" + key + "\" needs " + std::to_string(count) + " lines, has " +
            std::to_string(lines.size());
    return false;
}

Mask ring(const Canvas& c, float k, float cx, float cy, float hw, float hh, float radius,
          float thickness) {
    return shapeMask(c.width, c.height, [=](float x, float y) {
        return std::fabs(sdBox(x, y, cx * k, cy * k, hw * k, hh * k, radius * k)) -
               thickness * k * 0.5f;
    });
}

// A rounded plate, in the card's layout pixels.
Mask plate(const Canvas& c, float k, float cx, float cy, float hw, float hh, float radius) {
    return shapeMask(c.width, c.height, [=](float x, float y) {
        return sdBox(x, y, cx * k, cy * k, hw * k, hh * k, radius * k);
    });
}

// Small screen-to-texture grain so that large flat cards do not look synthetic.
ColourFn grained(Rgb base, float amount, uint32_t seed, float k) {
    return [=](float x, float y) {
        float n = tileFbm(x / (6.f * k), y / (6.f * k), 256, 3, seed) - 0.5f;
        float lift = 1.f + n * amount;
        return Rgb{base.r * lift, base.g * lift, base.b * lift};
    };
}

const Rgb cream = {0.97f, 0.92f, 0.78f};

bool loadingCard(const Lines& l, Canvas& c, std::string& error) {
    // Indexed: one colour over black, so every pixel is that colour at some coverage.
    if (!needLines("loading2", l, 2, error)) return false;
    const float k = 1;  // the loading picture is shown only while the show loads
    c = Canvas(256, 256);
    Block b = block(k, l, 0, {{"DejaVuSans-Bold.ttf", 46, 0.08f}, {"DejaVuSans.ttf", 20, 0.12f}},
                    {44, 92, 212, 166});
    TextResult t;
    if (!setBlock(c, b, t, error)) return false;
    Mask all = maskMax(t.mask, ring(c, k, 128, 128, 104, 58, 14, 3));
    paintMask(c, all, Rgb{1.f, 0.78f, 0.35f});
    return true;
}

bool parentalCard(const Lines& l, float k, Canvas& c, std::string& error) {
    if (!needLines("parental", l, 7, error)) return false;
    c = Canvas(int(1024 * k), int(1024 * k));
    Rgb green = {0.04f, 0.30f, 0.15f}, white = {0.96f, 0.96f, 0.92f};
    fillCanvas(c, green);
    paintMask(c, ring(c, k, 512, 508, 456, 192, 16, 6), white);
    paintMask(c, ring(c, k, 512, 508, 440, 176, 10, 2), white);
    TextResult t;
    if (!setBlock(c, block(k, l, 0, {{"DejaVuSans-Bold.ttf", 36, 0.06f}}, {110, 340, 914, 380}), t,
                  error))
        return false;
    paintMask(c, t.mask, white);
    // The rating itself: a white plate with the letters cut out in the card's green.
    paintMask(c, plate(c, k, 262, 522, 140, 104, 10), white);
    if (!setBlock(c, block(k, l, 1, {{"DejaVuSerif-Bold.ttf", 190, 0.02f}}, {142, 432, 382, 612}),
                  t, error))
        return false;
    paintMask(c, t.mask, green);
    if (!setBlock(
            c,
            block(k, l, 2, {{"DejaVuSans-Bold.ttf", 50, 0.04f}}, {436, 420, 900, 472}, Align::left),
            t, error))
        return false;
    paintMask(c, t.mask, white);
    if (!setBlock(
            c,
            block(k, l, 3,
                  {{"DejaVuSans.ttf", 30}, {"DejaVuSans.ttf", 30}, {"DejaVuSans-Oblique.ttf", 30}},
                  {436, 490, 900, 622}, Align::left, 1.3f),
            t, error))
        return false;
    paintMask(c, t.mask, white);
    if (!setBlock(c, block(k, l, 6, {{"DejaVuSans-Bold.ttf", 24, 0.22f}}, {200, 648, 824, 676}), t,
                  error))
        return false;
    paintMask(c, t.mask, white);
    return true;
}

bool introCard(int number, const Lines& l, float k, Canvas& c, std::string& error) {
    c = Canvas(int(512 * k), int(512 * k));
    // intro1 and intro3 sit right of the view axis (their right edge runs off screen),
    // intro2 left of it (its left edge runs off screen).
    TextBox box = number == 2 ? TextBox{96, 150, 476, 362} : TextBox{36, 150, 416, 362};
    Rgb outline = {0.42f, 0.07f, 0.03f}, top = {1.f, 0.96f, 0.62f}, bottom = {1.f, 0.58f, 0.12f};
    const int outlineWidth = int(4 * k);
    std::vector<Style> styles;
    if (number == 1) {
        if (!needLines("intro1", l, 2, error)) return false;
        styles = {{"DejaVuSerif-Italic.ttf", 40}, {"DejaVuSerif-BoldItalic.ttf", 64, 0.03f}};
    } else if (number == 2) {
        if (!needLines("intro2", l, 3, error)) return false;
        styles = {{"DejaVuSerif-Italic.ttf", 40},
                  {"DejaVuSerif-Bold.ttf", 66},
                  {"DejaVuSerif-Bold.ttf", 96, 0.02f}};
    } else {
        if (!needLines("intro3", l, 3, error)) return false;
        // The title over the corridor's red brick; its subtitle, set large and light on a
        // dark plate of its own, so that it does not sink into the brick behind it.
        styles = {{"DejaVuSerif-Bold.ttf", 104, 0.06f}, {"DejaVuSerif-Bold.ttf", 104, 0.06f}};
        if (!outlinedText(c, block(k, l, 0, styles, {36, 116, 416, 322}, Align::centre, 1.05f),
                          outlineWidth, outline, top, bottom, error))
            return false;
        TextResult sub;
        if (!setBlock(
                c,
                block(k, l, 2, {{"DejaVuSerifCondensed-Bold.ttf", 42, 0.02f}}, {52, 334, 400, 380}),
                sub, error))
            return false;
        // The plate follows the subtitle's ink, which is in the picture's own pixels.
        float cx = 0.5f * (sub.inkX0 + sub.inkX1) / k, cy = 0.5f * (sub.inkY0 + sub.inkY1) / k;
        float hw = 0.5f * (sub.inkX1 - sub.inkX0) / k + 14,
              hh = 0.5f * (sub.inkY1 - sub.inkY0) / k + 10;
        paintMask(c, plate(c, k, cx, cy, hw, hh, 8), Rgb{0.17f, 0.07f, 0.04f});
        paintMask(c, ring(c, k, cx, cy, hw - 4, hh - 4, 6, 2), Rgb{0.86f, 0.62f, 0.3f});
        paintMask(c, sub.mask, Rgb{1.f, 0.95f, 0.8f});
        return true;
    }
    return outlinedText(c, block(k, l, 0, styles, box, Align::centre, 1.15f), outlineWidth, outline,
                        top, bottom, error);
}

bool creditsCard(const std::string& key, const Lines& l, float k, Canvas& c, std::string& error) {
    if (!needLines(key, l, 2, error)) return false;
    c = Canvas(int(512 * k), int(512 * k));
    Rgb outline = {0.10f, 0.08f, 0.16f};
    if (!outlinedText(c, block(k, l, 0, {{"DejaVuSerif-Italic.ttf", 44}}, {40, 40, 472, 100}),
                      int(3 * k), outline, Rgb{0.78f, 0.86f, 1.f}, Rgb{0.55f, 0.68f, 0.95f}, error))
        return false;
    return outlinedText(c, block(k, l, 1, {{"DejaVuSans-Bold.ttf", 66}}, {24, 116, 488, 220}),
                        int(4 * k), outline, Rgb{1.f, 0.98f, 0.9f}, Rgb{1.f, 0.8f, 0.5f}, error);
}

bool greetCard(int number, const Lines& l, float k, Canvas& c, std::string& error) {
    // Drawn added over the flag, 0.8 apart, so each name owns only the strip between its
    // neighbours (rows 99..157) and whatever it lands on shows through. The names are
    // one warm white: added to a red stripe, a white one or the blue canton they come out
    // the same near-white, where a coloured name would turn pink on one stripe and
    // white on the next. They are set condensed and as large as the strip allows, so the
    // long names stay readable on screen.
    if (!needLines("greet" + std::to_string(number), l, 1, error)) return false;
    c = Canvas(int(256 * k), int(256 * k));
    TextResult t;
    if (number == 0) {
        if (!setBlock(
                c, block(k, l, 0, {{"DejaVuSerif-BoldItalic.ttf", 50, 0.02f}}, {14, 90, 242, 130}),
                t, error))
            return false;
        paintMask(c, t.mask, Rgb{1.f, 0.8f, 0.32f});
        return true;
    }
    if (!setBlock(c, block(k, l, 0, {{"DejaVuSansCondensed-Bold.ttf", 34}}, {3, 106, 253, 150}), t,
                  error))
        return false;
    paintMask(c, t.mask, Rgb{1.f, 0.96f, 0.86f});
    return true;
}

bool endingCard(int number, const Lines& l, float k, Canvas& c, std::string& error) {
    c = Canvas(int(1024 * k), int(1024 * k));
    Rgb dark = {0.11f, 0.075f, 0.05f}, gold = {0.86f, 0.72f, 0.45f};
    fillCanvas(c, [&](float x, float y) {
        // Sepia with a soft vignette towards the card's visible edges.
        float dx = (x - 512 * k) / (560 * k), dy = (y - 512 * k) / (380 * k);
        float v = 1.f - 0.55f * std::min(dx * dx + dy * dy, 1.f);
        Rgb g = grained(dark, 0.5f, 11u + uint32_t(number), k)(x, y);
        return Rgb{g.r * v, g.g * v, g.b * v};
    });
    paintMask(c, ring(c, k, 512, 512, 452, 296, 28, 5), gold);
    paintMask(c, ring(c, k, 512, 512, 434, 278, 18, 2), gold);
    for (int corner = 0; corner < 4; ++corner) {
        float cx = corner % 2 ? 936.f : 88.f, cy = corner / 2 ? 780.f : 244.f;
        auto star = starPolygon(cx * k, cy * k, 22 * k, 6 * k, 4, 0);
        paintMask(
            c,
            shapeMask(c.width, c.height, [&](float x, float y) { return sdPolygon(x, y, star); }),
            gold);
    }
    std::vector<Style> styles;
    if (number == 1) {
        if (!needLines("br1", l, 2, error)) return false;
        styles = {{"DejaVuSerif-Bold.ttf", 190, 0.06f}, {"DejaVuSerif-Italic.ttf", 64}};
    } else if (number == 2) {
        if (!needLines("br2", l, 3, error)) return false;
        styles = {{"DejaVuSerif.ttf", 66}, {"DejaVuSerif.ttf", 66}, {"DejaVuSerif-Italic.ttf", 50}};
    } else {
        if (!needLines("br3", l, 3, error)) return false;
        styles = {{"DejaVuSerif-Bold.ttf", 118, 0.08f},
                  {"DejaVuSerif.ttf", 56, 0.3f},
                  {"DejaVuSerif-Italic.ttf", 52}};
    }
    TextResult t;
    if (!setBlock(c, block(k, l, 0, styles, {140, 290, 884, 734}, Align::centre, 1.35f), t, error))
        return false;
    paintMask(c, boxBlur(t.mask, int(4 * k)), Rgb{0, 0, 0}, 0.6f);  // a soft shadow under the ink
    paintMask(c, t.mask, verticalGradient(t, cream, Rgb{0.9f, 0.75f, 0.5f}));
    return true;
}

int numberAfter(const std::string& key, size_t prefix) { return std::atoi(key.c_str() + prefix); }

}  // namespace

bool drawTextCard(const std::string& key, const Lines& lines, int scale, Canvas& out,
                  std::string& error) {
    const float k = float(scale);
    if (key == "loading2") return loadingCard(lines, out, error);
    if (key == "parental") return parentalCard(lines, k, out, error);
    if (key.rfind("intro", 0) == 0) return introCard(numberAfter(key, 5), lines, k, out, error);
    if (key.rfind("credits", 0) == 0) return creditsCard(key, lines, k, out, error);
    if (key.rfind("greet", 0) == 0) return greetCard(numberAfter(key, 5), lines, k, out, error);
    if (key.rfind("br", 0) == 0) return endingCard(numberAfter(key, 2), lines, k, out, error);
    error = "no card layout for \"" + key + "\"";
    return false;
}
