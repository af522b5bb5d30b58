#pragma once
// Real ZIP archives for tests: written by libzip with any entry names (escaping ones included), or by
// the `zip` program from a folder.
#include <string>
#include <vector>

namespace testing_support {

struct ZipEntry {
    std::string name;
    std::string data;
    bool bStored = false;    // else deflated
    bool bDirectory = false; // name should then end in "/"
};

// The archive's bytes, entries in the order given.
std::string MakeZip(const std::vector<ZipEntry>& entries);

// Runs `zip -q <options> archive .` inside folder and returns the archive's bytes ("" when zip failed).
std::string ZipCommand(const std::string& folder, const std::string& options);

// Where the first entry's data starts (after its local header), for tests that damage those bytes.
size_t FirstEntryDataOffset(const std::string& archive);

} // namespace testing_support
