// "zu_p.3ds": a night flight into a temple courtyard. The camera comes in low
// from outside the courtyard wall, passes through the paifang gate, rises
// over the bronze incense burner and swings round the three-tiered hall with
// its spinning roof ornament. 170 frames: 3.4 s at 50 frames per second.
#include "scene_builder.h"

#include <cmath>
#include <string>

namespace scenegen {

static const int kFrames = 170;

static void materials(SceneBuilder& s) {
    s.material("Ground", "floor.jpg", {0.55f, 0.5f, 0.42f});
    s.material("Stone", "stone.jpg", {0.7f, 0.68f, 0.62f});
    s.material("Marble", "marble.png", {0.9f, 0.88f, 0.84f});
    s.material("RedWood", "wood.jpg", {0.78f, 0.2f, 0.12f});
    s.material("DarkWood", "wood.jpg", {0.42f, 0.28f, 0.18f});
    s.material("Plaster", "wall.png", {0.9f, 0.84f, 0.72f});
    s.material("RoofTile", "stone.jpg", {0.3f, 0.48f, 0.42f});
    s.material("Bronze", "metal.png", {0.85f, 0.62f, 0.3f});
    s.material("Lantern", "lamp.png", {1.0f, 0.55f, 0.25f});
    // Moonlit clouds for the night sky round the whole scene.
    s.material("Sky", "cloud.jpg", {0.28f, 0.33f, 0.52f});
    // Paper screens: let a little light through.
    s.material("Paper", "glass.png", {0.95f, 0.9f, 0.75f}, 0.3f, true);
}

static void courtyard(SceneBuilder& s) {
    MeshData ground("Ground");
    ground.quad({-1200, -1300, 0}, {1200, -1300, 0}, {1200, 1300, 0}, {-1200, 1300, 0}, "Ground",
                250);
    s.object(ground);

    // Courtyard wall with an opening at the front for the gate axis.
    MeshData wall("CourtWall");
    const float h = 220, t = 20;
    wall.box({-1200, 1300 - t, 0}, {1200, 1300 + t, h}, "Plaster", 160, {}, false, 16);
    wall.box({-1200 - t, -1300, 0}, {-1200 + t, 1300, h}, "Plaster", 160, {}, false, 16);
    wall.box({1200 - t, -1300, 0}, {1200 + t, 1300, h}, "Plaster", 160, {}, false, 16);
    wall.box({-1200, -1300 - t, 0}, {-260, -1300 + t, h}, "Plaster", 160, {}, false, 16);
    wall.box({260, -1300 - t, 0}, {1200, -1300 + t, h}, "Plaster", 160, {}, false, 16);
    // Tiled coping along the top.
    wall.box({-1210, 1280, h}, {1210, 1320, h + 16}, "RoofTile", 100, {}, false, 16);
    wall.box({-1230, -1300, h}, {-1170, 1300, h + 16}, "RoofTile", 100, {}, false, 16);
    wall.box({1170, -1300, h}, {1230, 1300, h + 16}, "RoofTile", 100, {}, false, 16);
    wall.box({-1210, -1330, h}, {-250, -1270, h + 16}, "RoofTile", 100, {}, false, 16);
    wall.box({250, -1330, h}, {1210, -1270, h + 16}, "RoofTile", 100, {}, false, 16);
    s.object(wall);

    // Stone lanterns lining the path.
    MeshData lamps("PathLamps");
    for (float y : {-1000.f, -450.f, 100.f}) {
        for (float x : {-170.f, 170.f}) {
            lamps.box({x - 18, y - 18, 0}, {x + 18, y + 18, 90}, "Stone", 60, {}, false, 16);
            lamps.box({x - 26, y - 26, 90}, {x + 26, y + 26, 130}, "Lantern", 52, {}, false, 0);
            lamps.box({x - 34, y - 34, 130}, {x + 34, y + 34, 142}, "Stone", 60);
        }
    }
    s.object(lamps);
}

// The sky: a drum round the whole scene and a lid over it, facing inwards (the show culls
// back faces whatever the material says), inside the far plane (5000) from anywhere the
// camera flies. One cloud tile to each of the 24 sides, so the tiles meet without a seam.
static void sky(SceneBuilder& s) {
    const int sides = 24;
    const float radius = 2800, top = 2100, bottom = -20;
    MeshData drum("Sky");
    for (int i = 0; i < sides; ++i) {
        float a0 = 6.2831853f * i / sides, a1 = 6.2831853f * (i + 1) / sides;
        Vec3 p0{radius * std::cos(a0), radius * std::sin(a0), bottom};
        Vec3 p1{radius * std::cos(a1), radius * std::sin(a1), bottom};
        float width = std::hypot(p1.x - p0.x, p1.y - p0.y);
        drum.quad(p1, p0, p0 + Vec3{0, 0, top - bottom}, p1 + Vec3{0, 0, top - bottom}, "Sky",
                  width);
    }
    // The lid: a ring of the same 24 sides seen from below, and a square over its hole,
    // a little higher so the two never fight for the same depth; its corners stay well
    // inside the drum.
    const float hole = 1500;
    for (int i = 0; i < sides; ++i) {
        float a0 = 6.2831853f * i / sides, a1 = 6.2831853f * (i + 1) / sides;
        Vec3 o0{radius * std::cos(a0), radius * std::sin(a0), top};
        Vec3 o1{radius * std::cos(a1), radius * std::sin(a1), top};
        Vec3 i0{hole * std::cos(a0), hole * std::sin(a0), top};
        Vec3 i1{hole * std::cos(a1), hole * std::sin(a1), top};
        drum.quad(o1, o0, i0, i1, "Sky", std::hypot(o1.x - o0.x, o1.y - o0.y));
    }
    drum.box({-hole, -hole, top + 40}, {hole, hole, top + 50}, "Sky", 1000, {}, false,
             1 | 2 | 4 | 8 | 32);
    s.object(drum);
}

static void gate(SceneBuilder& s) {
    MeshData g("Gate");
    const float y = -700;
    for (float x : {-200.f, 200.f}) {
        g.box({x - 40, y - 40, 0}, {x + 40, y + 40, 30}, "Stone", 60, {}, false, 16);
        g.prism({x, y, 30}, 26, 24, 400, 10, "RedWood", 80);
    }
    g.box({-290, y - 22, 300}, {290, y + 22, 325}, "RedWood", 100);
    g.box({-320, y - 28, 370}, {320, y + 28, 420}, "RedWood", 100);
    g.box({-120, y - 6, 325}, {120, y + 6, 370}, "DarkWood", 60);
    g.hipRoof(-350, y - 80, 350, y + 80, 420, 480, 55, "RoofTile", 90);
    s.object(g);

    // Bronze incense burner on three legs in the middle of the court.
    MeshData c("Burner");
    const Vec3 at{0, -100, 0};
    for (int i = 0; i < 3; ++i) {
        float a = 2.0944f * i;
        Vec3 leg = at + Vec3{50 * std::cos(a), 50 * std::sin(a), 0};
        c.prism(leg, 8, 6, 40, 6, "Bronze", 40);
    }
    c.prism(at + Vec3{0, 0, 40}, 55, 80, 70, 16, "Bronze", 100);
    c.prism(at + Vec3{0, 0, 110}, 84, 84, 8, 16, "Bronze", 100, true);
    s.object(c);
}

static void hall(SceneBuilder& s) {
    MeshData base("Platform");
    base.box({-520, 280, 0}, {520, 920, 90}, "Stone", 120, {}, false, 16);
    for (int k = 0; k < 3; ++k)
        base.box({-200, 280 - 40.f * (3 - k), 0}, {200, 280, 30.f * (k + 1)}, "Marble", 80, {},
                 false, 16);
    s.object(base);

    MeshData cols("Columns");
    auto column = [&](float x, float y) {
        cols.box({x - 32, y - 32, 90}, {x + 32, y + 32, 110}, "Stone", 60, {}, false, 16);
        cols.prism({x, y, 110}, 24, 22, 290, 10, "RedWood", 80);
    };
    for (float x : {-450.f, -270.f, -90.f, 90.f, 270.f, 450.f}) {
        column(x, 330);
        column(x, 870);
    }
    for (float y : {510.f, 690.f}) {
        column(-470, y);
        column(470, y);
    }
    // Ring beam on the columns.
    cols.box({-500, 310, 400}, {500, 350, 440}, "RedWood", 100);
    cols.box({-500, 850, 400}, {500, 890, 440}, "RedWood", 100);
    cols.box({-500, 350, 400}, {-460, 850, 440}, "RedWood", 100);
    cols.box({460, 350, 400}, {500, 850, 440}, "RedWood", 100);
    s.object(cols);

    MeshData walls("HallWalls");
    walls.box({-330, 450, 90}, {330, 780, 400}, "Plaster", 140, {}, false, 16 | 32);
    walls.box({-80, 442, 90}, {80, 450, 310}, "DarkWood", 80, {}, false, 16);
    for (float x : {-270.f, 140.f}) {
        const float y = 446;
        walls.quad({x, y, 180}, {x + 130, y, 180}, {x + 130, y, 330}, {x, y, 330}, "Paper", 65);
    }
    // Second storey.
    walls.box({-260, 480, 560}, {260, 720, 690}, "Plaster", 120, {}, false, 16 | 32);
    for (float x : {-250.f, 250.f})
        for (float y : {490.f, 710.f}) walls.prism({x, y, 560}, 14, 14, 130, 8, "RedWood", 60);
    s.object(walls);

    MeshData roofs("Roofs");
    roofs.hipRoof(-610, 220, 610, 980, 440, 560, 200, "RoofTile", 120);
    roofs.hipRoof(-390, 370, 390, 830, 690, 790, 150, "RoofTile", 100);
    roofs.hipRoof(-190, 500, 190, 700, 790, 870, 80, "RoofTile", 80);
    s.object(roofs);
}

// Spire on the top roof; the ornament spins on it (a child node), and four
// lanterns hang from the eaves, swinging in the night wind.
static void ornaments(SceneBuilder& s) {
    const Vec3 top{0, 600, 870};
    MeshData spire("Spire");
    spire.prism(top, 16, 6, 120, 8, "Bronze", 60);
    spire.prism(top + Vec3{0, 0, 120}, 14, 2, 30, 8, "Bronze", 40);
    Lib3dsNode* spireNode = s.object(spire, top);

    MeshData vane("Vane");
    const Vec3 hub = top + Vec3{0, 0, 80};
    vane.box({-70, -5, -6}, {70, 5, 6}, "Bronze", 40, {hub, 0});
    vane.box({-70, -5, -6}, {70, 5, 6}, "Bronze", 40, {hub, 1.5708f});
    vane.box({-12, -12, -12}, {12, 12, 12}, "Lantern", 24, {hub, 0.7854f});
    std::vector<SpinKey> spin;
    for (int f = 0; f <= kFrames; f += 17) spin.push_back({f, 0.6283f * f / 17});
    s.object(vane, hub, spireNode, {}, {0, 0, 1}, spin);

    int n = 0;
    for (float x : {-560.f, 560.f}) {
        for (float y : {270.f, 930.f}) {
            ++n;
            const Vec3 hang{x, y, 440};
            MeshData l("Lantern" + std::to_string(n));
            l.box({x - 2, y - 2, 400}, {x + 2, y + 2, 440}, "DarkWood", 20, {}, false, 16 | 32);
            l.prism({x, y, 350}, 16, 20, 50, 8, "Lantern", 40, true);
            l.prism({x, y, 344}, 10, 10, 6, 8, "Bronze", 20);
            std::vector<SpinKey> sway;
            for (int f = 0, i = n; f <= kFrames; f += 34, ++i)
                sway.push_back({f, (i % 2 ? 0.2f : -0.2f)});
            s.object(l, hang, nullptr, {}, {n % 2 ? 1.f : 0.f, n % 2 ? 0.f : 1.f, 0}, sway);
        }
    }
}

bool buildTemple(const std::string& path, size_t* triangles) {
    SceneBuilder s(kFrames);
    materials(s);
    sky(s);
    courtyard(s);
    gate(s);
    hall(s);
    ornaments(s);

    // The show sets the lights before the camera, so they ride with the
    // viewer: x right, y ahead, z up. The spotlight comes first so that it
    // keeps a GL light of its own.
    s.spotLight("Light01", {250, -100, 450}, {-100, 700, -150}, {0.7f, 0.75f, 0.95f}, 40, 70);
    s.omniLight("Light02", {-150, 300, 150}, {1.0f, 0.8f, 0.55f});

    s.camera("Camera01",
             {{0, {0, -1250, 150}},
              {50, {0, -800, 215}},
              {90, {-40, -380, 260}},
              {130, {-420, -60, 470}},
              {170, {-820, -330, 600}}},
             {{0, {0, -300, 300}},
              {50, {0, 200, 300}},
              {90, {0, 600, 420}},
              {130, {0, 600, 480}},
              {170, {40, 640, 470}}},
             {{0, 0}, {90, -0.06f}, {170, 0.04f}});
    if (triangles) *triangles = s.triangles();
    return s.save(path);
}

}  // namespace scenegen
