// "koryt1.3ds": the long pillared hall that leads to the gong.
//
// Frame 0 is shown at 7.26 s of the music and the show switches cameras by
// name, so the three cameras are cut to the music:
//   Camera01  frames 0..1290   walks the hall from the door; it leans away
//                              from the side where each intro card appears
//                              (right at frame 185, left at 366, right at 566),
//                              turns to the lanterns and banners on the right
//                              (frame 760, 22.5 s), stops before the lacquered
//                              doors that close the hall's far half (900), which
//                              swing open (from 930) for the rush through them
//                              into the flash (frame 1087).
//   Camera02  frames 1150..1290 (30.3 s) a low dolly across the hall,
//                              looking up at the lanterns and capitals.
//   Camera03  frames 1287..1520 (33.0 s) rushes past the lanterns, rolling,
//                              towards the gong at the far end.
// Camera01 keeps going until 1290 because the switch to Camera02 can be
// missed by the show's timer; the cut then goes straight to Camera03.
#include "scene_builder.h"

#include <algorithm>
#include <string>

namespace scenegen {

static const int kFrames = 1520;
static const float kHalfWidth = 220, kHeight = 380, kLength = 3800;

static void materials(SceneBuilder& s) {
    s.material("Floor", "floor.jpg", {0.72f, 0.66f, 0.58f});
    s.material("Wall", "wall.png", {0.8f, 0.72f, 0.62f});
    s.material("Ceiling", "stone.jpg", {0.55f, 0.52f, 0.5f});
    s.material("Beam", "wood.jpg", {0.5f, 0.3f, 0.18f});
    s.material("Door", "wood.jpg", {0.36f, 0.2f, 0.12f});
    // Marble under the torch beam: a mid tone, so that the lit side keeps its veins and
    // the far pillars do not burn out to white.
    s.material("Pillar", "marble.png", {0.62f, 0.6f, 0.57f});
    s.material("Lacquer", "wood.jpg", {0.7f, 0.16f, 0.09f});
    s.material("Iron", "metal.png", {0.3f, 0.28f, 0.27f});
    s.material("Plinth", "stone.jpg", {0.62f, 0.6f, 0.56f});
    s.material("Banner", "wall.png", {0.72f, 0.1f, 0.08f}, 0, true);
    s.material("Bronze", "metal.png", {0.86f, 0.62f, 0.3f});
    s.material("Flame", "lamp.png", {1.0f, 0.62f, 0.3f});
    s.material("Glass", "glass.png", {1.0f, 0.86f, 0.62f}, 0.45f, true);
}

static void hall(SceneBuilder& s) {
    MeshData floor("Floor");
    floor.quad({-kHalfWidth, 0, 0}, {kHalfWidth, 0, 0}, {kHalfWidth, kLength, 0},
               {-kHalfWidth, kLength, 0}, "Floor", 110);
    s.object(floor);

    MeshData walls("Walls");
    walls.box({-kHalfWidth, 0, 0}, {kHalfWidth, kLength, kHeight}, "Wall", 160, {}, true, 16 | 32);
    walls.box({-110, 0, 0}, {110, 8, 290}, "Door", 110, {}, false, 1 | 2 | 4 | 16);
    s.object(walls);

    MeshData ceiling("Ceiling");
    ceiling.quad({-kHalfWidth, 0, kHeight}, {-kHalfWidth, kLength, kHeight},
                 {kHalfWidth, kLength, kHeight}, {kHalfWidth, 0, kHeight}, "Ceiling", 160);
    for (float y = 300; y < kLength; y += 300)
        ceiling.box({-kHalfWidth, y - 18, kHeight - 40}, {kHalfWidth, y + 18, kHeight}, "Beam", 90,
                    {}, false, 1 | 2 | 32);
    s.object(ceiling);

    // Two rows of pillars with plinths and capitals, a flame sconce on the
    // inner face of each and a red banner on the wall between them.
    MeshData pillars("Pillars");
    MeshData banners("Banners");
    for (int k = 0; k < 12; ++k) {
        float y = 150 + 300.f * k;
        for (float side : {-1.f, 1.f}) {
            float x = 175 * side;
            pillars.box({x - 32, y - 32, 0}, {x + 32, y + 32, 30}, "Plinth", 64, {}, false, 16);
            pillars.prism({x, y, 30}, 22, 20, 300, 12, "Pillar", 70);
            pillars.box({x - 34, y - 34, 330}, {x + 34, y + 34, 352}, "Plinth", 68, {}, false, 16);
            float inner = x - 24 * side;
            pillars.box({inner - 5, y - 7, 210}, {inner + 5, y + 7, 240}, "Flame", 20, {}, false,
                        16);
            if (k > 0) {
                float wy = y - 150, wx = (kHalfWidth - 3) * side;
                // Facing the hall: counter-clockwise as seen from inside.
                Vec3 a{wx, wy + 45 * side, 110}, b{wx, wy - 45 * side, 110};
                banners.quad(a, b, b + Vec3{0, 0, 210}, a + Vec3{0, 0, 210}, "Banner", 90);
            }
        }
    }
    s.object(pillars);
    s.object(banners);
}

// Six glass lanterns hang from a bronze rail along the ceiling; the rail is
// their parent node, each lantern swings about its hook.
static void lanterns(SceneBuilder& s) {
    MeshData rail("LampRail");
    rail.box({-4, 120, kHeight - 46}, {4, kLength - 120, kHeight - 40}, "Bronze", 60);
    const Vec3 railOrigin{0, kLength / 2, kHeight - 43};
    Lib3dsNode* railNode = s.object(rail, railOrigin);

    for (int k = 0; k < 6; ++k) {
        float y = 300 + 600.f * k;
        const Vec3 hook{0, y + 150, kHeight - 46};
        MeshData l("Lamp0" + std::to_string(k + 1));
        l.box({-2, y + 148, 300}, {2, y + 152, kHeight - 46}, "Bronze", 20, {}, false, 16 | 32);
        l.prism({0, y + 150, 296}, 14, 24, 8, 6, "Bronze", 30);
        l.prism({0, y + 150, 246}, 22, 22, 50, 6, "Glass", 40);
        l.prism({0, y + 150, 240}, 18, 18, 6, 6, "Bronze", 30);
        std::vector<SpinKey> sway;
        for (int f = 0, i = k; f <= kFrames; f += 95, ++i)
            sway.push_back({f, (i % 2 ? 0.12f : -0.12f)});
        s.object(l, hook, railNode, {}, {1, 0, 0}, sway);
    }
}

// Two lacquered door leaves between the seventh pair of pillars, each turning about its
// hinge post: shut while the camera comes up to them, open as it rushes through.
static void doors(SceneBuilder& s) {
    const float y = 1950, hinge = 153, height = 296;
    MeshData lintel("DoorLintel");
    lintel.box({-hinge, y - 8, height}, {hinge, y + 8, 330}, "Beam", 90);
    s.object(lintel);
    for (float side : {-1.f, 1.f}) {
        MeshData leaf(side < 0 ? "DoorLeafL" : "DoorLeafR");
        float x0 = side * hinge, x1 = 0;
        leaf.box({std::min(x0, x1), y - 5, 0}, {std::max(x0, x1), y + 5, height}, "Lacquer", 150);
        // Iron studs in three rows across each leaf.
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 4; ++k) {
                float x = side * (25 + 34.f * k), z = 60 + 90.f * row;
                leaf.box({x - 5, y - 9, z - 5}, {x + 5, y - 5, z + 5}, "Iron", 20, {}, false, 8);
            }
        const float open = -1.75f * side;
        s.object(leaf, {x0, y, 0}, nullptr, {}, {0, 0, 1},
                 {{0, 0}, {930, 0}, {1030, open}, {kFrames, open}});
    }
}

// The far end: a great bronze gong in a wooden frame, flanked by braziers.
static void gong(SceneBuilder& s) {
    const float y = 3600;
    MeshData frame("GongFrame");
    for (float x : {-175.f, 175.f})
        frame.box({x - 14, y - 14, 0}, {x + 14, y + 14, 360}, "Beam", 90);
    frame.box({-200, y - 16, 340}, {200, y + 16, 370}, "Beam", 90, {}, false, 32);
    for (float x : {-120.f, 120.f}) {
        frame.prism({x, y - 200, 0}, 10, 14, 90, 8, "Bronze", 40);
        frame.prism({x, y - 200, 90}, 26, 40, 30, 12, "Bronze", 60, true);
        frame.box({x - 16, y - 216, 120}, {x + 16, y - 184, 150}, "Flame", 32, {}, false, 16);
    }
    s.object(frame);

    MeshData disc("Gong");
    const Vec3 centre{0, y - 4, 190};
    disc.disc(centre, 130, 32, "Bronze");
    disc.disc(centre + Vec3{0, -2, 0}, 34, 16, "Flame");
    disc.prism(centre + Vec3{0, 0, 130}, 2, 2, 20, 4, "Bronze", 20);
    std::vector<SpinKey> swing;
    for (int f = 0, i = 0; f <= kFrames; f += 150, ++i)
        swing.push_back({f, i % 2 ? 0.05f : -0.05f});
    s.object(disc, centre + Vec3{0, 0, 150}, nullptr, {}, {1, 0, 0}, swing);
}

bool buildCorridor(const std::string& path, size_t* triangles) {
    SceneBuilder s(kFrames);
    materials(s);
    hall(s);
    lanterns(s);
    doors(s);
    gong(s);

    // Viewer-relative lights (x right, y ahead, z up): a warm torch beam
    // from just behind the viewer, and a cool fill ahead.
    s.spotLight("Light01", {0, -20, 60}, {0, 600, -100}, {1.0f, 0.88f, 0.72f}, 35, 60);
    s.omniLight("Light02", {0, 250, 150}, {0.5f, 0.56f, 0.75f});

    s.camera("Camera01",
             {{0, {0, 110, 55}},
              {180, {0, 420, 160}},
              {370, {15, 800, 170}},
              {570, {0, 1200, 170}},
              {760, {-70, 1480, 150}},
              {900, {0, 1700, 165}},
              {1000, {0, 1780, 170}},
              {1090, {0, 2150, 165}},
              {1300, {0, 2500, 175}},
              {kFrames, {0, 2900, 175}}},
             {{0, {0, 600, 250}},
              {180, {-70, 1000, 175}},
              {370, {80, 1400, 170}},
              {570, {-80, 1800, 165}},
              {760, {175, 1700, 230}},
              {900, {0, 2300, 170}},
              {1000, {0, 2500, 175}},
              {1090, {0, 2800, 190}},
              {1300, {0, 3200, 185}},
              {kFrames, {0, 3600, 190}}});
    s.camera("Camera02",
             {{0, {-120, 2250, 40}},
              {1150, {-120, 2250, 40}},
              {1290, {110, 2430, 70}},
              {kFrames, {110, 2430, 70}}},
             {{0, {0, 2650, 300}},
              {1150, {0, 2650, 300}},
              {1290, {-60, 2780, 280}},
              {kFrames, {-60, 2780, 280}}},
             {{0, 0.0f}, {1150, 0.0f}, {1290, 0.12f}, {kFrames, 0.12f}});
    s.camera("Camera03",
             {{0, {-100, 2480, 265}},
              {1287, {-100, 2480, 265}},
              {1400, {-50, 2950, 215}},
              {kFrames, {0, 3300, 195}}},
             {{0, {0, 3600, 180}},
              {1287, {0, 3600, 180}},
              {1400, {0, 3600, 190}},
              {kFrames, {0, 3596, 195}}},
             {{0, 0.0f}, {1287, 0.0f}, {1400, -0.1f}, {kFrames, 0.0f}});
    if (triangles) *triangles = s.triangles();
    return s.save(path);
}

}  // namespace scenegen
