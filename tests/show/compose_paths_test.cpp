// The frame drawn both ways on the real data: the scene straight into its texture with the
// grain and the frame picture folded into the compose pass, and the scene copied from the
// screen with every film layer a blended quad of its own. Both must give the same picture
// to within rounding, measured as PSNR over the 1024x768 frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/offline.h"
#include "os/files.h"
#include "show/compose.h"
#include "show/resources.h"

static const std::string dataDir =
    getenv("KV_DATA_DIR") && *getenv("KV_DATA_DIR") ? getenv("KV_DATA_DIR") : KV_DATA_DIR;

namespace {

// The show the test draws, loaded afresh for each test: its clock only runs forward, and
// each test goes to its own times in any order.
OfflineShow show;

class ComposePaths : public ::testing::Test {
protected:
    void SetUp() override {
        setDataDirectory(dataDir.c_str());
        show = OfflineShow();
        if (!openOffline(show, offlineSettings(classicPictureWidth, classicPictureHeight, 1,
                                               firstDrawnBehaviour())))
            GTEST_SKIP() << "no hidden GL window or no data.avfs in " << dataDir;
    }
    void TearDown() override { closeOffline(show); }
};

// One frame at the current show time, shortcuts on or off (the dust speck is the tick's,
// the same both ways).
std::vector<unsigned char> frameDrawn(bool shortcuts) {
    std::vector<unsigned char> rgb((size_t)classicPictureWidth * classicPictureHeight * 3);
    show.compose.shortcuts = shortcuts;
    drawOfflineFrame(show, rgb.data());
    return rgb;
}

double psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double d = (double)a[i] - (double)b[i];
        squares += d * d;
    }
    if (squares == 0) return INFINITY;
    return 10.0 * std::log10(255.0 * 255.0 / (squares / (double)a.size()));
}

// Scenes 1 and 5 show their still card again rather than drawing it again. What is shown
// again must be what drawing gives: from the third frame of a phase on, after a phase
// change, and after the scene before left its own state behind (scene 4 leaves its glow
// program in use). Each check ends on a frame drawn the other way, which draws
// everything and starts the count again.
static void expectStillCardsAsDrawn(std::initializer_list<double> times) {
    for (double time : times) {
        ASSERT_TRUE(advanceShowTo(show, time)) << time;
        frameDrawn(true);  // the first of the phase, from what came before
        std::vector<unsigned char> second = frameDrawn(true);
        std::vector<unsigned char> shownAgain = frameDrawn(true);
        std::vector<unsigned char> shownLater = frameDrawn(true);
        long lit = 0;
        for (unsigned char v : shownAgain) lit += v > 16;
        EXPECT_GT(lit, 10000) << "at " << time << " s: the frame shows something";
        EXPECT_TRUE(shownAgain == second) << "at " << time << " s";
        EXPECT_TRUE(shownLater == second) << "at " << time << " s";
        std::vector<unsigned char> drawn = frameDrawn(false);
        EXPECT_GE(psnr(drawn, shownAgain), 45.0) << "at " << time << " s";
    }
}

TEST_F(ComposePaths, OpeningCardShownAgainIsTheCardDrawn) { expectStillCardsAsDrawn({1.0, 2.0}); }

// The scene texture of a new load holds no card yet, whatever the load before showed.
TEST_F(ComposePaths, ANewLoadDrawsTheCardAgain) {
    ASSERT_TRUE(advanceShowTo(show, 1.5));
    for (int i = 0; i < 3; ++i) frameDrawn(true);  // the card is being shown again now
    closeOffline(show);
    ASSERT_TRUE(openOffline(show, offlineSettings(classicPictureWidth, classicPictureHeight, 1,
                                                  firstDrawnBehaviour())));
    expectStillCardsAsDrawn({1.5});
}

// Show times in order (the clock only runs forward): scenes 1 to 4, the flash, the tinted
// look of scene 3's last phase, both parts of scene 4. Scene 5 is another test's.
TEST_F(ComposePaths, BothWaysGiveTheSamePicture) {
    // Without them the folded way would quietly fall back to the layered one.
    ASSERT_NE(show.setup.resources.sceneFramebuffer, 0u) << "no framebuffer for the scene";
    for (GLuint layer : show.setup.resources.filmLayers)
        ASSERT_NE(layer, 0u) << "a film layer is missing";
    ASSERT_TRUE(show.setup.resources.filmUnbent.linked()) << "no film program for the plain grade";
    ASSERT_TRUE(show.setup.resources.glowPlain.linked())
        << "no glow program for scene 4's plain grade";
    const struct {
        const char* name;
        double time;
    } shots[] = {{"scene 1", 2.5},
                 {"scene 2", 6.0},
                 {"scene 3 with a card", 13.3},
                 {"flash", 29.1},
                 {"tinted corridor", 34.0},
                 {"scene 4, first part", 41.0},
                 {"scene 4, second part", 52.0}};
    for (const auto& shot : shots) {
        ASSERT_TRUE(advanceShowTo(show, shot.time)) << shot.name;
        // A model shows the keyframes its previous draw evaluated: one frame first, so
        // that both compared frames show the same instant.
        frameDrawn(true);
        std::vector<unsigned char> layered = frameDrawn(false);
        std::vector<unsigned char> folded = frameDrawn(true);
        long lit = 0;
        for (unsigned char v : folded) lit += v > 16;
        EXPECT_GT(lit, 10000) << shot.name << ": the frame shows something";
        EXPECT_GE(psnr(layered, folded), 45.0) << shot.name;
    }
}

TEST_F(ComposePaths, EndingCardsShownAgainAreTheCardsDrawn) {
    ASSERT_TRUE(advanceShowTo(show, 58.9));
    frameDrawn(true);  // scene 4, its glow program left in use
    expectStillCardsAsDrawn({60.5, 61.5, 62.5, 64.0});
}

}  // namespace

namespace {

// The cards as loading prepared them (trimmed to what shows, each character's mask and
// colours in one picture) against every card drawn whole, mask and colours one after the
// other: the intro card over the corridor, the credits and the first character, the
// greetings and the second.
TEST_F(ComposePaths, PreparedCardsGiveTheWholeCardsPicture) {
    SceneResources& scenes = show.setup.resources.scenes;
    // Without them the prepared way would be the whole one.
    ASSERT_NE(scenes.maskedCharacters[0], 0u);
    ASSERT_NE(scenes.maskedCharacters[1], 0u);
    for (TextureRow row : {texIntro1, texCredits1, texGreet3})
        ASSERT_LT(scenes.cardExtents[row].t1 - scenes.cardExtents[row].t0, 0.9f) << row;

    // What loading prepared, and the whole cards: swapped in and out around each frame.
    struct Cards {
        CardExtent extents[textureRowCount];
        GLuint masked[2];
        CardExtent maskedExtents[2];
    };
    auto take = [&](const Cards& cards) {
        std::copy(cards.extents, cards.extents + textureRowCount, scenes.cardExtents);
        std::copy(cards.masked, cards.masked + 2, scenes.maskedCharacters);
        std::copy(cards.maskedExtents, cards.maskedExtents + 2, scenes.maskedCharacterExtents);
    };
    Cards prepared, whole = {};
    std::copy(scenes.cardExtents, scenes.cardExtents + textureRowCount, prepared.extents);
    std::copy(scenes.maskedCharacters, scenes.maskedCharacters + 2, prepared.masked);
    std::copy(scenes.maskedCharacterExtents, scenes.maskedCharacterExtents + 2,
              prepared.maskedExtents);
    for (double time : {13.3, 41.0, 53.0}) {
        ASSERT_TRUE(advanceShowTo(show, time)) << time;
        frameDrawn(true);
        take(whole);
        std::vector<unsigned char> wholeCards = frameDrawn(true);
        take(prepared);
        std::vector<unsigned char> preparedCards = frameDrawn(true);
        EXPECT_GE(psnr(wholeCards, preparedCards), 45.0) << "at " << time << " s";
    }
}

}  // namespace
