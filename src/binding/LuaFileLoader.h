#pragma once
// A script file loader: every script read of the Lua state it is given to (run-file requests and
// module requires) asks it for the bytes of a file. The client replaces ReadFile to read from script
// bundles. Each state has its own, so states in one process can read from different places.
#include <optional>
#include <string>

namespace binding {

class LuaFileLoader {
public:
    LuaFileLoader() = default;
    virtual ~LuaFileLoader() = default;
    LuaFileLoader(const LuaFileLoader&) = delete;
    LuaFileLoader& operator=(const LuaFileLoader&) = delete;

    // fileName is "Main.lua" for a run-file request, "a/b" for require "a.b". No value: no such file.
    virtual std::optional<std::string> ReadFile(const std::string& fileName) = 0;
};

} // namespace binding
