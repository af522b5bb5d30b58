#pragma once
// The one file loader of the binding layer: every script read (run-file requests and module requires)
// asks it for the bytes of a file. The client replaces ReadFile to read from script bundles.
#include <optional>
#include <string>

namespace binding {

class LuaFileLoader {
public:
    LuaFileLoader();
    virtual ~LuaFileLoader();
    LuaFileLoader(const LuaFileLoader&) = delete;
    LuaFileLoader& operator=(const LuaFileLoader&) = delete;

    static LuaFileLoader* Instance() { return sInstance; }

    // fileName is "Main.lua" for a run-file request, "a/b" for require "a.b". No value: no such file.
    virtual std::optional<std::string> ReadFile(const std::string& fileName) = 0;

private:
    static LuaFileLoader* sInstance;
};

} // namespace binding
