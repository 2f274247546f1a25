// makepictures - draws every picture of the show's archive into a folder.
//
//   makepictures OUTDIR [CARDS]              every picture; CARDS is content/cards/cards.txt
//   makepictures --contact-sheet OUT.png DIR one PNG showing every picture in DIR
//   makepictures --list                      the picture names, one a line
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "contact_sheet.h"
#include "image_io.h"
#include "pictures.h"

static int usage() {
    fprintf(stderr,
            "usage: makepictures OUTDIR [CARDS]\n"
            "       makepictures --contact-sheet OUT.png DIR\n"
            "       makepictures --list\n");
    return 2;
}

static int fail(const std::string& message) {
    fprintf(stderr, "makepictures: %s\n", message.c_str());
    return 1;
}

int main(int argc, char** argv) {
    std::string error;
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const PictureInfo& info : pictureList()) printf("%s\n", info.name.c_str());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--contact-sheet") == 0)
        return writeContactSheet(argv[2], argv[3], error) ? 0 : fail(error);
    if (argc < 2 || argc > 3 || argv[1][0] == '-') return usage();

    std::string outDir = argv[1];
    CardTexts texts;
    if (!readCardTexts(argc == 3 ? argv[2] : KV_CARDS_FILE, texts, error)) return fail(error);
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) return fail(outDir + ": " + ec.message());
    for (const PictureInfo& info : pictureList()) {
        Picture picture;
        std::vector<uint8_t> bytes;
        if (!drawPicture(info.name, texts, picture, error) ||
            !encodePicture(picture, info.kind, bytes, error) ||
            !writeFile(outDir + "/" + info.name, bytes, error))
            return fail(info.name + ": " + error);
    }
    return 0;
}
