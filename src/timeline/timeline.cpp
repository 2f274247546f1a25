// timeline.cpp - the 20 ms tick with its five scene rule tables, and the published tick the
// frames read. The music and timer that drive it in the show are playback.cpp's.
//
// Threads: timelineTick runs on the timer thread (or on the caller's thread on the virtual
// clock and in tests), one call at a time, on a record no other thread touches; the timer
// thread then publishes the record for the main thread.
#include "timeline/timeline.h"

#include <cstring>
#include <thread>
#include <type_traits>

#include "audio/audio.h"

// ---- the published tick ------------------------------------------------------------------
// A sequence lock: the writer makes the count odd before it writes and even after, so a copy
// that saw the same even count before and after holds one tick's values. Every shared word
// is a relaxed atomic, so there is no data race to speak of, only copies taken again.
static_assert(std::is_trivially_copyable<TimelineState>::value, "copied as words");
static const size_t publishedWords = sizeof(PublishedTimeline::words) / sizeof(uint64_t);

PublishedTimeline::PublishedTimeline() { publishTick(*this, TimelineState()); }

void publishTick(PublishedTimeline& to, const TimelineState& from) {
    uint64_t words[publishedWords] = {};
    std::memcpy(words, &from, sizeof from);
    const uint32_t before = to.sequence.load(std::memory_order_relaxed);
    to.sequence.store(before + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < publishedWords; ++i)
        to.words[i].store(words[i], std::memory_order_relaxed);
    to.sequence.store(before + 2, std::memory_order_release);
}

TimelineState publishedTick(const PublishedTimeline& from) {
    uint64_t words[publishedWords];
    for (;;) {
        const uint32_t before = from.sequence.load(std::memory_order_acquire);
        if (before & 1u) {
            std::this_thread::yield();
            continue;
        }
        for (size_t i = 0; i < publishedWords; ++i)
            words[i] = from.words[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (from.sequence.load(std::memory_order_relaxed) == before) break;
    }
    TimelineState state;
    std::memcpy(&state, words, sizeof state);
    return state;
}

// ---- the rule tables -------------------------------------------------------------------
// Each scene has its rules in order; every rule whose window holds the music position f
// (in sample frames, strictly inside) is applied. A scene's last rule leaves it: when it
// holds, the next scene's rules run in the same tick, otherwise the tick ends there.
enum RuleField : uint8_t {
    endOfSets,
    setScene,
    setPhase,
    setFadeMode,
    setFadeLevel,
    setOverlayMode,
    setAnimFrame,
    setAnimFrameLimitToCorridor,  // the value is not used
    setFilmClock,
    setCamera,    // the value is the camera's number, 1..3
    setFinished,  // the value is not used
};

struct RuleSet {
    RuleField field;
    double value;
};

static const uint64_t noUpperBound = ~0ull;

struct Rule {
    uint64_t above;  // the rule holds when above < f < below
    uint64_t below;
    RuleSet sets[4];
};

struct SceneRules {
    const Rule* rules;
    int count;
    bool lastRuleLeaves;  // false for the last scene: nothing follows it
};

static const Rule scene1Rules[] = {
    {120000, noUpperBound, {{setFadeMode, fadeDownToZero}}},
    {170000, noUpperBound, {{setFadeMode, fadeUpToOne}, {setAnimFrame, 0.0}, {setScene, 2}}},
};
static const Rule scene2Rules[] = {
    {275000, noUpperBound, {{setFadeMode, fadeDownToZero}}},
    {320000,
     noUpperBound,
     {{setFadeMode, fadeUpToOne},
      {setAnimFrameLimitToCorridor, 0},
      {setAnimFrame, 0.0},
      {setScene, 3}}},
};
static const Rule scene3Rules[] = {
    {482848, noUpperBound, {{setPhase, 1}, {setOverlayMode, overlayUp}}},
    {600000, noUpperBound, {{setOverlayMode, overlayDown}}},
    {643072, noUpperBound, {{setPhase, 2}, {setOverlayMode, overlayUp}}},
    {772200, noUpperBound, {{setOverlayMode, overlayDown}}},
    {819200, noUpperBound, {{setPhase, 3}, {setOverlayMode, overlayUp}}},
    {944200, noUpperBound, {{setOverlayMode, overlayDown}}},
    {1279000, noUpperBound, {{setPhase, 4}}},
    {1279000, 1279900, {{setFadeLevel, 8.0}, {setFadeMode, fadeDownToOne}}},  // the flash
    {1334700, 1335400, {{setCamera, 2}}},
    {1455000, noUpperBound, {{setCamera, 3}}},
    {1580000, noUpperBound, {{setFadeMode, fadeDownToZero}}},
    {1645000,
     noUpperBound,
     {{setFadeMode, fadeUpToOne}, {setPhase, 1}, {setFilmClock, 0.0}, {setScene, 4}}},
};
static const Rule scene4Rules[] = {
    {2005000, noUpperBound, {{setFadeMode, fadeDownToZero}}},
    {2060000, noUpperBound, {{setFadeMode, fadeUpToOne}, {setPhase, 2}}},
    {2525000, noUpperBound, {{setFadeMode, fadeDownToZero}}},
    {2600000, noUpperBound, {{setPhase, 0}, {setScene, 5}}},
};
static const Rule scene5Rules[] = {
    {2647000, noUpperBound, {{setPhase, 1}, {setFadeMode, fadeUpToOne}, {setFadeLevel, 1.0}}},
    {2693000, noUpperBound, {{setPhase, 2}}},
    {2744000, noUpperBound, {{setPhase, 3}}},
    {2893000, noUpperBound, {{setFadeMode, fadeDownToZero}}},
    {showEndFrame, noUpperBound, {{setFinished, 0}}},
};

template <int N>
static constexpr SceneRules table(const Rule (&rules)[N], bool lastRuleLeaves) {
    return {rules, N, lastRuleLeaves};
}
static const SceneRules sceneRules[5] = {
    table(scene1Rules, true), table(scene2Rules, true),  table(scene3Rules, true),
    table(scene4Rules, true), table(scene5Rules, false),
};

// ---- the tick ----------------------------------------------------------------------------
// The steps are done in double precision and stored as 32-bit floats, which is what makes
// the fade stop at 1.01 less rounding after 101 ticks rather than at exactly 1.0.
static inline void step(float& v, double by) {
    v = static_cast<float>(static_cast<double>(v) + by);
}

static void apply(TimelineState& s, const RuleSet& set) {
    static const char* const cameras[3] = {camera01, camera02, camera03};
    const int32_t number = static_cast<int32_t>(set.value);
    switch (set.field) {
    case setScene: s.scene = number; break;
    case setPhase: s.phase = number; break;
    case setFadeMode: s.fadeMode = number; break;
    case setFadeLevel: s.fadeLevel = static_cast<float>(set.value); break;
    case setOverlayMode: s.overlayMode = number; break;
    case setAnimFrame: s.animFrame = static_cast<float>(set.value); break;
    case setAnimFrameLimitToCorridor: s.animFrameLimit = s.corridorFrameCount; break;
    case setFilmClock: s.filmClock = static_cast<float>(set.value); break;
    case setCamera: s.corridorCamera = cameras[number - 1]; break;
    case setFinished: s.finished = true; break;
    case endOfSets: break;
    }
}

// From the current scene on: its rules, and the next scene's while a scene is left.
static void applySceneRules(TimelineState& s, uint64_t f) {
    for (int32_t scene = s.scene; scene >= 1 && scene <= 5; ++scene) {
        const SceneRules& table = sceneRules[scene - 1];
        for (int i = 0; i < table.count; ++i) {
            const Rule& rule = table.rules[i];
            const bool holds = f > rule.above && f < rule.below;
            if (!holds) {
                if (table.lastRuleLeaves && i == table.count - 1) return;
                continue;
            }
            for (const RuleSet& set : rule.sets) {
                if (set.field == endOfSets) break;
                apply(s, set);
            }
        }
        if (!table.lastRuleLeaves) return;
    }
}

void timelineTick(TimelineState& s, uint64_t positionFrames, double showFrames) {
    // 1-4: the free-running clocks.
    step(s.filmClock, 0.2);
    step(s.blobClock, 1.0);
    step(s.animFrame, 1.0);
    if (static_cast<double>(s.animFrame) > static_cast<double>(s.animFrameLimit))
        s.animFrame = 1.0f;
    s.grainIndex = s.grainIndex + 1 > 22 ? 1 : s.grainIndex + 1;
    // The dust speck moves with the grain: once a tick, not once a frame.
    nextFilmNoise(s.dustNoise);

    // 5: fade step.
    const double fade = s.fadeLevel;
    switch (s.fadeMode) {
    case fadeUpToOne:
        if (fade < 1.0) step(s.fadeLevel, 0.01);
        break;
    case fadeDownToZero:
        if (fade > 0.0) step(s.fadeLevel, -0.02);
        break;
    case fadeDownToOne:
        if (fade > 1.0) step(s.fadeLevel, -0.02);
        break;
    default: break;
    }
    // 6: overlay step (no clamp below zero, unlike the fade).
    const double overlay = s.overlayLevel;
    switch (s.overlayMode) {
    case overlayUp:
        if (overlay < 1.0) step(s.overlayLevel, 0.01);
        break;
    case overlayDown:
        if (overlay > 0.0) step(s.overlayLevel, -0.02);
        break;
    default: break;
    }
    // 7
    if (s.fadeLevel < 0.0f) s.fadeLevel = 0.0f;

    // 8: a position the music no longer has passes every rule, so the show runs through
    // to finished in this one tick.
    const uint64_t f = positionFrames == musicPositionFailed ? positionGoneFrames : positionFrames;
    s.musicFrames = f;

    // 9: the rules of the current scene.
    applySceneRules(s, f);

    s.tickFrames = showFrames >= 0.0 ? showFrames : (double)f;
}
