#pragma once
// Runs the vaskor program as a user would and collects what it printed (standard output and error).
#include <string>

namespace testing_support {

struct ProgramResult {
    int exitCode; // -1 when it did not exit normally
    std::string output;
};

// The program under test: $VASKOR_BIN, or the vaskor next to the build's tests/ folder.
std::string VaskorBinary();
ProgramResult RunVaskor(const std::string& args);

} // namespace testing_support
