/*
 * Turns the manifest text into a lookup from asset path to bundle name. Load makes one pass over
 * the lines, carrying the index of the current bundle along, and the query methods read the tables
 * it leaves behind. The map holds positions in _allBundles, so that vector must not be reordered
 * or shortened without rebuilding the map.
 */
#include "assets/AssetManifest.h"

#include "engine/core/Log.h"

namespace UAsset {

AssetManifest& AssetManifest::Instance() {
    // Never destroyed: requests may look paths up while the program exits.
    static AssetManifest* instance = new AssetManifest();
    return *instance;
}

void AssetManifest::Load(std::string_view text) {
    _allBundles.clear();
    _luaBundles.clear();
    _assets.clear();
    tAssetOrder.clear();
    // Left in place, the mark would become part of the first line and so of the first bundle's
    // name.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    // Both markers sit at the very top of the size_t range, where no real index into _allBundles
    // can reach.
    constexpr size_t kNoBundle = static_cast<size_t>(-1);
    constexpr size_t kUnnamed = static_cast<size_t>(-2); // below a bundle line without a name
    size_t current = kNoBundle;
    size_t lineNumber = 0;
    size_t orphans = 0, firstOrphanLine = 0, unnamed = 0, firstUnnamedLine = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // A "\r\n" pair counts as one line end, which keeps the reported line numbers right: in
        // "a:\r\nb" the break is found at 2 and reading goes on at 4.
        if (end == std::string_view::npos)
            pos = text.size();
        else
            pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        ++lineNumber;
        if (line.empty()) continue;

        // A colon anywhere decides it, so an asset path containing one would be read as a bundle
        // line. "ui/common:12" gives the name "ui/common".
        if (size_t colon = line.find(':'); colon != std::string_view::npos) {
            std::string name(line.substr(0, colon));
            if (name.empty()) {
                // Nothing can be loaded from a bundle without a name: its assets stay unfound.
                if (unnamed++ == 0) firstUnnamedLine = lineNumber;
                current = kUnnamed;
                continue;
            }
            // Taken before the push, so it is the index the new name is about to get. A name that
            // occurs twice gets two entries.
            current = _allBundles.size();
            if (name.starts_with("lua/")) _luaBundles.push_back(name);
            _allBundles.push_back(std::move(name));
            continue;
        }

        size_t start = line.find_first_not_of('\t');
        if (start == std::string_view::npos) continue; // tabs only: no path
        std::string path(line.substr(start));
        // Not counted here, because the unnamed bundle line above has already been counted.
        if (current == kUnnamed) continue;
        if (current == kNoBundle) {
            if (orphans++ == 0) firstOrphanLine = lineNumber;
            continue;
        }
        // A path listed again moves to the later bundle but keeps its first place in the order:
        // under bundle 0 and then bundle 2 it maps to 2 and appears once in tAssetOrder.
        auto [it, inserted] = _assets.insert_or_assign(std::move(path), current);
        if (inserted) tAssetOrder.push_back(it->first);
    }

    if (orphans > 0)
        engine::Log::Error(std::string(AssetName) + ": " + std::to_string(orphans) +
                           " asset line(s) belong to no bundle (the first on line " + std::to_string(firstOrphanLine) +
                           "); they cannot be loaded");
    if (unnamed > 0)
        engine::Log::Error(std::string(AssetName) + ": " + std::to_string(unnamed) +
                           " bundle line(s) have no bundle name (the first on line " +
                           std::to_string(firstUnnamedLine) + "); their assets cannot be loaded");
}

std::optional<std::string> AssetManifest::GetAssetBundleName(const std::string& assetPath, bool logError) const {
    auto it = _assets.find(assetPath);
    if (it == _assets.end()) {
        if (logError) engine::Log::Error("Couldn't found AssetBundle for path:" + assetPath);
        return std::nullopt;
    }
    return _allBundles[it->second];
}

std::vector<std::string> AssetManifest::AllAssets() const { return tAssetOrder; }

} // namespace UAsset
