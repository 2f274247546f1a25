/*
 * Holds the picture table and decides which of a row's two files to read. Each row gives a
 * standard picture, its wrap mode and colour key flag, and for some rows the name of a sharper
 * twin. registryPictureName turns a row into one archive name, falling back to the standard
 * picture whenever the twin cannot be had. Both names share the row's wrap mode and key flag, so a
 * twin must suit the same settings.
 */
#include "assets/texture_registry.h"

#include "assets/archive.h"

// The sharp twins are the same drawings with twice the pixels a side, for the screens that
// magnify them.

const RegistryEntry textureRegistry[textureRowCount] = {
    {"loading2.png", GL_CLAMP_TO_EDGE, true},
    {"black.png", GL_CLAMP_TO_EDGE, false},
    {"parental.png", GL_CLAMP_TO_EDGE, false, "parental_hd.png"},
    {"kordal2_b.png", GL_CLAMP_TO_EDGE, true, "kordal2_b_hd.png"},
    {"kordal2.png", GL_CLAMP_TO_EDGE, true, "kordal2_hd.png"},
    {"flaga_usa.jpg", GL_REPEAT, false},
    {"cloud.jpg", GL_REPEAT, false},
    {"kordal1.png", GL_CLAMP_TO_EDGE, true, "kordal1_hd.png"},
    {"kordal1_b.png", GL_CLAMP_TO_EDGE, true, "kordal1_b_hd.png"},
    {"greet0.png", GL_CLAMP_TO_EDGE, true, "greet0_hd.png"},
    {"greet1.png", GL_CLAMP_TO_EDGE, true, "greet1_hd.png"},
    {"greet2.png", GL_CLAMP_TO_EDGE, true, "greet2_hd.png"},
    {"greet3.png", GL_CLAMP_TO_EDGE, true, "greet3_hd.png"},
    {"greet4.png", GL_CLAMP_TO_EDGE, true, "greet4_hd.png"},
    {"greet5.png", GL_CLAMP_TO_EDGE, true, "greet5_hd.png"},
    {"greet6.png", GL_CLAMP_TO_EDGE, true, "greet6_hd.png"},
    {"greet7.png", GL_CLAMP_TO_EDGE, true, "greet7_hd.png"},
    {"greet8.png", GL_CLAMP_TO_EDGE, true, "greet8_hd.png"},
    {"greet9.png", GL_CLAMP_TO_EDGE, true, "greet9_hd.png"},
    {"greet10.png", GL_CLAMP_TO_EDGE, true, "greet10_hd.png"},
    {"intro1.png", GL_CLAMP_TO_EDGE, true, "intro1_hd.png"},
    {"intro2.png", GL_CLAMP_TO_EDGE, true, "intro2_hd.png"},
    {"intro3.png", GL_CLAMP_TO_EDGE, true, "intro3_hd.png"},
    {"brudek1.png", GL_CLAMP_TO_EDGE, true},
    {"brudek2.png", GL_CLAMP_TO_EDGE, true},
    {"brudek3.png", GL_CLAMP_TO_EDGE, true},
    {"ramka.png", GL_CLAMP_TO_EDGE, true, "ramka_hd.png"},
    {"credits1.png", GL_CLAMP_TO_EDGE, true, "credits1_hd.png"},
    {"credits2.png", GL_CLAMP_TO_EDGE, true, "credits2_hd.png"},
    {"credits3.png", GL_CLAMP_TO_EDGE, true, "credits3_hd.png"},
    {"credits4.png", GL_CLAMP_TO_EDGE, true, "credits4_hd.png"},
    {"credits5.png", GL_CLAMP_TO_EDGE, true, "credits5_hd.png"},
    {"credits6.png", GL_CLAMP_TO_EDGE, true, "credits6_hd.png"},
    {"credits7.png", GL_CLAMP_TO_EDGE, true, "credits7_hd.png"},
    {"gwiazda.png", GL_CLAMP_TO_EDGE, true},
    {"cloud2.jpg", GL_REPEAT, false},
    {"br1.png", GL_REPEAT, false, "br1_hd.png"},
    {"br2.png", GL_REPEAT, false, "br2_hd.png"},
    {"br3.png", GL_REPEAT, false, "br3_hd.png"},
};

// The result points at the entry's own string, so the caller must not free it. With sharp set, the
// parental.png row gives "parental_hd.png" if the archive has it and "parental.png" if not;
// gwiazda.png, which lists no twin, gives itself either way.
const char* registryPictureName(const RegistryEntry& entry, bool sharp, Archive* archive) {
    // The order of the tests matters: archive is not touched unless a twin is wanted and named,
    // and contains is never handed a null name.
    if (sharp && entry.sharpAssetName && archive->contains(entry.sharpAssetName))
        return entry.sharpAssetName;
    // Returned without asking the archive, so a missing standard picture shows up only when the
    // name is loaded.
    return entry.assetName;
}
