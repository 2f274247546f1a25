// process.h - the one way tests start a program: argv (no shell), a timeout, stdout and
// stderr read apart, a working folder and environment of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct RunOptions {
    double timeoutSeconds = 60;
    std::string workingDir;  // "" = the test's own
    // "NAME=value" sets, a bare "NAME" removes, on top of the test's environment.
    std::vector<std::string> environment;
    std::string input;           // written to stdin, which is then closed
    std::function<void()> poll;  // called about every 100 ms while it runs
    int* childPid = nullptr;     // set to the child's process id once it runs (to signal it)
};

struct RunResult {
    int status = -1;        // exit status 0..255; -1 when it did not start, was killed or timed out
    bool timedOut = false;  // killed at the deadline
    std::string out, err;
    // What a combined log would hold (stdout, then stderr): for finding a line in either.
    std::string all() const { return out + err; }
};

// argv[0] is found on PATH when it has no slash.
RunResult runProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// A program left running while a test works beside it (a private X server, a sound server):
// its output goes to logPath, and it is ended (SIGTERM, then SIGKILL) and waited for when
// the object goes, unless it has ended before.
class BackgroundProcess {
public:
    // argv[0] is found on PATH when it has no slash; environment as in RunOptions.
    BackgroundProcess(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment, const std::string& logPath);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    bool started() const { return pid_ > 0; }
    bool running();  // started and not yet ended
    // The exit status 0..255 once it has ended by itself; -1 while it runs, or when a
    // signal ended it.
    int exitStatus();
    // Sends the signal and, for a signal that ends it, waits until it has ended.
    void stop(int signal);

private:
    int pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
};
