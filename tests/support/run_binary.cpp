/*
 * Launches the built program in a child process and waits for it. Its stdin, stdout and stderr are
 * redirected to files in a fresh temporary folder. The parent polls the child until it exits or
 * its time runs out, then reads back what it wrote. The environment is copied from the test
 * process without the program's own variables and then extended by the options. An address space
 * limit puts a shell in front of the program; the shell sets the limit and then replaces itself
 * with the program.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "support/temp_dir.h"

extern char** environ;

namespace tarnwell::support {

namespace {

// Waits for the child, killing it once the time is up.
int waitWithTimeout(pid_t pid, int timeoutSeconds, bool& timedOut) {
    // The clock is monotonic, so a change of wall clock time neither shortens nor stretches the
    // wait. Only the seconds fields are compared, so the real wait may fall short of the limit by
    // up to a second.
    struct timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        // A program ended by a signal, including the kill below, reports -1 instead of an exit
        // status.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        struct timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= timeoutSeconds) {
            timedOut = true;
            kill(pid, SIGKILL);
            // Reaps the killed child, so no zombie is left behind.
            waitpid(pid, &status, 0);
            return -1;
        }
        // Polls every 5 ms.
        struct timespec pause {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

RunResult runProgram(const std::string& binary, const std::string& input, const RunOptions& options) {
    TempDir io;
    std::string inPath = io.file("stdin"), outPath = io.file("stdout"), errPath = io.file("stderr");
    writeText(inPath, input);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // Drops every variable that starts with the 8 characters "VESKARI_", so such settings on
        // the test machine cannot reach the program; a test adds back what it needs through
        // extraEnv.
        if (std::strncmp(*e, "VESKARI_", 8) == 0) continue;
        env.emplace_back(*e);
    }
    for (const auto& e : options.extraEnv) env.push_back(e);
    std::vector<char*> envp;
    // These pointers point into env, which must stay alive until the spawn.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int closedPipe[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    // The read end is closed before the spawn, so the program's writes to stdout meet a pipe with
    // no reader. If pipe fails, stdout falls back to the file.
    if (options.closedStdout && pipe(closedPipe) == 0) {
        close(closedPipe[0]);
        posix_spawn_file_actions_adddup2(&actions, closedPipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, closedPipe[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Whatever the test runner does with SIGPIPE, the program gets the
    // default action, as it would from the host.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    std::string bin = binary;
    std::vector<std::string> args = {bin};
    if (options.addressSpaceLimit != 0) {
        // The limit is set by a shell that then becomes the program.
        args = {"/bin/sh", "-c", "ulimit -v \"$1\" && exec \"$2\"", "sh",
                std::to_string(options.addressSpaceLimit >> 10), bin};
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    // posix_spawn does not search PATH, so argv[0] must be a path. When the spawn fails, status
    // stays -1 and timedOut stays false.
    if (posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data()) == 0) {
        // The parent's copy of the write end is closed only after the spawn has duplicated it into
        // the child.
        if (closedPipe[1] >= 0) close(closedPipe[1]);
        result.status = waitWithTimeout(pid, options.timeoutSeconds, result.timedOut);
    } else if (closedPipe[1] >= 0) {
        close(closedPipe[1]);
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // With a closed stdout nothing goes to the file, so out stays empty.
    if (!options.closedStdout) result.out = readText(outPath);
    result.err = readText(errPath);
    return result;
}

// Default options apart from the extra environment, including the 300 second time limit.
RunResult runProgram(const std::string& binary, const std::string& input, const std::vector<std::string>& extraEnv) {
    RunOptions options;
    options.extraEnv = extraEnv;
    return runProgram(binary, input, options);
}

}  // namespace tarnwell::support
