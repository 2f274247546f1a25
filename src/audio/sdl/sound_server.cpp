// sound_server.cpp - asks a PulseAudio server for its default output, through the client
// library SDL itself loads (libpulse.so.0), found at run time so that the show neither
// links it nor needs it. A private main loop, polled without blocking and given two
// seconds at most, so that a server that does not answer cannot hold the show up.
#include "audio/sdl/sound_server.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

// The few parts of libpulse's interface used here, as its stable ABI has them.
struct pa_mainloop;
struct pa_mainloop_api;
struct pa_context;
struct pa_operation;
struct pa_server_info_head {  // the leading fields of pa_server_info
    const char* user_name;
    const char* host_name;
    const char* server_version;
    const char* server_name;
    struct {
        int format;
        uint32_t rate;
        uint8_t channels;
    } sample_spec;
    const char* default_sink_name;
};
enum { contextReady = 4, contextFailed = 5, contextTerminated = 6 };  // pa_context_state
enum { operationRunning = 0 };                                        // pa_operation_state
typedef void (*ServerInfoCallback)(pa_context*, const pa_server_info_head*, void*);

struct PulseCalls {
    pa_mainloop* (*mainloopNew)();
    pa_mainloop_api* (*mainloopApi)(pa_mainloop*);
    int (*mainloopIterate)(pa_mainloop*, int block, int* result);
    void (*mainloopFree)(pa_mainloop*);
    pa_context* (*contextNew)(pa_mainloop_api*, const char* name);
    int (*contextConnect)(pa_context*, const char* server, int flags, const void* spawnApi);
    int (*contextState)(pa_context*);
    pa_operation* (*serverInfo)(pa_context*, ServerInfoCallback, void* user);
    int (*operationState)(pa_operation*);
    void (*operationUnref)(pa_operation*);
    void (*contextDisconnect)(pa_context*);
    void (*contextUnref)(pa_context*);
};

static bool loadPulse(void* library, PulseCalls* p) {
    auto load = [library](const char* name) { return dlsym(library, name); };
    *(void**)&p->mainloopNew = load("pa_mainloop_new");
    *(void**)&p->mainloopApi = load("pa_mainloop_get_api");
    *(void**)&p->mainloopIterate = load("pa_mainloop_iterate");
    *(void**)&p->mainloopFree = load("pa_mainloop_free");
    *(void**)&p->contextNew = load("pa_context_new");
    *(void**)&p->contextConnect = load("pa_context_connect");
    *(void**)&p->contextState = load("pa_context_get_state");
    *(void**)&p->serverInfo = load("pa_context_get_server_info");
    *(void**)&p->operationState = load("pa_operation_get_state");
    *(void**)&p->operationUnref = load("pa_operation_unref");
    *(void**)&p->contextDisconnect = load("pa_context_disconnect");
    *(void**)&p->contextUnref = load("pa_context_unref");
    return p->mainloopNew && p->mainloopApi && p->mainloopIterate && p->mainloopFree &&
           p->contextNew && p->contextConnect && p->contextState && p->serverInfo &&
           p->operationState && p->operationUnref && p->contextDisconnect && p->contextUnref;
}

static uint64_t nowMillis() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
}

// Runs the loop until done() or the deadline; false at the deadline.
template <typename Done>
static bool iterateUntil(const PulseCalls& p, pa_mainloop* loop, uint64_t deadline, Done done) {
    while (!done()) {
        if (nowMillis() > deadline) return false;
        if (p.mainloopIterate(loop, 0, nullptr) < 0) return false;
        timespec pause = {0, 2000000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

struct ServerAnswer {
    bool answered = false;
    bool hasOutput = false;
};

static void onServerInfo(pa_context*, const pa_server_info_head* info, void* user) {
    ServerAnswer* answer = static_cast<ServerAnswer*>(user);
    answer->answered = true;
    answer->hasOutput = info && info->default_sink_name && info->default_sink_name[0];
}

bool soundServerHasOutput(std::string* why) {
    // SDL tries its drivers in its own order, PulseAudio among the first; a driver named by
    // the user is the user's choice.
    const char* driver = getenv("SDL_AUDIODRIVER");
    if (driver && *driver && strcmp(driver, "pulseaudio") != 0 && strcmp(driver, "pulse") != 0)
        return true;
    void* library = dlopen("libpulse.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!library) return true;  // no PulseAudio here, so SDL cannot meet one either
    PulseCalls p;
    bool hasOutput = true;
    pa_mainloop* loop = loadPulse(library, &p) ? p.mainloopNew() : nullptr;
    pa_context* context = loop ? p.contextNew(p.mainloopApi(loop), "kordalvimmer") : nullptr;
    // Connected as SDL connects (flags 0): the server SDL would reach is the one asked.
    if (context && p.contextConnect(context, nullptr, 0, nullptr) >= 0) {
        const uint64_t deadline = nowMillis() + 2000;
        int state = 0;
        iterateUntil(p, loop, deadline, [&] {
            state = p.contextState(context);
            return state == contextReady || state == contextFailed || state == contextTerminated;
        });
        if (state == contextReady) {
            ServerAnswer answer;
            pa_operation* operation = p.serverInfo(context, onServerInfo, &answer);
            if (operation) {
                iterateUntil(p, loop, deadline, [&] {
                    return answer.answered || p.operationState(operation) != operationRunning;
                });
                p.operationUnref(operation);
            }
            if (answer.answered && !answer.hasOutput) {
                hasOutput = false;
                *why = "the PulseAudio server has no output";
            }
        }
        p.contextDisconnect(context);
    }
    if (context) p.contextUnref(context);
    if (loop) p.mainloopFree(loop);
    // The library stays loaded: SDL loads it next anyway, and libpulse keeps thread-local
    // state whose destructors must not outlive its code.
    return hasOutput;
}
