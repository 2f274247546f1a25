// The catalogue of pictures: names, file kinds, colour keys, and which drawing makes each.
#include "pictures.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>

#include "drawing.h"

// File kinds are spread over every colour type the show's PNG decoder reads and over
// colour and grey JPEGs, so that loading the show exercises all of them.
const std::vector<PictureInfo>& pictureList() {
    static const std::vector<PictureInfo> list = [] {
        std::vector<PictureInfo> l = {
            {"loading2.png", FileKind::pngIndexed, true},
            {"black.png", FileKind::pngGrey, false},
            {"parental.png", FileKind::pngRgb, false},
            {"kordal1.png", FileKind::pngRgb, true},
            {"kordal1_b.png", FileKind::pngGrey, true},
            {"kordal2.png", FileKind::pngRgba, true},
            {"kordal2_b.png", FileKind::pngGrey, true},
            {"flaga_usa.jpg", FileKind::jpegColour, false},
            {"cloud.jpg", FileKind::jpegColour, false},
            {"cloud2.jpg", FileKind::jpegGrey, false},
        };
        for (int i = 0; i <= 10; ++i)
            l.push_back({"greet" + std::to_string(i) + ".png", FileKind::pngIndexed, true});
        for (int i = 1; i <= 3; ++i)
            l.push_back({"intro" + std::to_string(i) + ".png", FileKind::pngRgba, true});
        for (int i = 1; i <= 3; ++i)
            l.push_back({"brudek" + std::to_string(i) + ".png", FileKind::pngGreyAlpha, true});
        l.push_back({"ramka.png", FileKind::pngGrey, true});
        for (int i = 1; i <= 7; ++i)
            l.push_back({"credits" + std::to_string(i) + ".png", FileKind::pngRgba, true});
        l.push_back({"gwiazda.png", FileKind::pngRgb, true});
        for (int i = 1; i <= 3; ++i)
            l.push_back({"br" + std::to_string(i) + ".png", FileKind::pngRgb, false});
        // Material textures of the two .3ds scenes (loaded with GL_REPEAT, unkeyed).
        l.push_back({"stone.jpg", FileKind::jpegColour, false});
        l.push_back({"marble.png", FileKind::pngRgb, false});
        l.push_back({"floor.jpg", FileKind::jpegColour, false});
        l.push_back({"wall.png", FileKind::pngRgb, false});
        l.push_back({"metal.png", FileKind::pngGrey, false});
        l.push_back({"wood.jpg", FileKind::jpegColour, false});
        l.push_back({"glass.png", FileKind::pngRgba, false});
        l.push_back({"lamp.png", FileKind::pngRgb, false});
        // The sharp twins of the pictures a large screen magnifies (the rating card, the
        // frame picture, the character cards, greetings, ending, title and credits cards):
        // twice the pixels a side. At 3840x2160, where the first pictures are magnified
        // almost four times, they are magnified less than twice; at 1920x1080 they are
        // about at their own size; and for a band as narrow as the classic one they are at
        // most twice minified, which the linear filter still averages whole. Four times the
        // pixels a side would load four times as many pixels again.
        static const char* const magnified[] = {"parental", "ramka", "kordal", "greet",
                                                "br",       "intro", "credits"};
        const size_t first = l.size();
        for (size_t i = 0; i < first; ++i) {
            const std::string& name = l[i].name;
            for (const char* prefix : magnified) {
                const size_t n = std::strlen(prefix);
                if (name.compare(0, n, prefix) != 0 ||
                    (n == 2 && !std::isdigit((unsigned char)name[2])))
                    continue;
                PictureInfo twin = l[i];
                twin.name = sharpName(name);
                twin.scale = 2;
                // The show drops a keyed picture's alpha for its colour key: RGB carries
                // all it uses, in three quarters of the bytes to inflate at loading.
                if (twin.keyed && twin.kind == FileKind::pngRgba) twin.kind = FileKind::pngRgb;
                l.push_back(twin);
                break;
            }
        }
        return l;
    }();
    return list;
}

std::string sharpName(const std::string& name) {
    const size_t dot = name.find('.');
    return name.substr(0, dot) + "_hd" + name.substr(dot);
}

static std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool readCardTexts(const std::string& path, CardTexts& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    out.clear();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string body = trim(line);
        if (body.empty() || body[0] == '#') continue;
        size_t colon = body.find(':');
        std::string key = colon == std::string::npos ? "" : trim(body.substr(0, colon));
        if (key.empty()) {
            error = path + ":" + std::to_string(number) + ": expected \"key: text | text\"";
            return false;
        }
        if (out.count(key)) {
            error = path + ":" + std::to_string(number) + ": \"" + key + "\" given twice";
            return false;
        }
        std::vector<std::string>& texts = out[key];
        std::string rest = body.substr(colon + 1);
        for (size_t start = 0;;) {
            size_t bar = rest.find('|', start);
            texts.push_back(trim(rest.substr(start, bar - start)));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    }
    return true;
}

static const PictureInfo* findInfo(const std::string& name) {
    for (const PictureInfo& info : pictureList())
        if (info.name == name) return &info;
    return nullptr;
}

bool drawPicture(const std::string& name, const CardTexts& texts, Picture& out,
                 std::string& error) {
    const PictureInfo* info = findInfo(name);
    if (!info) {
        error = "no picture named " + name;
        return false;
    }
    std::string key = name.substr(0, name.find('.'));
    if (info->scale > 1) key.resize(key.size() - 3);  // the "_hd" of a sharp twin
    Canvas canvas;
    if (key == "kordal1" || key == "kordal2" || key == "kordal1_b" || key == "kordal2_b") {
        canvas = drawHero(key[6] - '0', 512 * info->scale, key.size() > 7);
    } else if (texts.count(key)) {
        if (!drawTextCard(key, texts.at(key), info->scale, canvas, error)) return false;
    } else {
        bool known = false;
        canvas = drawSurface(key, info->scale, known);
        if (!known) {
            error = "no card text for " + name;
            return false;
        }
    }
    canvasToPicture(canvas, info->keyed, out);
    return true;
}

// ---- canvas to picture -------------------------------------------------------------------------

static uint8_t toByte(float v) { return uint8_t(std::lround(clamp01(v) * 255.f)); }

void canvasToPicture(const Canvas& c, bool keyed, Picture& out) {
    out.width = c.width;
    out.height = c.height;
    out.keyed = keyed;
    out.rgba.assign(size_t(c.width) * c.height * 4, 0);
    for (size_t i = 0; i < size_t(c.width) * c.height; ++i) {
        const float* p = &c.px[i * 4];
        uint8_t* q = &out.rgba[i * 4];
        if (!keyed) {
            // Straight colour and alpha (opaque for everything but translucent materials).
            float a = p[3] > 0.f ? p[3] : 1.f;
            q[0] = toByte(p[0] / a), q[1] = toByte(p[1] / a), q[2] = toByte(p[2] / a);
            q[3] = toByte(p[3]);
            continue;
        }
        uint8_t a = toByte(p[3]);
        if (a == 0) continue;  // transparent: pure black, the key colour
        q[0] = toByte(p[0]), q[1] = toByte(p[1]), q[2] = toByte(p[2]), q[3] = a;
        // A faint edge over black must still show, so it may not round to the key.
        if (q[0] == 0 && q[1] == 0 && q[2] == 0) q[0] = q[1] = q[2] = 1;
    }
}
