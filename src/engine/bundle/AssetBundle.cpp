/*
 * Opens bundles, makes asset objects from their entries when first loaded, and frees them again. A
 * load by name finds an entry index in the bundle data; LoadEntry then returns the object already
 * in that slot of tLoaded, or gets the bytes and has MakeAsset run the maker for the entry's type.
 * Static tables shared by the bundles hold the makers, the entries being made, the open bundles
 * and the loose assets. They have no locks, so loading, unloading and registering belong on one
 * thread, and makers must be registered before entries of their type are loaded.
 */
#include "engine/bundle/AssetBundle.h"

#include <algorithm>
#include <unordered_set>

#include "engine/bundle/AssetBundleCreateRequest.h"
#include "engine/bundle/AssetBundleRequest.h"
#include "engine/bundle/BinaryAsset.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/AssetLinks.h"
#include "engine/core/Log.h"

namespace engine {
namespace {
using Factories = std::array<AssetBundle::AssetFactory, kLastAssetType + 1>;

// Indexed by the numeric value of AssetType. The first call fills in the three built-in makers;
// the other slots stay empty until RegisterAssetFactory sets them, and MakeAsset reports an empty
// one as a type without a loader.
Factories& FactoryTable() {
    static Factories table = [] {
        Factories t;
        t[static_cast<size_t>(AssetType::Text)] = [](const std::string& name, std::string&& bytes, std::string*) {
            return std::make_unique<TextAsset>(name, std::move(bytes));
        };
        t[static_cast<size_t>(AssetType::Binary)] = [](const std::string& name, std::string&& bytes, std::string*) {
            return std::make_unique<BinaryAsset>(name, std::move(bytes));
        };
        t[static_cast<size_t>(AssetType::BundleManifest)] = [](const std::string& name, std::string&& bytes,
                                                               std::string* error) -> std::unique_ptr<Object> {
            return BundleManifest::FromJson(bytes, "'" + name + "'", error);
        };
        return t;
    }();
    return table;
}

// False once text entries have a maker other than the built-in one, which then sees every text entry.
bool& BuiltInTextMaker() {
    static bool builtIn = true;
    return builtIn;
}

// Owns the objects that Unload(false) took out of their bundles, until UnloadLooseAssets or a
// sweep for unused assets frees them.
std::vector<std::unique_ptr<Object>>& LooseAssets() {
    static std::vector<std::unique_ptr<Object>> loose;
    return loose;
}

// The entries whose makers run now (a maker that resolves references may start another).
std::vector<std::pair<const AssetBundle*, size_t>>& EntriesBeingMade() {
    // The bundle is part of the key because an index means something only within its own bundle.
    static std::vector<std::pair<const AssetBundle*, size_t>> making;
    return making;
}

// Open bundles in the order they were opened; a bundle leaves when unloaded or destroyed.
std::vector<AssetBundle*>& OpenBundles() {
    // Never deleted, so a bundle destroyed during static destruction at exit can still take itself
    // out of the list.
    static auto* open = new std::vector<AssetBundle*>();
    return *open;
}

std::string DefaultBundleName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

std::unique_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, std::string* error) {
    std::string problem;
    auto data = BundleData::ReadFile(path, &problem);
    if (!data) {
        if (error)
            *error = problem;
        else
            Log::Error(problem);
        return nullptr;
    }
    // The bundle object is made only after the data parsed, so a failed open never enters the list
    // of open bundles.
    return std::make_unique<AssetBundle>(std::move(data));
}

std::unique_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, const std::string& source,
                                                         std::string* error) {
    std::string problem;
    auto data = BundleData::Parse(std::move(bytes), source, &problem);
    if (!data) {
        if (error)
            *error = problem;
        else
            Log::Error(problem);
        return nullptr;
    }
    return std::make_unique<AssetBundle>(std::move(data));
}

std::unique_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
    return std::make_unique<AssetBundleCreateRequest>(path);
}

// data must not be null. The base class reads it before it is moved into mData, and mPath and
// tLoaded then read mData, so mData has to stay declared ahead of them. tLoaded gets one empty
// slot per entry and shares the entries' indices from then on.
AssetBundle::AssetBundle(std::shared_ptr<const BundleData> data)
    : Object(data->BundleName().empty() ? DefaultBundleName(data->Source()) : data->BundleName()),
      mData(std::move(data)), mPath(mData->Source()), tLoaded(mData->Entries().size()) {
    OpenBundles().push_back(this);
}

// After Unload the bundle has already left the list, and leaving it a second time does nothing.
AssetBundle::~AssetBundle() { Forget(); }

void AssetBundle::Forget() { std::erase(OpenBundles(), this); }

const std::vector<std::string>& AssetBundle::GetDirectDependencies() const {
    // The function returns a reference, so an unloaded bundle needs an empty list that outlives
    // the call.
    static const std::vector<std::string> kNone;
    return mData ? mData->Dependencies() : kNone;
}

bool AssetBundle::Contains(const std::string& name) const { return mData && mData->Find(name).has_value(); }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    if (!mData) return names;
    names.reserve(mData->Entries().size());
    for (const auto& entry : mData->Entries()) names.emplace_back(entry.name);
    return names;
}

bool AssetBundle::Contains(const std::string& name, AssetType type) const {
    return mData && mData->Find(name, type).has_value();
}

std::optional<AssetType> AssetBundle::GetAssetType(const std::string& name) const {
    if (!mData) return std::nullopt;
    auto index = mData->Find(name);
    if (!index) return std::nullopt;
    return mData->Entries()[*index].type;
}

// Turns the raw bytes of one entry into its object and stores it in tLoaded. Both LoadEntry and a
// finished AssetBundleRequest end here.
Object* AssetBundle::MakeAsset(size_t index, std::string&& bytes) {
    // Held here: a maker may resolve other assets, and what it reaches could close this bundle.
    std::shared_ptr<const BundleData> data = mData;
    const BundleEntry& entry = data->Entries()[index];
    const AssetFactory& factory = FactoryTable()[static_cast<size_t>(entry.type)];
    if (!factory) {
        Log::Error("bundle " + mPath + ": asset '" + std::string(entry.name) + "' is of type " +
                   std::string(AssetTypeName(entry.type)) + ", which has no loader");
        return nullptr;
    }
    std::string problem;
    auto& making = EntriesBeingMade();
    // While this mark stands, LoadEntry refuses the same entry, which stops a maker from loading
    // its own asset without end.
    making.emplace_back(this, index);
    std::unique_ptr<Object> asset;
    try {
        asset = factory(std::string(entry.name), std::move(bytes), &problem);
    } catch (...) {
        // A mark left behind by an exception would make later loads of this entry fail as if it
        // referred to itself.
        std::erase(making, std::make_pair(static_cast<const AssetBundle*>(this), index));
        throw;
    }
    std::erase(making, std::make_pair(static_cast<const AssetBundle*>(this), index));
    if (!asset) {
        Log::Error("bundle " + mPath + ": asset '" + std::string(entry.name) + "' is not a valid " +
                   std::string(AssetTypeName(entry.type)) + " asset" + (problem.empty() ? "" : ": " + problem));
        return nullptr;
    }
    // Unload has emptied tLoaded by then, so storing at index would be out of range. The new asset
    // is freed on return instead.
    if (mData != data) return nullptr; // unloaded while the asset was being made
    tLoaded[index] = std::move(asset);
    return tLoaded[index].get();
}

// A name that is not in the bundle gives null without a log line; a load from an unloaded bundle
// is logged as an error.
Object* AssetBundle::LoadAsset(const std::string& name) {
    if (!mData) {
        Log::Error("bundle " + mPath + " was unloaded; cannot load '" + name + "'");
        return nullptr;
    }
    auto index = mData->Find(name);
    return index ? LoadEntry(*index) : nullptr;
}

Object* AssetBundle::LoadAsset(const std::string& name, AssetType type) {
    if (!mData) {
        Log::Error("bundle " + mPath + " was unloaded; cannot load '" + name + "'");
        return nullptr;
    }
    auto index = mData->Find(name, type);
    return index ? LoadEntry(*index) : nullptr;
}

Object* AssetBundle::LoadAsset(const std::string& name, std::string_view typeName) {
    // An empty name or "Object" sets no condition on the type. An unknown type name gives null
    // without searching the bundle.
    if (typeName.empty() || typeName == "Object") return LoadAsset(name);
    auto type = TypeForTypeName(typeName);
    return type ? LoadAsset(name, *type) : nullptr;
}

// The bundle must still be open and index must come from its data, since neither is checked here.
// The finished object is looked for first, so repeated loads return the same pointer until it is
// unloaded.
Object* AssetBundle::LoadEntry(size_t index) {
    if (tLoaded[index]) return tLoaded[index].get();
    const BundleEntry& entry = mData->Entries()[index];
    const auto& making = EntriesBeingMade();
    // If the maker of A loads B and the maker of B loads A, the list holds A and B when A is asked
    // for again. That inner load gets null, and B's maker decides what to do without it.
    if (std::find(making.begin(), making.end(), std::make_pair(static_cast<const AssetBundle*>(this), index)) !=
        making.end()) {
        // Reached again through its own references: loading it would never end.
        Log::Error("bundle " + mPath + ": asset '" + std::string(entry.name) + "' refers back to itself");
        return nullptr;
    }
    std::string problem;
    // Compressed text has no plain bytes to point at, and a replaced text maker must be given its
    // entries, so both take the longer way through Extract and MakeAsset.
    if (entry.type == AssetType::Text && !entry.IsCompressed() && BuiltInTextMaker()) {
        // Served from the bundle's buffer: a text asset costs its checksum, not a copy.
        std::span<const uint8_t> view;
        if (!mData->View(index, view, &problem)) {
            Log::Error(problem);
            return nullptr;
        }
        // The asset is handed mData together with the view, because the view points into the
        // buffer that mData owns.
        tLoaded[index] = std::make_unique<TextAsset>(
            std::string(entry.name), mData, std::string_view(reinterpret_cast<const char*>(view.data()), view.size()));
        return tLoaded[index].get();
    }
    std::string bytes;
    // A failure leaves the slot empty, so the next load of this entry tries again and logs again.
    if (!mData->Extract(index, bytes, &problem)) {
        Log::Error(problem);
        return nullptr;
    }
    return MakeAsset(index, std::move(bytes));
}

std::unique_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& name) {
    return std::make_unique<AssetBundleRequest>(*this, name);
}

std::unique_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& name, AssetType type) {
    return std::make_unique<AssetBundleRequest>(*this, name, type);
}

bool AssetBundle::IsAssetLoaded(const std::string& name) const {
    if (!mData) return false;
    auto index = mData->Find(name);
    return index && tLoaded[*index] != nullptr;
}

bool AssetBundle::IsAssetLoaded(const std::string& name, AssetType type) const {
    if (!mData) return false;
    auto index = mData->Find(name, type);
    return index && tLoaded[*index] != nullptr;
}

size_t AssetBundle::LoadedAssetCount() const {
    return static_cast<size_t>(
        std::count_if(tLoaded.begin(), tLoaded.end(), [](const auto& p) { return p != nullptr; }));
}

bool AssetBundle::UnloadAsset(const Object* asset) {
    // Empty slots hold null, so without this test a null asset would match the first of them and
    // report success.
    if (!asset) return false;
    for (auto& loaded : tLoaded) {
        // Only addresses are compared, so an object of another bundle, or a loose one, simply
        // gives false.
        if (loaded.get() == asset) {
            loaded.reset();
            return true;
        }
    }
    return false;
}

// The assets to keep must move out before tLoaded is cleared, as the clear destroys whatever is
// still in it. Resetting mData is what makes later loads fail and lets a pending request or a
// running MakeAsset notice the unload. A second call finds nothing left to free.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!unloadAllLoadedObjects) {
        for (auto& loaded : tLoaded)
            if (loaded) LooseAssets().push_back(std::move(loaded));
    }
    tLoaded.clear();
    mData.reset();
    Forget();
    MarkDestroyed();
}

size_t AssetBundle::LooseAssetCount() { return LooseAssets().size(); }

// Frees the loose assets whether or not something still refers to them, unlike UnloadUnusedAssets.
size_t AssetBundle::UnloadLooseAssets() {
    size_t count = LooseAssets().size();
    LooseAssets().clear();
    return count;
}

void AssetBundle::RegisterAssetFactory(AssetType type, AssetFactory factory) {
    // Turns off the shortcut in LoadEntry, so uncompressed text reaches the new maker too. The
    // flag is never set back, and text objects already loaded stay as they are.
    if (type == AssetType::Text) BuiltInTextMaker() = false;
    FactoryTable()[static_cast<size_t>(type)] = std::move(factory);
}

std::optional<AssetType> AssetBundle::TypeForTypeName(std::string_view typeName) {
    static const std::pair<std::string_view, AssetType> kTypes[] = {
        {"TextAsset", AssetType::Text},
        {"BinaryAsset", AssetType::Binary},
        {"AssetBundleManifest", AssetType::BundleManifest},
        {"Texture2D", AssetType::Texture},
        {"Texture", AssetType::Texture},
        {"Sprite", AssetType::Sprite},
        {"Material", AssetType::Material},
        {"ObjectTemplate", AssetType::Template},
        {"SceneAsset", AssetType::Scene},
        {"AudioClip", AssetType::AudioClip},
        {"Font", AssetType::Font},
        {"AnimationClip", AssetType::AnimationClip},
    };
    // The comparison is exact, including case.
    for (const auto& [name, type] : kTypes)
        if (name == typeName) return type;
    return std::nullopt;
}

std::string AssetBundle::AssetObjectName(const std::string& entryName) {
    size_t slash = entryName.find_last_of('/');
    std::string file = slash == std::string::npos ? entryName : entryName.substr(slash + 1);
    size_t dot = file.find_last_of('.');
    // Only the last extension goes: "Art/btn.large.png" gives "btn.large". A name whose only dot
    // comes first, such as ".cfg", stays whole rather than becoming empty.
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() { return OpenBundles(); }

// Unlike LoadAsset, this matches through FindExact. When two open bundles hold the same path, the
// one opened first answers.
Object* AssetBundle::ResolveFromOpenBundles(const std::string& assetPath, std::string_view typeName) {
    std::optional<AssetType> type;
    if (!typeName.empty() && typeName != "Object") {
        type = TypeForTypeName(typeName);
        if (!type) return nullptr;
    }
    // A copy: a load may open or close bundles (a template's references reach other bundles).
    std::vector<AssetBundle*> open = OpenBundles();
    for (AssetBundle* bundle : open) {
        // A bundle pointer from the copy may be followed only while the live list still has it.
        if (std::find(OpenBundles().begin(), OpenBundles().end(), bundle) == OpenBundles().end()) continue;
        if (!bundle->mData) continue;
        auto index = bundle->mData->FindExact(assetPath, type);
        if (!index) continue;
        // The first bundle that has it answers, even when the entry is bad: that was logged.
        return bundle->LoadEntry(*index);
    }
    return nullptr;
}

void AssetBundle::InstallAssetResolver() { SetAssetResolver(&AssetBundle::ResolveFromOpenBundles); }

// Works in two passes: it marks what can be reached from the asset roots, then frees the loaded
// and loose assets left unmarked.
size_t AssetBundle::UnloadUnusedAssets() {
    std::unordered_set<const Object*> used;
    std::vector<const Object*> pending;
    auto mark = [&](const Object* asset) {
        // An asset is queued only when first seen, so cycles end: with a root holding A, A
        // referring to B and B back to A, A and B are each visited once.
        if (asset && used.insert(asset).second) pending.push_back(asset);
    };
    VisitAssetRoots(mark);
    // Iterative, so a long chain of references cannot exhaust the stack.
    while (!pending.empty()) {
        const Object* asset = pending.back();
        pending.pop_back();
        asset->VisitAssetReferences(mark);
    }

    // Collected first and freed after: a destructor must not see half-swept tables.
    std::vector<std::unique_ptr<Object>> unused;
    // Moving an object out leaves its slot null, so a later load of that entry makes a new one.
    for (AssetBundle* bundle : OpenBundles())
        for (auto& loaded : bundle->tLoaded)
            if (loaded && !used.count(loaded.get())) unused.push_back(std::move(loaded));
    auto& loose = LooseAssets();
    for (auto& asset : loose)
        if (!used.count(asset.get())) unused.push_back(std::move(asset));
    // The moved-out assets left null pointers behind, which LooseAssetCount would otherwise count.
    std::erase(loose, nullptr);
    size_t count = unused.size();
    unused.clear();
    return count;
}

// Nothing is freed during this call. The sweep runs in Advance and judges what is used at that
// moment, not at the time of the request.
std::shared_ptr<AssetBundle::UnloadUnusedOperation> AssetBundle::UnloadUnusedAssetsAsync() {
    auto op = std::make_shared<UnloadUnusedOperation>();
    AsyncOperation::Track(op);
    return op;
}

} // namespace engine
