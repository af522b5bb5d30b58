#include "content/LuaSource.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>

#include "assets/AssetInterface.h"
#include "assets/RefactoringContent.h"
#include "content/Bytecode.h"
#include "content/Packer.h"
#include "engine/core/Embedded.h"

namespace content {
namespace fs = std::filesystem;
namespace {
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Both paths canonical.
bool IsInside(const fs::path& path, const fs::path& folder) {
    fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

void AddScript(BundleSet& set, const std::string& relativePath, std::string bytes, const PackOptions& options,
               const std::string& origin) {
    PackedAsset asset;
    asset.name = LuaSource::AssetPathOf(relativePath);
    asset.type = engine::AssetType::Text;
    if (options.bytecode) {
        // Named as a require names it ("a/b"); the loader renames a chunk read under another name.
        std::string chunkName = "@" + relativePath;
        if (EndsWith(chunkName, ".lua")) chunkName.erase(chunkName.size() - 4);
        try {
            bytes = CompileToBytecode(bytes, chunkName, options.stripBytecode);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(origin + ": " + e.what());
        }
        asset.bBytecode = true;
    }
    Vaskor::RefactoringContent::Transform(std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()),
                                          options.factor);
    asset.bytes = std::move(bytes);
    asset.origin = origin;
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
    if (!fs::is_directory(root, ec))
        throw std::runtime_error(root.string() + ": no such folder (scripts go in SRC/lua)");
    // Everything packed must lie inside SRC once links are resolved: a link out of the tree would
    // ship whatever it points at (and fs::relative would name it with "../" parts).
    const fs::path srcReal = fs::canonical(options.src, ec);
    if (ec) throw std::runtime_error("cannot resolve the source folder " + options.src + ": " + ec.message());
    auto resolveInside = [&](const fs::path& path) {
        std::error_code resolveError;
        fs::path real = fs::canonical(path, resolveError);
        if (resolveError) return std::optional<fs::path>();
        if (!IsInside(real, srcReal))
            throw std::runtime_error(path.string() + " resolves to " + real.string() + ", outside the source folder " +
                                     srcReal.string() + "; only files inside it are packed");
        return std::optional<fs::path>(real);
    };
    resolveInside(root);

    // Sorted, so messages and any failure are the same from run to run.
    struct Found {
        fs::path path; // where it stands below lua/, for messages
        fs::path real; // what is read: the resolved path that was checked
    };
    std::map<std::string, Found> files;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string leaf = it->path().filename().string();
        if (!leaf.empty() && leaf[0] == '.') {
            // Editor and version-control litter (.git, .swp files) is not content.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        // Named by where it stands below lua/, never by where a link leads.
        std::string relative = it->path().lexically_relative(root).generic_string();
        std::error_code kindError;
        if (it->is_symlink(kindError)) {
            std::optional<fs::path> target = resolveInside(it->path());
            if (!target) {
                report("skipped lua/" + relative + " (a broken link)");
                continue;
            }
            if (fs::is_directory(*target, kindError)) {
                report("skipped lua/" + relative + " (a link to a folder; links to folders are not followed)");
                continue;
            }
        }
        if (!it->is_regular_file(kindError)) continue;
        if (!EndsWith(relative, ".lua")) {
            report("skipped lua/" + relative + " (not a .lua file)");
            continue;
        }
        std::optional<fs::path> real = resolveInside(it->path());
        if (!real) throw std::runtime_error("cannot resolve " + it->path().string());
        files.emplace(relative, Found{it->path(), *real});
    }
    if (ec) throw std::runtime_error("cannot list " + root.string() + ": " + ec.message());

    for (const auto& base : engine::embedded::BaseScripts()) {
        std::string relative(base.path);
        if (!EndsWith(relative, ".lua")) continue;
        if (files.count(relative))
            throw std::runtime_error((root / relative).string() + " conflicts with a base script of the same path");
        AddScript(set, relative, std::string(base.data), options, "base script " + relative);
    }
    for (const auto& [relative, found] : files)
        AddScript(set, relative, ReadWhole(found.real), options, found.path.string());
    report("lua: " + std::to_string(files.size()) + " scripts, " +
           std::to_string(engine::embedded::BaseScripts().size()) + " base scripts");
}

} // namespace content
