#include "content/LuaSource.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "assets/AssetInterface.h"
#include "content/Packer.h"
#include "engine/core/Embedded.h"
#include "startup/RefactoringContent.h"

namespace content {
namespace fs = std::filesystem;
namespace {
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

void AddScript(BundleSet& set, const std::string& relativePath, std::string bytes, const std::string& factor,
               const std::string& origin) {
    PackedAsset asset;
    asset.name = LuaSource::AssetPathOf(relativePath);
    asset.type = engine::AssetType::Text;
    Vaskor::RefactoringContent::Transform(std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), factor);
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
    if (!fs::is_directory(root, ec)) throw std::runtime_error(root.string() + ": no such folder (scripts go in SRC/lua)");

    // Sorted, so messages and any failure are the same from run to run.
    std::map<std::string, fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string leaf = it->path().filename().string();
        if (!leaf.empty() && leaf[0] == '.') {
            // Editor and version-control litter (.git, .swp files) is not content.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        std::string relative = fs::relative(it->path(), root, ec).generic_string();
        if (!EndsWith(relative, ".lua")) {
            report("skipped lua/" + relative + " (not a .lua file)");
            continue;
        }
        files.emplace(relative, it->path());
    }
    if (ec) throw std::runtime_error("cannot list " + root.string() + ": " + ec.message());

    for (const auto& base : engine::embedded::BaseScripts()) {
        std::string relative(base.path);
        if (!EndsWith(relative, ".lua")) continue;
        if (files.count(relative))
            throw std::runtime_error((root / relative).string() + " conflicts with a base script of the same path");
        AddScript(set, relative, std::string(base.data), options.factor, "base script " + relative);
    }
    for (const auto& [relative, path] : files) AddScript(set, relative, ReadWhole(path), options.factor, path.string());
    report("lua: " + std::to_string(files.size()) + " scripts, " + std::to_string(engine::embedded::BaseScripts().size()) +
           " base scripts");
}

} // namespace content
