/*
 * Collects the planned bundles of a pack in sorted maps and writes them to a folder as bundle
 * files. Assets go in first, because a reference looks up both of its ends among the assets
 * already added and turns a link across bundles into a dependency. Write then checks the plan as a
 * whole, builds the bundle manifest in memory, clears stale files and writes the planned bundles.
 * The asset manifest follows, since it lists their checksums, and the platform bundle comes last.
 * A pack state passed in lets a bundle with the same input key and file hash stay in place.
 */
#include "content/BundleSet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>

#include <zlib.h>

#include "content/PackState.h"
#include "engine/bundle/BundleManifest.h"

namespace content {
namespace fs = std::filesystem;
namespace {
// The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
// negative, compare below 0x20 and be refused as control characters.
bool HasControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; });
}

// Zero-padded to eight digits, so 0xABCD gives "0000abcd"; the ninth byte of the buffer holds the
// terminator.
std::string Hex32(uint32_t value) {
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08x", value);
    return buffer;
}

// False as well for a file that cannot be opened or is shorter than the magic, so the stale sweep
// in Write leaves such a file in place.
bool StartsWithBundleMagic(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[sizeof engine::bundle_format::kMagic] = {};
    in.read(magic, sizeof magic);
    return in.gcount() == sizeof magic && std::memcmp(magic, engine::bundle_format::kMagic, sizeof magic) == 0;
}
} // namespace

// Throws std::runtime_error at the first rule the name breaks, with context in front of the
// message. Bundle calls it when a name is first planned, and Write calls it for the platform name.
void BundleSet::CheckBundleName(const std::string& name, const std::string& context) {
    auto fail = [&](const std::string& problem) {
        throw std::runtime_error(context + ": bundle name '" + name + "' " + problem);
    };
    if (name.empty()) fail("is empty");
    if (!engine::bundle_format::IsCleanUtf8(name)) fail("is not valid UTF-8");
    if (HasControl(name)) fail("contains a control character");
    if (name.find(':') != std::string::npos) fail("contains ':' (it separates the name in the asset manifest)");
    if (name.find('\\') != std::string::npos) fail("contains a backslash");
    // Each "/"-separated part becomes a folder or file name below the bundle folder.
    size_t start = 0;
    // For "ui/common" the parts are "ui" and "common". A leading, trailing or doubled slash yields
    // an empty part: after "ui/" the search starts at the end of the string, where substr returns
    // "" and the name is refused.
    while (true) {
        size_t end = name.find('/', start);
        std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..") fail("has an empty, '.' or '..' path part");
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (name.size() > engine::bundle_format::kMaxNameLength) fail("is too long");
}

// Runs in AddAsset before the set is touched; context is the asset's origin, so the message points
// to the source of the asset.
void BundleSet::CheckAssetName(const std::string& name, const std::string& context) {
    auto fail = [&](const std::string& problem) {
        throw std::runtime_error(context + ": asset path '" + name + "' " + problem);
    };
    if (name.empty()) fail("is empty");
    if (!engine::bundle_format::IsCleanUtf8(name)) fail("is not valid UTF-8");
    // A ':' would make the asset manifest read the line as a bundle line; tabs and line breaks would be
    // cut or split there.
    if (HasControl(name)) fail("contains a tab, line break or other control character");
    if (name.find(':') != std::string::npos) fail("contains ':', which the asset manifest cannot hold");
    // Asset paths are project paths: a "." or ".." part names something outside where it is listed.
    for (size_t start = 0;;) {
        size_t end = name.find('/', start);
        std::string_view part =
            std::string_view(name).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "." || part == "..") fail("has a '.' or '..' path part");
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (name.size() > engine::bundle_format::kMaxNameLength) fail("is too long");
}

// Finds the bundle or plans an empty one. The name is checked just on creation, as names already
// in the map have passed. The returned reference stays valid while other bundles are added,
// because std::map does not move its nodes.
PlannedBundle& BundleSet::Bundle(const std::string& name, const std::string& context) {
    auto it = tBundles.find(name);
    if (it != tBundles.end()) return it->second;
    CheckBundleName(name, context);
    return tBundles[name];
}

void BundleSet::AddAsset(const std::string& bundle, PackedAsset asset) {
    CheckAssetName(asset.name, asset.origin);
    // Refused before the bundle is planned: a failed add leaves the set as it was.
    auto it = tOrigins.find(asset.name);
    // A known path is accepted again just for the same bundle and a new type. With a texture
    // "x.png" in "ui", a sprite "x.png" in "ui" passes, while a second texture there, or either
    // type in another bundle, throws.
    if (it != tOrigins.end()) {
        bool sameType = false;
        if (auto planned = tBundles.find(bundle); planned != tBundles.end()) {
            auto [first, last] = planned->second.assets.equal_range(asset.name);
            for (auto entry = first; entry != last; ++entry) sameType = sameType || entry->second.type == asset.type;
        }
        if (it->second.bundle != bundle || sameType)
            throw std::runtime_error(asset.origin + ": asset path " + asset.name + " is already packed from " +
                                     it->second.origin);
    }
    // May still throw on a bad bundle name, so it has to come before the path is recorded in
    // tOrigins.
    PlannedBundle& planned = Bundle(bundle, asset.origin);
    // The first entry of a path sets its origin; a later entry of another type keeps it, and
    // AssetCount therefore counts paths, not entries.
    if (it == tOrigins.end()) tOrigins.emplace(asset.name, Origin{bundle, asset.origin});
    // The key needs its own copy, because the asset that holds the name is moved into the value by
    // the same call.
    std::string name = asset.name;
    planned.assets.emplace(std::move(name), std::move(asset));
}

// Either bundle is planned if it does not exist yet, so a dependency that never receives an asset
// is still written, as a bundle without entries. Repeated dependencies collapse in the set.
void BundleSet::AddDependency(const std::string& bundle, const std::string& dependency) {
    Bundle(dependency, "dependency of " + bundle);
    Bundle(bundle, "bundle " + bundle).dependencies.insert(dependency);
}

// Both assets must already be in the set, so references can be added just after the assets they
// join.
void BundleSet::AddReference(const std::string& from, const std::string& to, const std::string& origin) {
    auto source = tOrigins.find(from);
    if (source == tOrigins.end()) throw std::runtime_error(origin + ": " + from + " is not packed");
    auto target = tOrigins.find(to);
    if (target == tOrigins.end())
        throw std::runtime_error(origin + ": refers to the asset " + to + ", which is not in the pack");
    // Recorded for links inside one bundle too; those add no dependency.
    tReferences.push_back({from, to, source->second.bundle, target->second.bundle});
    if (source->second.bundle != target->second.bundle) AddDependency(source->second.bundle, target->second.bundle);
}

std::optional<std::string> BundleSet::BundleOf(const std::string& assetPath) const {
    auto it = tOrigins.find(assetPath);
    if (it == tOrigins.end()) return std::nullopt;
    return it->second.bundle;
}

// The test covers the name alone, such as "ui.hd"; the bundle is planned if it is new. The flag
// reaches the bundle manifest through Write and does not enter the bundle's own file.
void BundleSet::MarkVariant(const std::string& bundle) {
    if (bundle.find('.') == std::string::npos)
        throw std::runtime_error("bundle " + bundle + " is marked as a variant but has no '.variant' part");
    Bundle(bundle, "bundle " + bundle).bVariant = true;
}

namespace {
// Entries in stored order: by asset path, then by type (an image's texture before its sprite, so an
// untyped load of the path finds the texture).
std::vector<const PackedAsset*> Ordered(const PlannedBundle& bundle) {
    std::vector<const PackedAsset*> entries;
    for (const auto& [name, asset] : bundle.assets) entries.push_back(&asset);
    // The multimap already orders by path but keeps entries of one path in insertion order.
    // Sorting by type as well makes the stored order, and with it the input key, independent of
    // which entry was added first. The pointers refer into bundle.assets and hold while it is
    // unchanged.
    std::stable_sort(entries.begin(), entries.end(), [](const PackedAsset* a, const PackedAsset* b) {
        return a->name != b->name ? a->name < b->name : a->type < b->type;
    });
    return entries;
}

// Everything that decides a bundle's bytes; a change in the format or the writer's choices must change
// the salt.
std::string InputKey(const std::string& name, const PlannedBundle& bundle) {
    // An asset's origin and the bundle's variant flag are left out because neither is passed to
    // the bundle writer; changing them does not cause a rewrite.
    InputHasher hasher;
    hasher.Add("vaskor bundle inputs 1");
    hasher.Add(uint64_t{engine::bundle_format::kVersion});
    hasher.Add(name);
    // The counts mark where the dependency list ends and the entries begin, so a name moved from
    // one list to the other changes the key.
    hasher.Add(uint64_t{bundle.dependencies.size()});
    for (const auto& dep : bundle.dependencies) hasher.Add(dep);
    const auto entries = Ordered(bundle);
    hasher.Add(uint64_t{entries.size()});
    for (const PackedAsset* asset : entries) {
        hasher.Add(asset->name);
        hasher.Add(uint64_t{static_cast<uint8_t>(asset->type)});
        hasher.Add(uint64_t{asset->bBytecode});
        hasher.Add(uint64_t{static_cast<uint8_t>(asset->compression)});
        hasher.Add(asset->bytes);
    }
    return hasher.Finish();
}

struct FileFacts {
    std::string sha256;
    uint64_t size = 0;
    uint32_t crc = 0;
};

// What the asset manifest and the report say of a file left in place comes from the file itself.
std::optional<FileFacts> ReadFacts(const fs::path& path) {
    // No result means the file is missing or unreadable, and writeBundle then writes the bundle
    // afresh.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    return FileFacts{Sha256Hex(std::span(data, bytes.size())), bytes.size(),
                     static_cast<uint32_t>(crc32_z(0L, data, bytes.size()))};
}
} // namespace

// Checks come first and throw before the folder is touched. From the stale sweep on, a failure can
// leave the folder partly updated, but the state is then not replaced.
BundleSet::WriteResult BundleSet::Write(const std::string& folder, const std::string& platformName,
                                        const std::function<void(const std::string&)>& progress,
                                        PackState* state) const {
    auto report = [&](const std::string& text) {
        if (progress) progress(text);
    };
    CheckBundleName(platformName, "platform");
    if (platformName.find('/') != std::string::npos)
        throw std::runtime_error("platform name '" + platformName + "' must not contain '/'");
    // Write produces these two bundles itself after the planned ones, so a planned bundle of the
    // same name would be overwritten.
    for (const char* reserved : {kAssetManifestBundle, platformName.c_str()})
        if (tBundles.count(reserved))
            throw std::runtime_error("bundle name '" + std::string(reserved) +
                                     "' is reserved for the pack's own manifests");

    // The files this pack will leave behind, used for the clash check and again to tell stale
    // bundles from current ones. For "ui/common/fonts" the check looks for "ui" and then
    // "ui/common".
    std::set<std::string> names;
    for (const auto& [name, bundle] : tBundles) names.insert(name);
    names.insert(kAssetManifestBundle);
    names.insert(platformName);
    // "ui" as a file and "ui/common" below a folder "ui" cannot both exist.
    for (const auto& name : names)
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            if (names.count(name.substr(0, slash)))
                throw std::runtime_error("bundle " + name + " cannot be written: " + name.substr(0, slash) +
                                         " is a bundle file, not a folder");

    // The manifest is built before anything is written: a plan it refuses writes nothing.
    std::vector<std::pair<std::string, std::vector<std::string>>> manifestBundles;
    std::vector<std::string> withVariant;
    for (const auto& [name, bundle] : tBundles) {
        manifestBundles.emplace_back(name,
                                     std::vector<std::string>(bundle.dependencies.begin(), bundle.dependencies.end()));
        if (bundle.bVariant) withVariant.push_back(name);
    }
    // The manifest lists the asset manifest bundle, without dependencies, but not the platform
    // bundle that carries the manifest.
    manifestBundles.emplace_back(kAssetManifestBundle, std::vector<std::string>{});
    // The map gave sorted names, but the entry appended last still has to move to its place.
    std::sort(manifestBundles.begin(), manifestBundles.end());
    std::shared_ptr<engine::BundleManifest> manifest;
    // Translated so that a refused plan reaches the caller as the std::runtime_error that Write
    // promises.
    try {
        manifest = engine::BundleManifest::Build(manifestBundles, withVariant);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(e.what());
    }

    WriteResult result;
    result.manifest = manifest;
    fs::path root(folder);
    std::error_code ec;
    if (fs::exists(root, ec) && !fs::is_directory(root, ec))
        throw std::runtime_error("cannot write bundles to " + folder + ": it is not a folder");

    // Stale bundles first: an old bundle file may stand where a folder of a new bundle must go.
    if (fs::is_directory(root, ec)) {
        // Paths are gathered first and removed after the walk, since deleting entries during a
        // directory iteration makes its results unspecified.
        std::vector<fs::path> stale;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            // Forward slashes on each platform, to match the form of bundle names.
            std::string relative = fs::relative(it->path(), root, ec).generic_string();
            if (!names.count(relative) && StartsWithBundleMagic(it->path())) stale.push_back(it->path());
        }
        if (ec) throw std::runtime_error("cannot list " + folder + ": " + ec.message());
        for (const auto& path : stale) {
            if (!fs::remove(path, ec) || ec)
                throw std::runtime_error("cannot remove stale bundle " + path.string() + ": " + ec.message());
            result.removed.push_back(fs::relative(path, root, ec).generic_string());
            report("removed stale bundle " + result.removed.back());
        }
        // Folders emptied by the removal, deepest first.
        std::vector<fs::path> folders;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
        // Descending order puts "ui/icons" before "ui", so a parent whose last child folder was
        // just removed is found empty in turn. A folder that was empty beforehand goes too, and
        // failures here are ignored.
        std::sort(folders.rbegin(), folders.rend());
        for (const auto& path : folders)
            if (fs::is_empty(path, ec)) fs::remove(path, ec);
        std::sort(result.removed.begin(), result.removed.end());
    }

    // Filled with the bundles of this run alone, so replacing the state with it at the end also
    // drops the records of bundles no longer packed.
    std::map<std::string, BundleRecord> records;
    // Writes the bundle unless the state shows the same inputs went into the file that is there.
    auto writeBundle = [&](const std::string& name, const PlannedBundle& bundle) {
        fs::path path = root / name;
        std::string key = InputKey(name, bundle);
        if (state) {
            auto old = state->bundles.find(name);
            if (old != state->bundles.end() && old->second.inputKey == key) {
                std::optional<FileFacts> facts = ReadFacts(path);
                // Matching inputs are not enough: a file that was edited, cut short or replaced
                // since the last pack has another hash and is written again.
                if (facts && facts->sha256 == old->second.fileHash) {
                    // The entry count comes from the old record because ReadFacts does not parse
                    // the bundle; size and checksum come from the file.
                    BundleRecord record = old->second;
                    record.size = facts->size;
                    record.crc = facts->crc;
                    records[name] = record;
                    result.bundles.push_back(name);
                    result.info[name] = {record.size, record.crc, record.entries};
                    report("unchanged " + name);
                    // The same checksum as last time keeps the asset manifest text the same, so
                    // that bundle can be skipped as well.
                    return record.crc;
                }
            }
        }
        engine::BundleWriter writer(name);
        writer.SetDependencies(std::vector<std::string>(bundle.dependencies.begin(), bundle.dependencies.end()));
        for (const PackedAsset* asset : Ordered(bundle)) {
            if (asset->bBytecode)
                writer.AddBytecode(asset->name, asset->bytes, asset->compression);
            else
                writer.Add(asset->name, asset->type, asset->bytes, asset->compression);
        }
        // The file is built in memory, so the hash, size and checksum recorded below describe
        // exactly the bytes handed to WriteBytes.
        std::vector<uint8_t> bytes = writer.ToBytes();
        engine::BundleWriter::WriteBytes(path.string(), bytes);
        BundleRecord record{key, Sha256Hex(bytes), bytes.size(),
                            static_cast<uint32_t>(crc32_z(0L, bytes.data(), bytes.size())), writer.EntryCount()};
        records[name] = record;
        result.bundles.push_back(name);
        result.rewritten.push_back(name);
        result.info[name] = {record.size, record.crc, record.entries};
        report("wrote " + name + " (" + std::to_string(writer.EntryCount()) + " entries, " +
               std::to_string(bytes.size()) + " bytes)");
        return record.crc;
    };

    std::string assetManifest;
    for (const auto& [name, bundle] : tBundles) {
        // The bundle has to be settled before its manifest line, which carries the checksum:
        // "ui:0000abcd", followed by its asset paths, each indented by a tab.
        uint32_t hash = writeBundle(name, bundle);
        assetManifest += name + ":" + Hex32(hash) + "\n";
        // One line per asset path, however many entries it has.
        std::string previous;
        for (const auto& [assetName, asset] : bundle.assets) {
            // Equal paths are neighbours in the multimap, so comparing with the previous one is
            // enough. The empty start value matches no asset, as empty paths are refused on
            // adding.
            if (assetName == previous) continue;
            assetManifest += "\t" + assetName + "\n";
            previous = assetName;
        }
    }

    // The two manifest bundles are built as locals and never enter tBundles, which keeps Write
    // const and the planned set free of them.
    PlannedBundle manifestBundle;
    PackedAsset manifestText;
    manifestText.name = kAssetManifestAsset;
    manifestText.type = engine::AssetType::Text;
    manifestText.bytes = std::move(assetManifest);
    manifestBundle.assets.emplace(manifestText.name, std::move(manifestText));
    writeBundle(kAssetManifestBundle, manifestBundle);

    PlannedBundle platformBundle;
    PackedAsset manifestJson;
    manifestJson.name = engine::BundleManifest::kAssetName;
    manifestJson.type = engine::AssetType::BundleManifest;
    manifestJson.bytes = manifest->ToJson();
    platformBundle.assets.emplace(manifestJson.name, std::move(manifestJson));
    writeBundle(platformName, platformBundle);

    // Needed because the two manifest bundles were appended after the sorted planned ones.
    std::sort(result.bundles.begin(), result.bundles.end());
    std::sort(result.rewritten.begin(), result.rewritten.end());
    // Reached just when the writes succeeded. After a failure the old records remain, and the next
    // pack compares key and file hash again, so a half-finished run is not mistaken for a finished
    // one.
    if (state) state->bundles = std::move(records);
    return result;
}

} // namespace content
