#pragma once
// A script file loader: every script read of the Lua state it is given to (run-file requests and
// module requires) asks it for the bytes of a file. The client replaces ReadFile to read from script
// bundles. Each state has its own, so states in one process can read from different places.
#include <optional>
#include <string>
#include <string_view>

namespace binding {

// A script's bytes as a loader hands them over for compiling.
struct ScriptChunk {
    std::string_view bytes; // valid until the loader's next read
    bool bFiltered = false; // already through the client's chunk filter (unscrambled)
    // From a source that may hold LuaJIT bytecode. LuaJIT does not verify bytecode, so only content the
    // client shipped qualifies; everything else is compiled as source text.
    bool bTrusted = false;
};

class LuaFileLoader {
public:
    LuaFileLoader() = default;
    virtual ~LuaFileLoader() = default;
    LuaFileLoader(const LuaFileLoader&) = delete;
    LuaFileLoader& operator=(const LuaFileLoader&) = delete;

    // fileName is "Main.lua" for a run-file request, "a/b" for require "a.b". No value: no such file.
    virtual std::optional<std::string> ReadFile(const std::string& fileName) = 0;

    // What the state compiles: by default ReadFile's bytes, unfiltered and untrusted. False: no such file.
    virtual bool ReadChunk(const std::string& fileName, ScriptChunk& out) {
        std::optional<std::string> bytes = ReadFile(fileName);
        if (!bytes) return false;
        mChunkBuffer = std::move(*bytes);
        out = ScriptChunk{mChunkBuffer, false, false};
        return true;
    }

private:
    std::string mChunkBuffer;
};

} // namespace binding
