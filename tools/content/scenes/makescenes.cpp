// makescenes OUTDIR: writes OUTDIR/zu_p.3ds and OUTDIR/koryt1.3ds.
#include "scene_builder.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        // Exit status 2 marks a wrong call, 1 a scene that could not be built or written.
        std::fprintf(stderr, "usage: makescenes OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    struct Job {
        const char* name;
        bool (*build)(const std::string&, size_t*);
    } jobs[] = {{"zu_p.3ds", scenegen::buildTemple}, {"koryt1.3ds", scenegen::buildCorridor}};
    try {
        for (const Job& j : jobs) {
            size_t triangles = 0;
            std::string path = dir + "/" + j.name;
            // The first failure ends the run: if zu_p.3ds fails, koryt1.3ds is not attempted, but
            // a finished zu_p.3ds stays on disk.
            if (!j.build(path, &triangles)) {
                std::fprintf(stderr, "makescenes: cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s: %zu triangles\n", path.c_str(), triangles);
        }
    } catch (const std::exception& e) {
        // Overlong names and full meshes arrive here as exceptions.
        std::fprintf(stderr, "makescenes: %s\n", e.what());
        return 1;
    }
    return 0;
}
