// process.cpp - runProgram on POSIX: fork, exec, poll the pipes until the child is gone or
// the deadline passes.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Starts programs with fork and execvp in two ways. runProgram blocks: one loop feeds stdin,
// collects both outputs and watches for the child's end, with a deadline on the monotonic clock,
// which setting the system time does not move. BackgroundProcess returns at once and leaves the
// output to a log file. Its running() and stop() record the end in ended_ and status_, so that a
// reaped process id, which the system may reuse, is not waited for or signalled again.
static double nowSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The -1 marks a pipe as finished: runProgram's loop leaves it out of the poll set, and closing it
// again does nothing.
static void closeFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

RunResult runProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    RunResult result;
    if (argv.empty()) return result;
    int in[2], out[2], err[2];
    // Close-on-exec drops the child's spare pipe ends, while the dup2 copies on 0 to 2 survive.
    // Otherwise the program would hold the write end of its own stdin and never see its end.
    if (pipe2(in, O_CLOEXEC) != 0) return result;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]), close(in[1]);
        return result;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        return result;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0) _exit(127);
        for (const std::string& e : options.environment) {
            // The split is at the first '=', so "A=b=c" sets A to "b=c".
            const size_t eq = e.find('=');
            if (eq == std::string::npos) unsetenv(e.c_str());
            else setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
        }
        // The search uses PATH as the loop above left it. A failed exec reaches the caller as exit
        // status 127.
        execvp(args[0], args.data());
        _exit(127);
    }
    // While the parent held these write ends, reading the outputs would never reach end of file.
    close(in[0]), close(out[1]), close(err[1]);
    if (pid > 0 && options.childPid) *options.childPid = pid;
    if (pid < 0) {
        close(in[1]), close(out[0]), close(err[0]);
        return result;
    }
    int inFd = in[1], outFd = out[0], errFd = err[0];
    // A blocking write of a large input could hang against a child that is itself blocked on a
    // full output pipe.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
    size_t written = 0;
    if (options.input.empty()) closeFd(&inFd);

    const double deadline = nowSeconds() + options.timeoutSeconds;
    double nextPoll = nowSeconds() + 0.1;
    int status = 0;
    bool exited = false;
    // A grandchild may keep the pipes open after the child is gone: stop at the child's end.
    while (!exited || outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        // The 100 ms limit lets the exit, callback and deadline checks below run even when the
        // pipes are quiet.
        if (n > 0) ::poll(fds, n, exited ? 0 : 100);
        else if (!exited) usleep(10 * 1000);
        bool readAnything = false;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == inFd) {
                ssize_t w =
                    write(inFd, options.input.data() + written, options.input.size() - written);
                // A pipe may take part of the input: after 100 of 250 bytes, the next write offers
                // the 150 from offset 100.
                if (w > 0) written += (size_t)w;
                if (w < 0 && errno != EAGAIN) written = options.input.size();
                if (written >= options.input.size()) closeFd(&inFd);
                continue;
            }
            char buffer[65536];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (fds[i].fd == outFd ? result.out : result.err).append(buffer, (size_t)got);
                readAnything = true;
            } else if (got == 0 || errno != EINTR) {
                closeFd(fds[i].fd == outFd ? &outFd : &errFd);
            }
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        if (exited && !readAnything) break;  // what was written before the exit is read
        if (options.poll && nowSeconds() >= nextPoll) {
            options.poll();
            // Counted from the callback's return, so a slow callback is not followed by a burst of
            // calls.
            nextPoll = nowSeconds() + 0.1;
        }
        if (!exited && nowSeconds() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be ignored, so this wait is short; it reaps the child, and output
            // read so far stays in the result.
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
    }
    closeFd(&inFd), closeFd(&outFd), closeFd(&errFd);
    if (!result.timedOut) result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& environment,
                                     const std::string& logPath) {
    if (argv.empty()) return;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        // Both descriptors share one file offset, so stdout and stderr don't overwrite each other
        // in the log.
        if (log >= 0) dup2(log, 1), dup2(log, 2);
        // A group of its own: a terminal's Ctrl+C goes to the test, which ends it itself.
        setpgid(0, 0);
        for (const std::string& e : environment) {
            const size_t eq = e.find('=');
            if (eq == std::string::npos) unsetenv(e.c_str());
            else setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    // A failed fork stores -1, which started() reports as false; a failed exec still counts as
    // started and ends with status 127.
    pid_ = pid;
}

bool BackgroundProcess::running() {
    if (pid_ <= 0 || ended_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return !ended_;
}

int BackgroundProcess::exitStatus() {
    running();
    return ended_ ? status_ : -1;
}

void BackgroundProcess::stop(int signal) {
    if (!running()) return;
    kill(pid_, signal);
    // These don't end a program, so waiting here would run into the SIGKILL below.
    if (signal == SIGSTOP || signal == SIGCONT || signal == 0) return;
    // A program that ignores the signal is ended after ten seconds.
    for (int i = 0; i < 1000 && running(); ++i) usleep(10 * 1000);
    // This also ends a program held by SIGSTOP, where a SIGTERM stays pending.
    if (running()) kill(pid_, SIGKILL);
    int status = 0;
    if (!ended_ && waitpid(pid_, &status, 0) == pid_) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}

BackgroundProcess::~BackgroundProcess() { stop(SIGTERM); }
