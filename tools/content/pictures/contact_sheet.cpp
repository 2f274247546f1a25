/*
 * Builds a contact sheet by listing a folder's .png and .jpg files, sorting the names and giving
 * each one a cell in an eight-column grid. Each picture is read, shrunk or enlarged into its cell
 * over a checkerboard, then captioned with its name and pixel size. The picture list decides
 * whether black or the alpha channel counts as transparent. The first failure ends the run with a
 * message, before the sheet is written.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <filesystem>

#include "image_io.h"
#include "text.h"

// A file whose name is not in the picture list counts as unkeyed, so its alpha channel is used.
static bool isKeyed(const std::string& name) {
    for (const PictureInfo& info : pictureList())
        if (info.name == name) return info.keyed;
    return false;
}

// Area-averaged thumbnail of `p` into the cell at (ox, oy), at most `box` pixels a side.
static void drawThumbnail(Canvas& sheet, const Picture& p, bool keyed, int ox, int oy, int box) {
    // The longer side always fills the box, so small pictures are enlarged: 1024x512 becomes
    // 192x96, and 64x64 becomes 192x192.
    float k = float(box) / float(std::max(p.width, p.height));
    int tw = std::max(1, int(p.width * k)), th = std::max(1, int(p.height * k));
    ox += (box - tw) / 2;
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx) {
            bool odd = ((tx / 6) + (ty / 6)) % 2;
            Rgb checker = keyed ? (odd ? Rgb{0.45f, 0.1f, 0.45f} : Rgb{0.25f, 0.05f, 0.25f})
                                : (odd ? Rgb{0.6f, 0.6f, 0.6f} : Rgb{0.4f, 0.4f, 0.4f});
            // Each thumbnail pixel covers a block of source pixels. At k = 0.1875, tx = 1 covers
            // columns 5 to 9; when enlarging, the max keeps the block at least one pixel wide.
            int x0 = int(tx / k), x1 = std::max(x0 + 1, int((tx + 1) / k));
            int y0 = int(ty / k), y1 = std::max(y0 + 1, int((ty + 1) / k));
            float sum[3] = {0, 0, 0};
            int count = 0;
            for (int y = y0; y < std::min(y1, p.height); ++y)
                for (int x = x0; x < std::min(x1, p.width); ++x) {
                    const uint8_t* q = &p.rgba[(size_t(y) * p.width + x) * 4];
                    // Only exact 0,0,0 is see-through in a keyed picture; 1,1,1 already counts as
                    // solid.
                    float a = keyed ? ((q[0] | q[1] | q[2]) ? 1.f : 0.f) : q[3] / 255.f;
                    sum[0] += q[0] / 255.f * a + checker.r * (1 - a);
                    sum[1] += q[1] / 255.f * a + checker.g * (1 - a);
                    sum[2] += q[2] / 255.f * a + checker.b * (1 - a);
                    ++count;
                }
            if (count == 0) continue;
            float* d = sheet.at(ox + tx, oy + ty);
            d[0] = sum[0] / count, d[1] = sum[1] / count, d[2] = sum[2] / count, d[3] = 1;
        }
}

bool writeContactSheet(const std::string& outPng, const std::string& dir, std::string& error) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".png" || ext == ".jpg"))
            names.push_back(entry.path().filename().string());
    }
    // Tested before the empty check, because a folder that cannot be opened also yields no names.
    if (ec) {
        error = dir + ": " + ec.message();
        return false;
    }
    if (names.empty()) {
        error = dir + ": no pictures";
        return false;
    }
    std::sort(names.begin(), names.end());
    const int cell = 208, thumb = 192, label = 22, columns = 8;
    // Rounds up, so nine pictures take two rows.
    int rows = int(names.size() + columns - 1) / columns;
    Canvas sheet(columns * cell, rows * (cell + label));
    fillCanvas(sheet, Rgb{0.12f, 0.12f, 0.13f});
    for (size_t i = 0; i < names.size(); ++i) {
        int ox = int(i % columns) * cell + (cell - thumb) / 2;
        int oy = int(i / columns) * (cell + label) + (cell - thumb) / 2;
        Picture p;
        if (!readPictureFile(dir + "/" + names[i], p, error)) return false;
        drawThumbnail(sheet, p, isKeyed(names[i]), ox, oy, thumb);
        std::string caption =
            names[i] + "  " + std::to_string(p.width) + "x" + std::to_string(p.height);
        TextResult t;
        float top = float(oy + thumb + 2);
        if (!setText(sheet.width, sheet.height, {{caption, "DejaVuSans.ttf", 14}},
                     {float(ox), top, float(ox + thumb), top + label - 4}, Align::centre, 1.f, t,
                     error))
            return false;
        paintMask(sheet, t.mask, Rgb{0.9f, 0.9f, 0.85f});
    }
    Picture out;
    canvasToPicture(sheet, false, out);
    return writePngFile(outPng, out, FileKind::pngRgb, error);
}
