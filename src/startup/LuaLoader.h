#pragma once
// Reads every script from the script bundles: "a/b" -> the text asset Assets/Lua/a/b.lua.bytes.
#include <string>

#include "binding/LuaFileLoader.h"

namespace Vaskor {

class LuaLoader : public binding::LuaFileLoader {
public:
    std::optional<std::string> ReadFile(const std::string& fileName) override;
    // The script unscrambled straight from its bundle's buffer into this loader's one buffer, ready to
    // compile. Bytecode is vouched for only when the packer compiled the entry and the bundle is a
    // packaged one, or one a signed update installed and recorded.
    bool ReadChunk(const std::string& fileName, binding::ScriptChunk& out) override;

    // The asset path of a script file name.
    static std::string AssetPath(const std::string& fileName);

    // Bytecode carries the chunk name it was compiled under; this names it "@" + fileName, as source
    // read under that name would be (scripts are named by how they are requested, which the packer
    // cannot know). False when bytes is not LuaJIT bytecode with debug information, left alone then.
    static bool RenameBytecodeChunk(std::string& bytes, std::string_view fileName);

private:
    std::string mBuffer;
    std::string mPath;
};

} // namespace Vaskor
