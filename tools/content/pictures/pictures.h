// pictures.h - every picture of the show's archive: the texture registry's pictures and the
// material textures of the two .3ds scenes, drawn in code and written as PNG or JPEG.
//
// The same card texts always give the same bytes: nothing here reads a clock, a random
// source or the environment.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class FileKind {
    pngGrey,       // colour type 0
    pngRgb,        // colour type 2
    pngIndexed,    // colour type 3, tRNS where the picture is keyed
    pngGreyAlpha,  // colour type 4
    pngRgba,       // colour type 6
    jpegColour,    // baseline, YCbCr 4:2:0
    jpegGrey,      // baseline, one component
};

struct Picture {
    int width = 0, height = 0;
    // R, G, B, A per pixel, top row first. For keyed pictures (drawn for the show's
    // black colour key) A is 0 exactly where the picture must be transparent, and there
    // R = G = B = 0; every other pixel has A > 0 and is not pure black. Unkeyed pictures
    // carry straight colour and alpha: opaque (A = 255) but for translucent materials.
    std::vector<uint8_t> rgba;
    bool keyed = false;
};

struct PictureInfo {
    std::string name;  // archive entry name, e.g. "greet3.png"
    FileKind kind;
    bool keyed;     // black is the show's colour key in this picture
    int scale = 1;  // pixels a side for each of the first picture's: see sharpName
};

// The name of the sharp twin of a picture that a large screen magnifies ("parental.png" ->
// "parental_hd.png"): the same drawing with `scale` times the pixels a side. The first
// pictures stay as they were, for the classic 1024x768 picture.
std::string sharpName(const std::string& name);

// Card texts by key ("credits3", "greet7", ...): each a list of lines.
using CardTexts = std::map<std::string, std::vector<std::string>>;

// Reads the card text file: "key: line | line | ..." per line, '#' starts a comment.
// False with a message in `error` on a malformed line.
bool readCardTexts(const std::string& path, CardTexts& out, std::string& error);

// Every picture, in a fixed order.
const std::vector<PictureInfo>& pictureList();

// Draws one picture; false with a message when the name is unknown or its texts are
// missing from `texts`.
bool drawPicture(const std::string& name, const CardTexts& texts, Picture& out, std::string& error);

// 8-bit RGBA, top row first. Keyed pictures come out over black with every shown pixel
// lifted off pure black; their alpha says which pixels must show.
struct Canvas;
void canvasToPicture(const Canvas& c, bool keyed, Picture& out);

// Encodes a picture into its file kind; false with a message on failure.
bool encodePicture(const Picture& picture, FileKind kind, std::vector<uint8_t>& bytes,
                   std::string& error);
