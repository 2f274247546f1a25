// contact_sheet.h - one PNG with every picture of a folder, for reviewing the set.
#pragma once

#include <string>

// Thumbnails in name order with their names; in keyed pictures the key black shows as a
// purple checkerboard, so stray black inside a picture stands out. False with a message.
bool writeContactSheet(const std::string& outPng, const std::string& dir, std::string& error);
