// data.avfs as the build leaves it, read the way the show reads it, and the generators
// behind it run twice to show that the same sources give the same bytes.
#include <gtest/gtest.h>

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/node.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "assets/archive.h"
#include "assets/texture_registry.h"
#include "content_fixture.h"
#include "pictures.h"
#include "support/files.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// "" when the program ran and succeeded, else what went wrong.
std::string run(const std::vector<std::string>& argv) {
    RunOptions options;
    options.timeoutSeconds = 300;  // the generators draw and encode the whole show's data
    const RunResult result = runProgram(argv, options);
    if (result.status == 0) return "";
    return "\"" + argv[0] + "\" failed with status " + std::to_string(result.status) + ": " +
           result.err;
}

// Every regular file below `dir`, by name, with its bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> snapshot(const fs::path& dir) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files.emplace_back(fs::relative(e.path(), dir).string(), readBytes(e.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

struct GeneratorCase {
    const char* name;
    const char* binary;  // null when the generator is not part of this build yet
    bool writesFolder;   // OUTDIR (true) or one OUT file (false)
    const char* extraArgument;
};

void PrintTo(const GeneratorCase& c, std::ostream* os) { *os << c.name; }

#ifndef MAKESCENES
#define MAKESCENES nullptr
#endif
#ifndef MAKEMUSIC
#define MAKEMUSIC nullptr
#define KV_SCORE nullptr
#endif

const GeneratorCase generators[] = {
    {"makepictures", MAKEPICTURES, true, KV_CARDS_FILE},
    {"makescenes", MAKESCENES, true, nullptr},
    {"makemusic", MAKEMUSIC, false, KV_SCORE},
};

class Generators : public ::testing::TestWithParam<GeneratorCase> {};

TEST_P(Generators, SameSourcesGiveTheSameBytes) {
    const GeneratorCase& g = GetParam();
    if (!g.binary) GTEST_SKIP() << g.name << " is not part of this build yet";
    TempDir folder("kv-content-twice");
    fs::path root = folder.path();
    for (int i = 1; i <= 2; ++i) {
        fs::path out = root / std::to_string(i);
        fs::create_directories(out);
        if (!g.writesFolder) out /= "out.mp3";
        std::vector<std::string> argv = {g.binary, out.string()};
        if (g.extraArgument) argv.push_back(g.extraArgument);
        ASSERT_EQ(run(argv), "");
    }
    auto first = snapshot(root / "1"), second = snapshot(root / "2");
    ASSERT_FALSE(first.empty()) << g.name << " wrote nothing";
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].first, second[i].first);
        EXPECT_GT(first[i].second.size(), 0u) << first[i].first << " is empty";
        EXPECT_TRUE(first[i].second == second[i].second) << first[i].first << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(Data, Generators, ::testing::ValuesIn(generators),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- the archive ------------------------------------------------------------------------

TEST(DataArchive, HoldsEveryRegistryPictureAndItDecodes) {
    ShowArchive archive;
    ASSERT_TRUE(archive.ok()) << KV_DATA_AVFS << " cannot be opened";
    for (const RegistryEntry& row : textureRegistry) {
        SCOPED_TRACE(row.assetName);
        DecodedPicture decoded = archive.decode(row.assetName);
        ASSERT_TRUE(decoded.image) << "missing from the archive or not decodable";
        EXPECT_GE(decoded.image->width, 1);
        EXPECT_GE(decoded.image->height, 1);
        if (!row.sharpAssetName) continue;
        // The sharp twin: twice the pixels a side of the picture it stands in for.
        DecodedPicture twin = archive.decode(row.sharpAssetName);
        ASSERT_TRUE(twin.image) << row.sharpAssetName << " missing or not decodable";
        EXPECT_EQ(twin.image->width, 2 * decoded.image->width);
        EXPECT_EQ(twin.image->height, 2 * decoded.image->height);
    }
}

// The data build and the show name the twins apart (by the pictures' kinds there, a column
// of the registry here): every twin drawn is one the show loads, under the name sharpName
// gives its first picture, and the show loads no twin that is not drawn.
TEST(DataArchive, TheTwinsDrawnAreTheTwinsTheShowLoads) {
    std::set<std::string> drawn, loaded;
    for (const PictureInfo& info : pictureList())
        if (info.scale != 1) drawn.insert(info.name);
    for (const RegistryEntry& row : textureRegistry) {
        if (!row.sharpAssetName) continue;
        loaded.insert(row.sharpAssetName);
        EXPECT_EQ(row.sharpAssetName, sharpName(row.assetName)) << row.assetName;
    }
    EXPECT_EQ(drawn, loaded);
}

TEST(DataArchive, HoldsEveryGeneratedPictureAsDrawn) {
    // Lossless pictures must come back exactly as drawn; JPEGs within their quantisation.
    ShowArchive archive;
    ASSERT_TRUE(archive.ok());
    CardTexts texts;
    std::string error;
    ASSERT_TRUE(readCardTexts(KV_CARDS_FILE, texts, error)) << error;
    for (const PictureInfo& info : pictureList()) {
        SCOPED_TRACE(info.name);
        Picture drawn;
        ASSERT_TRUE(drawPicture(info.name, texts, drawn, error)) << error;
        DecodedPicture decoded = archive.decode(info.name.c_str());
        ASSERT_TRUE(decoded.image);
        ASSERT_EQ(decoded.image->width, drawn.width);
        ASSERT_EQ(decoded.image->height, drawn.height);
        bool jpeg = info.kind == FileKind::jpegColour || info.kind == FileKind::jpegGrey;
        double error2 = 0;
        int worst = 0;
        for (int y = 0; y < drawn.height; ++y)
            for (int x = 0; x < drawn.width; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    int d = int(decoded.at(x, y)[ch]) -
                            int(drawn.rgba[(size_t(y) * drawn.width + x) * 4 + ch]);
                    error2 += double(d) * d;
                    worst = std::max(worst, std::abs(d));
                }
        double rms = std::sqrt(error2 / (3.0 * drawn.width * drawn.height));
        if (jpeg) {
            // Quality 92 with 4:2:0 chroma: a few levels on average, most of it at the
            // flag's red/white edges. A decoding fault is tens of levels.
            EXPECT_LT(rms, 6.0);
        } else {
            EXPECT_EQ(worst, 0);
        }
    }
}

TEST(DataArchive, HoldsEveryShaderSource) {
    ShowArchive archive;
    ASSERT_TRUE(archive.ok());
    for (const char* program : {"glow", "sinus", "lightingII", "colorkey", "rednblue"})
        for (const char* stage : {".vert", ".frag"}) {
            std::string name = std::string(program) + stage;
            fs::path source = fs::path(KV_SHADER_DIR) / name;
            if (!fs::exists(source)) {
                ADD_FAILURE() << name << " is not in content/shaders";
                continue;
            }
            std::vector<uint8_t> entry = archive.bytes(name.c_str());
            EXPECT_TRUE(entry == readBytes(source)) << name << " differs from its source";
        }
}

TEST(DataArchive, HoldsBothScenesWithTheirCameras) {
    if (!generators[1].binary)
        GTEST_SKIP() << "makescenes is not part of this build yet: zu_p.3ds and koryt1.3ds";
    ShowArchive archive;
    ASSERT_TRUE(archive.ok());
    struct SceneCase {
        const char* name;
        std::vector<const char*> cameras;
    };
    const SceneCase scenes[] = {{"zu_p.3ds", {"Camera01"}},
                                {"koryt1.3ds", {"Camera01", "Camera02", "Camera03"}}};
    for (const SceneCase& scene : scenes) {
        SCOPED_TRACE(scene.name);
        std::vector<uint8_t> bytes = archive.bytes(scene.name);
        ASSERT_FALSE(bytes.empty());
        // lib3ds 1.3 reads files; a temporary copy stands in for the show's memory stream.
        TempDir folder("kv-content");
        std::string copy = folder / scene.name;
        ASSERT_TRUE(writeFile(copy, bytes));
        Lib3dsFile* file = lib3ds_file_load(copy.c_str());
        ASSERT_TRUE(file) << "lib3ds cannot read it";
        for (const char* camera : scene.cameras) {
            EXPECT_TRUE(lib3ds_file_node_by_name(file, camera, LIB3DS_CAMERA_NODE)) << camera;
            EXPECT_TRUE(lib3ds_file_node_by_name(file, camera, LIB3DS_TARGET_NODE))
                << camera << " target";
        }
        lib3ds_file_free(file);
    }
}

TEST(DataArchive, PicturesNamedByTheScenesAreInTheArchive) {
    if (!generators[1].binary)
        GTEST_SKIP() << "makescenes is not part of this build yet: zu_p.3ds and koryt1.3ds";
    ShowArchive archive;
    ASSERT_TRUE(archive.ok());
    for (const char* sceneName : {"zu_p.3ds", "koryt1.3ds"}) {
        std::vector<uint8_t> bytes = archive.bytes(sceneName);
        TempDir folder("kv-content");
        std::string copy = folder / sceneName;
        ASSERT_TRUE(writeFile(copy, bytes));
        Lib3dsFile* file = lib3ds_file_load(copy.c_str());
        ASSERT_TRUE(file) << sceneName;
        for (Lib3dsMaterial* m = file->materials; m; m = m->next) {
            std::string map = m->texture1_map.name;
            SCOPED_TRACE(std::string(sceneName) + " material " + m->name + " map " + map);
            ASSERT_FALSE(map.empty());
            EXPECT_TRUE(archive.decode(map.c_str()).image);
        }
        lib3ds_file_free(file);
    }
}

}  // namespace
