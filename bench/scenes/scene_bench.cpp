// Reading, keyframe evaluation over every frame, and corner normals of the show's two
// scenes: ours next to lib3ds 1.3 (read from the same bytes in memory through its I/O
// callbacks). Not equal work: our reader checks every length and count, lib3ds none.
#include <benchmark/benchmark.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/mesh.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/keyframes.h"
#include "assets/model3ds.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Both scenes, made once into a folder of this process's own.
const Bytes& scene(const char* name) {
    static std::string dir;
    static Bytes scenes[2];
    // Any name other than "zu_p.3ds" selects the second scene; the indices must agree with the
    // order of the loop below.
    int which = std::strcmp(name, "zu_p.3ds") == 0 ? 0 : 1;
    // A non-empty dir marks the work as done, so the first call for either name makes and loads
    // both scenes.
    if (dir.empty()) {
        dir = "/tmp/kv-scene-bench-" + std::to_string(getpid());
        // MAKESCENES has to be a string literal from the build, as it is joined to its neighbours
        // at compile time. The single quotes let the paths contain spaces.
        std::string cmd = "mkdir -p '" + dir + "' && '" MAKESCENES "' '" + dir + "' > /dev/null";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "scene_bench: makescenes failed\n");
        for (int i = 0; i < 2; i++) {
            std::ifstream in(dir + "/" + (i == 0 ? "zu_p.3ds" : "koryt1.3ds"), std::ios::binary);
            scenes[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // The bytes are in memory by now, so the folder is not needed again.
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    return scenes[which];
}

// The state behind the lib3ds callbacks: a read cursor over bytes it does not own, which must
// outlive it.
struct Memory {
    const Bytes* bytes;
    long position;
};
Lib3dsBool memoryError(void*) { return LIB3DS_FALSE; }
long memorySeek(void* self, long offset, Lib3dsIoSeek origin) {
    Memory* m = static_cast<Memory*>(self);
    long base = origin == LIB3DS_SEEK_SET   ? 0
                : origin == LIB3DS_SEEK_CUR ? m->position
                                            : (long)m->bytes->size();
    // The result is not clamped to the size; from a position past the end, memoryRead delivers 0
    // bytes.
    m->position = base + offset;
    return 0;
}
long memoryTell(void* self) { return static_cast<Memory*>(self)->position; }
size_t memoryRead(void* self, void* out, size_t n) {
    Memory* m = static_cast<Memory*>(self);
    // Comparing before subtracting keeps the unsigned difference from wrapping past the end. With
    // 100 bytes, position 90 and n = 16, left is 10, so 10 bytes are copied and the position
    // becomes 100.
    size_t left = m->position < (long)m->bytes->size() ? m->bytes->size() - m->position : 0;
    if (n > left) n = left;
    std::memcpy(out, m->bytes->data() + m->position, n);
    m->position += (long)n;
    return n;
}

// Parses a scene with lib3ds from memory; the caller frees the result, which is null if the read
// fails. The io object points at the local cursor, so it is used and freed before this returns.
Lib3dsFile* lib3dsRead(const Bytes& bytes) {
    Memory memory = {&bytes, 0};
    Lib3dsFile* file = lib3ds_file_new();
    // The last callback is the one for writing, which reading has no use for.
    Lib3dsIo* io = lib3ds_io_new(&memory, memoryError, memorySeek, memoryTell, memoryRead, nullptr);
    if (!lib3ds_file_read(file, io)) {
        lib3ds_file_free(file);
        file = nullptr;
    }
    lib3ds_io_free(io);
    return file;
}

void Read_Ours(benchmark::State& state, const char* name) {
    // Fetched before the loop, so making the scenes is not timed. Each iteration covers both the
    // parse and the release, here and in the lib3ds version.
    const Bytes& bytes = scene(name);
    for (auto _ : state) {
        Scene3ds* s = read3ds(bytes.data(), bytes.size(), nullptr, 0);
        benchmark::DoNotOptimize(s);
        free3ds(s);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

void Read_Lib3ds(benchmark::State& state, const char* name) {
    const Bytes& bytes = scene(name);
    for (auto _ : state) {
        Lib3dsFile* f = lib3dsRead(bytes);
        benchmark::DoNotOptimize(f);
        lib3ds_file_free(f);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

// Every frame of the scene once: what the show spends on keyframes while it plays it.
void EvalAllFrames_Ours(benchmark::State& state, const char* name) {
    // Parsed once outside the timing; the loop then evaluates frames 0 to frames - 1 in the same
    // scene object.
    Scene3ds* s = read3ds(scene(name).data(), scene(name).size(), nullptr, 0);
    for (auto _ : state)
        for (int f = 0; f < s->frames; f++) evaluateScene(s, (float)f);
    // An item is one frame, so items per second reads as frames evaluated per second: 50
    // iterations over 100 frames count as 5000.
    state.SetItemsProcessed((int64_t)state.iterations() * s->frames);
    free3ds(s);
}

void EvalAllFrames_Lib3ds(benchmark::State& state, const char* name) {
    Lib3dsFile* file = lib3dsRead(scene(name));
    for (auto _ : state)
        for (int f = 0; f < file->frames; f++) lib3ds_file_eval(file, (float)f);
    state.SetItemsProcessed((int64_t)state.iterations() * file->frames);
    lib3ds_file_free(file);
}

void Normals_Ours(benchmark::State& state, const char* name) {
    Scene3ds* s = read3ds(scene(name).data(), scene(name).size(), nullptr, 0);
    for (auto _ : state)
        for (const Mesh3ds& mesh : s->meshes) {
            // Three corners a face with three floats each, so 2 faces take 18 floats, handed over
            // as rows of three. The allocation is inside the timing, as it is for lib3ds.
            std::vector<float> normals(9 * mesh.faces.size());
            calculateNormals(mesh, reinterpret_cast<float(*)[3]>(normals.data()));
            benchmark::DoNotOptimize(normals.data());
        }
    free3ds(s);
}

void Normals_Lib3ds(benchmark::State& state, const char* name) {
    Lib3dsFile* file = lib3dsRead(scene(name));
    for (auto _ : state)
        for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
            // One vector per corner and one to spare, so 12 faces give 37 and a mesh without faces
            // still has a buffer.
            std::vector<Lib3dsVector> normals(3 * mesh->faces + 1);
            lib3ds_mesh_calculate_normals(mesh, normals.data());
            benchmark::DoNotOptimize(normals.data());
        }
    lib3ds_file_free(file);
}

}  // namespace

// Registers a function once per scene, as fn/zu_p and fn/koryt1. The file names must be those
// scene() knows, and the last semicolon comes from the place of use.
#define SCENE_BENCH(fn)                      \
    BENCHMARK_CAPTURE(fn, zu_p, "zu_p.3ds"); \
    BENCHMARK_CAPTURE(fn, koryt1, "koryt1.3ds")
SCENE_BENCH(Read_Ours);
SCENE_BENCH(Read_Lib3ds);
SCENE_BENCH(EvalAllFrames_Ours);
SCENE_BENCH(EvalAllFrames_Lib3ds);
SCENE_BENCH(Normals_Ours);
SCENE_BENCH(Normals_Lib3ds);

BENCHMARK_MAIN();
