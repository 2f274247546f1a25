// image_io.h - files of the picture generator: writing PNG/JPEG (encodePicture is declared
// in pictures.h) and reading them back for the contact sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures.h"

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
bool writePngFile(const std::string& path, const Picture& picture, FileKind kind,
                  std::string& error);
// Any PNG or JPEG (by extension) as 8-bit RGBA; review only, through libpng/libjpeg.
bool readPictureFile(const std::string& path, Picture& out, std::string& error);
