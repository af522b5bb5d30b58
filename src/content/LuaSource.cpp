/*
 * Turns the scripts of SRC/lua and the embedded base scripts into text assets of the bundle set.
 * Collect lists the files, drops those that are not .lua, then passes the base scripts and after
 * them the files to AddScript. AddScript optionally compiles a script, scrambles its bytes and
 * files it under the bundle that its asset name selects.
 */
#include "content/LuaSource.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "assets/AssetInterface.h"
#include "assets/RefactoringContent.h"
#include "content/Bytecode.h"
#include "content/Packer.h"
#include "content/SourceTree.h"
#include "engine/core/Embedded.h"

namespace content {
namespace fs = std::filesystem;
namespace {
// The size test comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void AddScript(BundleSet& set, const std::string& relativePath, std::string bytes, const PackOptions& options,
               const std::string& origin) {
    PackedAsset asset;
    asset.name = LuaSource::AssetPathOf(relativePath);
    asset.type = engine::AssetType::Text;
    if (options.bytecode) {
        // Named as a require names it ("a/b"); the loader renames a chunk read under another name.
        std::string chunkName = "@" + relativePath;
        // "a/b.lua" becomes the chunk name "@a/b".
        if (EndsWith(chunkName, ".lua")) chunkName.erase(chunkName.size() - 4);
        try {
            bytes = CompileToBytecode(bytes, chunkName, options.stripBytecode);
        } catch (const std::runtime_error& e) {
            // The compiler gets only the chunk name, so the script's origin is put in front of its
            // message here.
            throw std::runtime_error(origin + ": " + e.what());
        }
        asset.bBytecode = true;
    }
    // Works in place on this function's own copy of the bytes, and must follow compilation, which
    // needs the plain source.
    Vaskor::RefactoringContent::Transform(std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()),
                                          options.factor);
    asset.bytes = std::move(bytes);
    asset.origin = origin;
    // Worked out in a statement of its own: inside the AddAsset call, asset could be moved from
    // before its name is read.
    std::string bundle = AssetInterface::LuaBundleName(asset.name);
    set.AddAsset(bundle, std::move(asset));
}
} // namespace

std::string LuaSource::AssetPathOf(const std::string& relativePath) { return "Assets/Lua/" + relativePath + ".bytes"; }

void LuaSource::Collect(BundleSet& set, const PackOptions& options) {
    auto report = [&](const std::string& text) {
        if (options.progress) options.progress(text);
    };
    fs::path root = fs::path(options.src) / "lua";
    std::error_code ec;
    // Checked before ListSourceFiles does so, to give a message that says where scripts belong.
    if (!fs::is_directory(root, ec))
        throw std::runtime_error(root.string() + ": no such folder (scripts go in SRC/lua)");
    std::map<std::string, SourceFile> files = ListSourceFiles(options.src, "lua", options.progress);
    for (auto it = files.begin(); it != files.end();) {
        if (EndsWith(it->first, ".lua")) {
            ++it;
            continue;
        }
        report("skipped lua/" + it->first + " (not a .lua file)");
        // erase returns the next entry; the old iterator is no longer valid.
        it = files.erase(it);
    }

    for (const auto& base : engine::embedded::BaseScripts()) {
        std::string relative(base.path);
        if (!EndsWith(relative, ".lua")) continue;
        // Both scripts would get the same asset path, so neither may quietly win: a file "a/b.lua"
        // in SRC/lua stops the pack if a base script has that path.
        if (files.count(relative))
            throw std::runtime_error((root / relative).string() + " conflicts with a base script of the same path");
        AddScript(set, relative, std::string(base.data), options, "base script " + relative);
    }
    // The content comes from the resolved path that was checked, while messages name the path
    // where the file stands.
    for (const auto& [relative, found] : files)
        AddScript(set, relative, ReadSourceFile(found.real), options, found.path.string());
    report("lua: " + std::to_string(files.size()) + " scripts, " +
           std::to_string(engine::embedded::BaseScripts().size()) + " base scripts");
}

} // namespace content
