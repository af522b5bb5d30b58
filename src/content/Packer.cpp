/*
 * Runs a whole pack: the options are checked, each content source in turn fills one BundleSet, and
 * the set is written out with the recorded state of the previous pack deciding which bundles can
 * stay. The state is saved and the report is built only after the write, because both describe its
 * result. Component types are registered before any source runs, so that templates can be checked
 * against them. Library exceptions are turned into std::runtime_error on the way out, the one type
 * callers are promised.
 */
#include "content/Packer.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "assets/AssetComponents.h"
#include "assets/RefactoringContent.h"
#include "content/ArtSource.h"
#include "content/LuaSource.h"
#include "content/PackState.h"
#include "engine/audio/AudioAssets.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/ui/Graphic.h"
#include "fog/FogOfWar.h"
#include "fog/FogOfWarManager.h"
#include "map/MapComponents.h"
#include "scripting/ScriptingComponents.h"
#include "views/LuaBehaviour.h"

namespace content {
namespace {
// What was packed, for people and tools: a function of the input only (nothing about this run), so
// the same content gives the same report.
std::string Report(const BundleSet& set, const BundleSet::WriteResult& written, const std::string& platform) {
    using nlohmann::json;
    json bundles = json::array();
    for (const auto& name : written.bundles) {
        // at() relies on Write having filled info for each listed bundle, those left unchanged
        // included.
        const auto& info = written.info.at(name);
        const auto& direct = written.manifest->GetDirectDependencies(name);
        const auto& all = written.manifest->GetAllDependencies(name);
        // The platform bundle and the asset manifest are listed in written but are not part of the
        // set, so they are reported with 0 assets.
        auto planned = set.Bundles().find(name);
        size_t assets = 0;
        if (planned != set.Bundles().end()) {
            std::string previous;
            for (const auto& [assetName, asset] : planned->second.assets) {
                // Equal paths are neighbours in the multimap, so a comparison with the previous
                // one counts distinct paths: an image's texture and sprite add 1, then 0, giving 2
                // entries but 1 asset.
                assets += assetName != previous;
                previous = assetName;
            }
        }
        json bundle = {{"name", name},     {"size", info.size},      {"entries", info.entries},
                       {"assets", assets}, {"dependencies", direct}, {"allDependencies", all}};
        if (planned != set.Bundles().end() && planned->second.bVariant) bundle["variant"] = true;
        bundles.push_back(std::move(bundle));
    }
    json assets = json::array();
    for (const auto& [bundleName, bundle] : set.Bundles())
        for (const auto& [assetName, asset] : bundle.assets)
            assets.push_back({{"path", assetName},
                              {"bundle", bundleName},
                              {"type", std::string(engine::AssetTypeName(asset.type))},
                              {"size", asset.bytes.size()}});
    // The loop above goes bundle by bundle; sorting by path, then type name, makes the list
    // independent of which bundle holds an asset.
    std::stable_sort(assets.begin(), assets.end(), [](const json& a, const json& b) {
        return a["path"] != b["path"] ? a["path"] < b["path"] : a["type"] < b["type"];
    });
    // Bundle -> bundle, with the references that make each edge.
    std::map<std::pair<std::string, std::string>, std::set<std::pair<std::string, std::string>>> edges;
    // References inside one bundle make no edge. The inner set folds repeats, so an asset naming
    // the same target twice appears once.
    for (const auto& ref : set.References())
        if (ref.fromBundle != ref.toBundle) edges[{ref.fromBundle, ref.toBundle}].insert({ref.from, ref.to});
    json graph = json::array();
    for (const auto& [edge, refs] : edges) {
        json via = json::array();
        // Pairs that start with a string become a JSON object here, not a nested array.
        for (const auto& [from, to] : refs) via.push_back({{"asset", from}, {"refersTo", to}});
        graph.push_back({{"from", edge.first}, {"to", edge.second}, {"via", std::move(via)}});
    }
    json report = {{"version", 1},
                   {"platform", platform},
                   {"bundles", std::move(bundles)},
                   {"assets", std::move(assets)},
                   {"dependencies", std::move(graph)},
                   {"variants", written.manifest->GetAllAssetBundlesWithVariant()}};
    // dump throws a json exception on text that is not valid UTF-8; Pack turns it into a
    // runtime_error.
    return report.dump(1) + "\n";
}
} // namespace

// The initialiser of the local static runs on the first call, and concurrent callers wait for it.
// If a registration throws, the next call starts the list again.
void RegisterComponentTypes() {
    // Explicit calls, not static registration alone: an object file of a static library that nothing
    // names is left out of the program, and its types with it.
    static const bool registered = [] {
        engine::RegisterAssetObjects();
        engine::RegisterPhysicsComponents();
        engine::RegisterUiComponents();
        Vaskor::RegisterScriptingComponents();
        UAsset::RegisterAssetComponents();
        FoW::RegisterFogComponents();
        Vaskor::RegisterFogManagerComponents();
        Vaskor::RegisterMapComponents();
        Vaskor::RegisterViewComponents();
        return true;
    }();
    (void)registered;
}

std::vector<std::unique_ptr<ContentSource>> DefaultSources() {
    std::vector<std::unique_ptr<ContentSource>> sources;
    sources.push_back(std::make_unique<LuaSource>());
    // After the scripts: art may refer to script assets, and references are checked against the whole set.
    sources.push_back(std::make_unique<ArtSource>());
    return sources;
}

PackResult Pack(const PackOptions& options) {
    namespace fs = std::filesystem;
    // With an error code, is_directory reports an unreadable path as false instead of throwing, so
    // it gets the message below.
    std::error_code ec;
    if (options.src.empty() || !fs::is_directory(options.src, ec))
        throw std::runtime_error("pack: source folder " + options.src + " does not exist");
    if (options.out.empty()) throw std::runtime_error("pack: no output folder given");
    try {
        Vaskor::RefactoringContent::ValidateFactor(options.factor);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("pack: ") + e.what());
    }
    // The name must be exactly one folder below AssetBundles. With ".." the bundle folder would be
    // OUT itself, and Write removes stale bundles from the folder it is given.
    if (options.platformName.empty() || options.platformName.find_first_of("/\\:") != std::string::npos ||
        options.platformName == "." || options.platformName == "..")
        throw std::runtime_error("pack: invalid platform name '" + options.platformName + "'");

    RegisterComponentTypes();
    PackResult result;
    result.bundleFolder = (fs::path(options.out) / "AssetBundles" / options.platformName).string();
    // The state file holds a section per platform, while the report is replaced by each pack,
    // whatever its platform.
    const std::string statePath = (fs::path(options.out) / PackState::kFileName).string();
    result.reportPath = (fs::path(options.out) / "pack-report.json").string();
    try {
        BundleSet set;
        // Nothing is written to the bundle folder until all sources have collected, so a source
        // that throws leaves the earlier bundles in place.
        for (auto& source : DefaultSources()) source->Collect(set, options);

        PackState state;
        // When forced, the state stays empty and no bundle matches a record. It is still passed to
        // Write, so the next pack has fresh records to compare with.
        if (!options.force) {
            std::string note;
            state = PackState::Load(statePath, options.platformName, &note);
            if (!note.empty() && options.progress) options.progress(note);
        }
        auto written = set.Write(result.bundleFolder, options.platformName, options.progress, &state);
        // If Write throws, the old state file remains. Its records carry file hashes, so a bundle
        // already replaced no longer matches and is written again next time.
        state.Save(statePath, options.platformName);
        WriteFileAtomically(result.reportPath, Report(set, written, options.platformName));
        if (options.progress)
            options.progress("pack: " + std::to_string(written.bundles.size()) + " bundles, " +
                             std::to_string(written.rewritten.size()) + " written, " +
                             std::to_string(written.bundles.size() - written.rewritten.size()) + " unchanged");
        // Moved from only now, since the report and the counts above still read these lists.
        result.bundles = std::move(written.bundles);
        result.rewritten = std::move(written.rewritten);
        result.removed = std::move(written.removed);
        // Counts paths, not entries: an image with texture and sprite is 1.
        result.nAssets = set.AssetCount();
    } catch (const std::invalid_argument& e) {
        // invalid_argument is a logic_error, so without this it would get past callers that catch
        // runtime_error. A runtime_error from a source passes through with its own message.
        throw std::runtime_error(std::string("pack: ") + e.what());
    } catch (const std::filesystem::filesystem_error& e) {
        throw std::runtime_error(std::string("pack: ") + e.what());
    } catch (const nlohmann::json::exception& e) {
        // Every JSON input is checked where it is read; this keeps a slip from ending the program unnamed.
        throw std::runtime_error(std::string("pack: ") + e.what());
    }
    return result;
}

} // namespace content
