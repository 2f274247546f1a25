// Authoring helpers for the show's .3ds scenes: geometry is gathered in plain
// vectors, then handed to lib3ds 1.3 together with materials, lights, cameras
// and the keyframer tree, and written with lib3ds_file_save.
//
// Coordinates are 3D Studio's: z up, y forward. The show turns the world by
// -90 degrees about x, so a scene reads as "y is the depth axis".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Lib3dsFile;
struct Lib3dsNode;

namespace scenegen {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// A placement: rotate by `turn` radians about z, then move by `at`.
struct Place {
    Vec3 at;
    float turn = 0;
    Vec3 apply(Vec3 p) const;
};

// Triangle soup with per-point texture coordinates, one material per face.
class MeshData {
public:
    explicit MeshData(std::string name) : name_(std::move(name)) {}

    // Quad p0 p1 p2 p3 counter-clockwise seen from its visible side; the
    // texture repeats every `tile` units along the edges p0-p1 and p0-p3.
    void quad(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, const std::string& material, float tile,
              uint32_t smoothing = 0);
    // Axis-aligned box (before placement) from lo to hi; `inward` shows the
    // inside faces (rooms), otherwise the outside. Faces whose bit is set in
    // `skip` are left out: 1 -x, 2 +x, 4 -y, 8 +y, 16 bottom, 32 top.
    void box(Vec3 lo, Vec3 hi, const std::string& material, float tile, const Place& place = {},
             bool inward = false, unsigned skip = 0);
    // Upright prism standing on `base`, `sides` faces, smooth shaded, no caps
    // unless `topCap`. Radius may taper from r0 at the bottom to r1 at the top.
    void prism(Vec3 base, float r0, float r1, float height, int sides, const std::string& material,
               float tile, bool topCap = false);
    // Hip roof: a frustum from the rectangle lo..hi at height z0 to the
    // rectangle inset by `inset` at z1, plus a top slab; the eaves flare a
    // little so the silhouette reads as a temple roof.
    void hipRoof(float x0, float y0, float x1, float y1, float z0, float z1, float inset,
                 const std::string& material, float tile);

    // Disc in the x-z plane facing -y (a gong), textured across its face.
    void disc(Vec3 centre, float radius, int sides, const std::string& material);

    const std::string& name() const { return name_; }
    size_t triangles() const { return faces_.size(); }

private:
    friend class SceneBuilder;
    struct Face {
        uint16_t a, b, c;
        std::string material;
        uint32_t smoothing;
    };
    uint16_t point(Vec3 p, float u, float v);
    void tri(uint16_t a, uint16_t b, uint16_t c, const std::string& material, uint32_t smoothing);

    std::string name_;
    std::vector<Vec3> pos_;
    std::vector<float> uv_;  // two per point
    std::vector<Face> faces_;
};

struct Key3 {
    int frame;
    Vec3 value;
};
struct Key1 {
    int frame;
    float value;
};
// Rotation about a fixed axis, given as the absolute angle (radians) at each
// key; converted to the relative angle-axis keys a .3ds file stores.
struct SpinKey {
    int frame;
    float angle;
};

class SceneBuilder {
public:
    explicit SceneBuilder(int frames);
    ~SceneBuilder();
    SceneBuilder(const SceneBuilder&) = delete;
    SceneBuilder& operator=(const SceneBuilder&) = delete;

    void material(const std::string& name, const std::string& texture, Vec3 diffuse,
                  float transparency = 0, bool twoSided = false);

    // A mesh and its object node. The mesh matrix is a translation to
    // `origin`, the node moves that origin along `path` and turns the object
    // about `axis` through `spin`, so keyframes animate it in place. The
    // parent (0 for none) must have been added before.
    Lib3dsNode* object(const MeshData& mesh, Vec3 origin = {}, Lib3dsNode* parent = nullptr,
                       std::vector<Key3> path = {}, Vec3 axis = {0, 0, 1},
                       std::vector<SpinKey> spin = {});

    // A camera object and its camera and target nodes (both carry `name`).
    void camera(const std::string& name, const std::vector<Key3>& position,
                const std::vector<Key3>& target, const std::vector<Key1>& roll = {});

    void omniLight(const std::string& name, Vec3 position, Vec3 colour);
    void spotLight(const std::string& name, Vec3 position, Vec3 target, Vec3 colour, float hotspot,
                   float falloff);

    size_t triangles() const { return triangles_; }
    bool save(const std::string& path);

private:
    Lib3dsNode* newNode(Lib3dsNode* node, const std::string& name, Lib3dsNode* parent);

    Lib3dsFile* file_;
    // Where each object node's own origin lies, so that a child can be placed
    // relative to its parent's frame.
    std::map<const Lib3dsNode*, Vec3> origins_;
    uint16_t nextId_ = 0;
    size_t triangles_ = 0;
};

// The two scenes of the show.
bool buildTemple(const std::string& path, size_t* triangles);
bool buildCorridor(const std::string& path, size_t* triangles);

}  // namespace scenegen
