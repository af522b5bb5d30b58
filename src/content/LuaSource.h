#pragma once
// Scripts: every SRC/lua/**.lua file and every base script of the binding layer becomes the text
// asset "Assets/Lua/<path>.bytes", scrambled, in the script bundle named by the loader's rule.
#include "content/ContentSource.h"

namespace content {

class LuaSource : public ContentSource {
public:
    std::string Name() const override { return "lua"; }
    void Collect(BundleSet& set, const PackOptions& options) override;

    // "a/b.lua" -> "Assets/Lua/a/b.lua.bytes"
    static std::string AssetPathOf(const std::string& relativePath);
};

} // namespace content
