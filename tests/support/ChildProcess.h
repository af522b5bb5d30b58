#pragma once
// Runs a piece of a test in a forked child with a safety alarm, so a call that would block forever
// (or crash) ends the child instead of the whole test program.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// What `work` returned in the child, or "<killed by signal N>" / "<exited with N>" when it did not
// return normally. The alarm is a stop for a regression that blocks, never a measure of speed.
inline std::string RunInChild(const std::function<std::string()>& work, unsigned safetySeconds = 30) {
    int fds[2];
    if (::pipe(fds) != 0) return "<no pipe>";
    std::fflush(nullptr); // or the child may write out the parent's buffered output a second time
    pid_t child = ::fork();
    if (child < 0) return "<no fork>";
    if (child == 0) {
        ::close(fds[0]);
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(safetySeconds);
        std::string result = work();
        for (size_t done = 0; done < result.size();) {
            ssize_t n = ::write(fds[1], result.data() + done, result.size() - done);
            if (n <= 0) ::_exit(2);
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return "<killed by signal " + std::to_string(WTERMSIG(status)) + ">";
    if (WEXITSTATUS(status) != 0) return "<exited with " + std::to_string(WEXITSTATUS(status)) + ">";
    return out;
}

} // namespace testing_support
