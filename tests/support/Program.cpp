/*
 * Runs the program through the shell and returns its exit code with its combined output.
 */
#include "support/Program.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace testing_support {

std::string VaskorBinary() {
    // An empty variable counts as unset.
    if (const char* bin = std::getenv("VASKOR_BIN"); bin && *bin) return bin;
    // A test at build/tests/x resolves to build/vaskor.
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "vaskor").string();
}

ProgramResult RunVaskor(const std::string& args) {
    // The arguments reach the shell unquoted, so callers quote where needed.
    std::string command = VaskorBinary() + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::string output;
    std::array<char, 4096> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

} // namespace testing_support
