#pragma once
// `vaskor pack SRC OUT`: builds the bundles of a content tree into OUT/AssetBundles/<platform>/:
// scripts from SRC/lua, art from SRC/art as SRC/bundles.json says (docs/packing.md).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/ContentSource.h"

namespace content {

struct PackOptions {
    std::string src, out;
    std::string factor; // the script scramble key part (11 printable ASCII characters)
    std::string platformName = "Android";
    // Scripts go in as LuaJIT bytecode (compiled before they are scrambled) instead of source text;
    // stripBytecode leaves out debug information, so tracebacks lose their file lines.
    bool bytecode = false;
    bool stripBytecode = false;
    // Writes every bundle, whatever the last pack into OUT recorded.
    bool force = false;
    std::function<void(const std::string&)> progress;
};

struct PackResult {
    std::string bundleFolder;           // OUT/AssetBundles/<platform>
    std::vector<std::string> bundles;   // every bundle, sorted; platform bundle and asset manifest included
    std::vector<std::string> rewritten; // those written by this pack, sorted (the others were unchanged)
    std::vector<std::string> removed;   // stale bundles of an earlier pack
    size_t nAssets = 0;                 // content asset paths (manifests not counted)
    std::string reportPath;             // OUT/pack-report.json
};

// Throws std::runtime_error with a message naming what failed.
PackResult Pack(const PackOptions& options);

// Registers the component types templates and scenes may name, as the client registers them when it
// starts (engine asset objects, the bundle layer's components), so a pack checks templates against the
// same types. Pack calls it; once per process, later calls do nothing.
void RegisterComponentTypes();

// The sources a pack runs, in order.
std::vector<std::unique_ptr<ContentSource>> DefaultSources();

} // namespace content
