#pragma once
// Shared by the pb tests: a Lua state with the module as global "pb", and protoc as the peer that
// builds descriptor sets and encodes and decodes text-format messages.
#include <filesystem>
#include <string>

#include "support/TempDir.h"

struct lua_State;

namespace pb_test {

// The folder of the .proto fixtures.
std::filesystem::path FixtureDir();

struct ProtocRun {
    int mStatus = -1;    // exit status; -1 when it could not run
    std::string mOutput; // stdout, bytes as written
    std::string mErrors; // stderr
};

// Runs protoc with `arguments` (the fixture folder last on the import path), feeding `input` on stdin. The
// files go through `work`, a folder of the test's own.
ProtocRun RunProtoc(const testing_support::TempDir& work, const std::string& arguments, const std::string& input = "");

// "" when protoc runs, else why not (the cross-check tests fail with it).
std::string ProtocMissing();

// protoc [--include_imports] --descriptor_set_out of the given files (space separated, found in the
// folders given with -I in `files`, then in the fixture folder). Throws std::runtime_error with
// protoc's errors when it fails.
std::string DescriptorSet(const testing_support::TempDir& work, const std::string& files, bool withImports = true);

// A path quoted for the shell.
std::string Quote(const std::filesystem::path& path);

// "0a 05 ..." for failure messages.
std::string Hex(const std::string& bytes);

// A bare Lua state (standard libraries) with the module as global "pb" and a few helpers:
//   same(a, b) -> nil when the values are equal (deeply, for tables), else where they differ
//   check(cond, ...) -> raises the concatenated message when cond is false
class LuaPb {
public:
    LuaPb();
    ~LuaPb();
    LuaPb(const LuaPb&) = delete;
    LuaPb& operator=(const LuaPb&) = delete;

    lua_State* State() const { return L; }
    // Runs a chunk: "" when it succeeds, else its error. Fails the test when the chunk leaves the
    // stack unbalanced.
    std::string Run(const std::string& code);
    void SetString(const char* name, const std::string& value);
    // A global string (a failure is recorded when it is not one).
    std::string GetString(const char* name);

private:
    lua_State* L;
};

} // namespace pb_test
