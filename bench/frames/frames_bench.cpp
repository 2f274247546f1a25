// Milliseconds per frame of each scene as the offline renderer draws it (hidden window,
// off-screen target, Mesa llvmpipe), at the classic 1024x768 and at 1920x1080 and
// 3840x2160, side by side with an empty frame (clear
// and swap) and the read-back of the picture, plus the loading sequence. Run under an X
// display (xvfb-run -a -s "-screen 0 1280x1024x24" ./bench_frames); KV_DATA_DIR=DIR reads
// data.avfs from DIR instead of the build directory.
//
// Each benchmark draws the same show instant again and again: one iteration is one
// frame, and "median_ms" is the median frame over the run. The show clock only moves
// forward, so the benchmarks are registered in show order. "cpu_ms_all_threads" is the
// median CPU time of the whole process per frame, rasteriser threads included.
//
// Times on a shared machine wander by a fifth from run to run. Instructions do not:
//   LP_NUM_THREADS=0 KV_FRAMES=10 valgrind --tool=callgrind --instr-atstart=no
//     ./bench_frames --benchmark_filter=scene2        (one command line)
// counts only the timed frames (the "totals" line of the output file, over 10 frames).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "app/offline.h"
#include "gl/gl.h"
#include "os/files.h"
#include "show/compose.h"
#include "show/resources.h"
#include "timeline/timeline.h"
#include "window/window.h"

static bool ready = false;
static OfflineShow show;  // the show every benchmark draws

static double median(std::vector<double>& values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time of the whole process, the rasteriser's threads included: on a shared machine
// it says more about the cost of a frame than the wall clock does.
static double processCpuMs() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

template <typename Draw>
static void timeFrames(benchmark::State& state, Draw draw) {
    if (!ready) {
        state.SkipWithError("no offline GL context or no data");
        return;
    }
    std::vector<double> ms, cpu;
    // Under callgrind only the timed frames are counted, after two that compile the
    // rasteriser's shader variants.
    draw();
    draw();
    glFinish();
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double cpuStart = processCpuMs();
        draw();
        glFinish();  // llvmpipe rasterises on its own threads: wait for the pixels
        cpu.push_back(processCpuMs() - cpuStart);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    state.counters["median_ms"] = median(ms);
    state.counters["cpu_ms_all_threads"] = median(cpu);
}

static void BM_EmptyFrame(benchmark::State& state) {
    timeFrames(state, [] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        swapBuffers();
    });
}

static void BM_ReadBack(benchmark::State& state) {
    static int width, height;
    offlineFrameSize(show, &width, &height);
    static std::vector<unsigned char> rgb((size_t)width * height * 3);
    timeFrames(state,
               [] { glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data()); });
}

// The show drawn at this output size with this many samples a pixel, as a render or as
// the live show draws it (`live`, see BM_LiveScene): reopened (and so loaded again, from
// show time 0) when the last benchmark drew otherwise. `driverLimit` >= 0 stands in for the
// driver's most multisamples (0: none, so that the samples come from drawing larger alone).
static bool openLive = false;
static int drawnDriverLimit = -1;
static void drawAt(int width, int height, bool classic, int samples = 1, bool live = false,
                   int driverLimit = -1) {
    const OfflineOutput& now = show.output;
    const ShowBehaviour behaviour = classic ? firstDrawnBehaviour() : ShowBehaviour();
    if (show.setup.open && now.width == width && now.height == height &&
        show.behaviour.fit == behaviour.fit && now.samples == samples && openLive == live &&
        drawnDriverLimit == driverLimit)
        return;
    closeOffline(show);
    ready = openOffline(show, offlineSettings(width, height, samples, behaviour));
    openLive = live;
    drawnDriverLimit = driverLimit;
    show.compose.edgeSmoothing = live;
    show.compose.blobStrayPixels = live ? liveBlobStrayPixels : 0.0f;
    if (ready && driverLimit >= 0) show.setup.resources.compose.driverSamples = driverLimit;
}

// One scene at a show time inside it, drawn at an output size.
static void BM_Scene(benchmark::State& state, double showTime, int width, int height, bool classic,
                     int samples = 1, bool live = false, int driverLimit = -1) {
    drawAt(width, height, classic, samples, live, driverLimit);
    if (ready && !advanceShowTo(show, framesAt(showTime))) ready = false;
    timeFrames(state, [] {
        drawFrame(frameStateOf(show.setup.timeline), show.setup.resources, show.setup.layout,
                  show.compose);
        swapBuffers();
    });
}

// The live show's frame where the multisampling was given up for the frame rate: one
// sample a pixel, its edges smoothed in the compose pass, the blobs cut only where the
// picture needs it.
static void BM_LiveScene(benchmark::State& state, double showTime, int width, int height) {
    BM_Scene(state, showTime, width, height, false, 1, true);
}

// KV_FRAMES=N draws N frames per benchmark instead of 300: under callgrind a few frames
// give a repeatable instruction count per frame.
static int framesPerBenchmark() {
    const char* text = getenv("KV_FRAMES");
    int n = text ? atoi(text) : 0;
    return n > 0 ? n : 300;
}
static const int frames = framesPerBenchmark();
BENCHMARK(BM_EmptyFrame)->Iterations(frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBack)->Iterations(frames)->Unit(benchmark::kMillisecond);
// The classic 1024x768 picture under the names the scenes always had, then the same
// instants at 1920x1080 and 3840x2160 (fewer frames each: they are slower on a software
// rasteriser, and their medians settle sooner than the clock allows for 300).
#define KV_SCENES(suffix, w, h, classic, n)                                        \
    BENCHMARK_CAPTURE(BM_Scene, scene1_card##suffix, 2.5, w, h, classic)           \
        ->Iterations(n)                                                            \
        ->Unit(benchmark::kMillisecond);                                           \
    BENCHMARK_CAPTURE(BM_Scene, scene2_flythrough##suffix, 6.0, w, h, classic)     \
        ->Iterations(n)                                                            \
        ->Unit(benchmark::kMillisecond);                                           \
    BENCHMARK_CAPTURE(BM_Scene, scene3_corridor_card##suffix, 13.3, w, h, classic) \
        ->Iterations(n)                                                            \
        ->Unit(benchmark::kMillisecond);                                           \
    BENCHMARK_CAPTURE(BM_Scene, scene4_phase1_blobs##suffix, 41.0, w, h, classic)  \
        ->Iterations(n)                                                            \
        ->Unit(benchmark::kMillisecond);                                           \
    BENCHMARK_CAPTURE(BM_Scene, scene4_phase2_star##suffix, 52.0, w, h, classic)   \
        ->Iterations(n)                                                            \
        ->Unit(benchmark::kMillisecond);                                           \
    BENCHMARK_CAPTURE(BM_Scene, scene5_card##suffix, 64.0, w, h, classic)          \
        ->Iterations(n)                                                            \
        ->Unit(benchmark::kMillisecond)
KV_SCENES(, classicPictureWidth, classicPictureHeight, true, frames);
KV_SCENES(_1920x1080, 1920, 1080, false, std::max(1, frames / 3));
KV_SCENES(_3840x2160, 3840, 2160, false, std::max(1, frames / 10));
// What smooth edges cost: the two scenes with the most edges (the temple, the blobs and the
// flag) at each size with 1, 4 and 16 samples a pixel (a render's default; on llvmpipe 4
// multisampled at twice the side), and 4 from drawing at twice the side alone. 1024x768 here is a window's, not the classic picture.
#define KV_SAMPLES(suffix, w, h, n)                                                          \
    BENCHMARK_CAPTURE(BM_Scene, scene2_flythrough##suffix##_1_sample, 6.0, w, h, false, 1)  \
        ->Iterations(n)                                                                      \
        ->Unit(benchmark::kMillisecond);                                                     \
    BENCHMARK_CAPTURE(BM_Scene, scene2_flythrough##suffix##_4_samples, 6.0, w, h, false, 4) \
        ->Iterations(n)                                                                      \
        ->Unit(benchmark::kMillisecond);                                                     \
    BENCHMARK_CAPTURE(BM_Scene, scene2_flythrough##suffix##_4_supersampled, 6.0, w, h,      \
                      false, 4, false, 0)                                                           \
        ->Iterations(n)                                                                      \
        ->Unit(benchmark::kMillisecond);                                                     \
    BENCHMARK_CAPTURE(BM_Scene, scene2_flythrough##suffix##_16_samples, 6.0, w, h, false,   \
                      16)                                                                    \
        ->Iterations(n)                                                                      \
        ->Unit(benchmark::kMillisecond);                                                     \
    BENCHMARK_CAPTURE(BM_Scene, scene4_phase1_blobs##suffix##_1_sample, 41.0, w, h, false, 1) \
        ->Iterations(n)                                                                      \
        ->Unit(benchmark::kMillisecond);                                                     \
    BENCHMARK_CAPTURE(BM_Scene, scene4_phase1_blobs##suffix##_4_samples, 41.0, w, h, false, \
                      4)                                                                     \
        ->Iterations(n)                                                                      \
        ->Unit(benchmark::kMillisecond);                                                     \
    BENCHMARK_CAPTURE(BM_Scene, scene4_phase1_blobs##suffix##_4_supersampled, 41.0, w, h,   \
                      false, 4, false, 0)                                                           \
        ->Iterations(n)                                                                      \
        ->Unit(benchmark::kMillisecond);                                                     \
    BENCHMARK_CAPTURE(BM_Scene, scene4_phase1_blobs##suffix##_16_samples, 41.0, w, h,       \
                      false, 16)                                                             \
        ->Iterations(n)                                                                      \
        ->Unit(benchmark::kMillisecond)
KV_SAMPLES(_1024x768_window, 1024, 768, std::max(1, frames / 3));
// The live show as a software rasteriser draws it, beside the cases above with one sample.
#define KV_LIVE(suffix, w, h, n)                                                     \
    BENCHMARK_CAPTURE(BM_LiveScene, scene2_flythrough##suffix##_live, 6.0, w, h)     \
        ->Iterations(n)                                                              \
        ->Unit(benchmark::kMillisecond);                                             \
    BENCHMARK_CAPTURE(BM_LiveScene, scene3_corridor_card##suffix##_live, 13.3, w, h) \
        ->Iterations(n)                                                              \
        ->Unit(benchmark::kMillisecond);                                             \
    BENCHMARK_CAPTURE(BM_LiveScene, scene4_phase1_blobs##suffix##_live, 41.0, w, h)  \
        ->Iterations(n)                                                              \
        ->Unit(benchmark::kMillisecond)
KV_LIVE(_1024x768_window, 1024, 768, std::max(1, frames / 3));
KV_LIVE(_1920x1080, 1920, 1080, std::max(1, frames / 6));
KV_SAMPLES(_1920x1080, 1920, 1080, std::max(1, frames / 6));
KV_SAMPLES(_3840x2160, 3840, 2160, std::max(1, frames / 20));

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The build's own data unless KV_DATA_DIR names another directory.
    const char* dataDir = getenv("KV_DATA_DIR");
    setDataDirectory(dataDir && *dataDir ? dataDir : KV_DATA_DIR);
    drawAt(classicPictureWidth, classicPictureHeight, true);
    if (ready) fprintf(stderr, "loadAll: %.1f ms\n", show.setup.loadMilliseconds);
    benchmark::AddCustomContext("loadAll_ms",
                                ready ? std::to_string(show.setup.loadMilliseconds) : "n/a");
    benchmark::RunSpecifiedBenchmarks();
    closeOffline(show);
    benchmark::Shutdown();
    return 0;
}
