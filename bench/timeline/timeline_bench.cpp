// Cost of one timeline tick (the timer thread's whole job every 20 ms), and of an archive
// lookup and load next to zlib's bare inflation of the same entry.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/archive.h"
#include "timeline/timeline.h"

namespace {

// Walks the whole show, 882 frames a tick, and starts over when it has finished.
void BM_TimelineTick(benchmark::State& state) {
    TimelineState timeline;
    uint64_t frames = 0;
    for (auto _ : state) {
        frames += 882;
        timelineTick(timeline, frames);
        if (frames > 2951000) {
            timeline = TimelineState();
            frames = 0;
        }
    }
}
BENCHMARK(BM_TimelineTick);

// A 40-entry archive like the show's; the sought entry is the last, 64 KiB of text.
struct BenchArchive {
    std::string path = "/tmp/kv-bench-archive.avfs";
    std::vector<unsigned char> text, packed;
    BenchArchive() {
        for (int i = 0; text.size() < 65536; ++i) {
            const std::string line = "uniform float podzial; // line " + std::to_string(i) + "\n";
            text.insert(text.end(), line.begin(), line.end());
        }
        uLongf size = compressBound(text.size());
        packed.resize(size);
        compress2(packed.data(), &size, text.data(), text.size(), 9);
        packed.resize(size);
        FILE* out = fopen(path.c_str(), "wb");
        unsigned char header[29] = {};
        header[25] = 40;  // entryCount, little-endian
        fwrite(header, 1, sizeof header, out);
        for (int i = 0; i < 40; ++i) {
            unsigned char field[136] = {};
            snprintf(reinterpret_cast<char*>(field), 128, "asset%02d.png", i);
            const uint32_t sizes[2] = {uint32_t(packed.size()), uint32_t(text.size())};
            for (int k = 0; k < 8; ++k)
                field[128 + k] = static_cast<unsigned char>(sizes[k / 4] >> (8 * (k % 4)));
            fwrite(field, 1, sizeof field, out);
            fwrite(packed.data(), 1, packed.size(), out);
        }
        fclose(out);
    }
    ~BenchArchive() { remove(path.c_str()); }
};
BenchArchive& benchArchive() {
    static BenchArchive archive;
    return archive;
}

void BM_ArchiveLoadLastEntry(benchmark::State& state) {
    Archive archive;
    archive.quiet = true;
    archive.open(benchArchive().path.c_str());
    for (auto _ : state) {
        unsigned char* block = archive.load("ASSET39.PNG");
        benchmark::DoNotOptimize(block);
        free(block);
    }
    fclose(archive.file);
}
BENCHMARK(BM_ArchiveLoadLastEntry);

void BM_ArchiveEntrySizeLastEntry(benchmark::State& state) {
    Archive archive;
    archive.quiet = true;
    archive.open(benchArchive().path.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(archive.entrySize("asset39.png"));
    fclose(archive.file);
}
BENCHMARK(BM_ArchiveEntrySizeLastEntry);

// The peer: zlib's uncompress of the same bytes, already in memory.
void BM_ZlibUncompressSameEntry(benchmark::State& state) {
    const BenchArchive& a = benchArchive();
    std::vector<unsigned char> out(a.text.size());
    for (auto _ : state) {
        uLongf size = out.size();
        benchmark::DoNotOptimize(uncompress(out.data(), &size, a.packed.data(), a.packed.size()));
    }
}
BENCHMARK(BM_ZlibUncompressSameEntry);

}  // namespace

BENCHMARK_MAIN();
