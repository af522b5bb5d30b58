#include "engine/bundle/AssetBundle.h"

#include <algorithm>

#include "engine/bundle/AssetBundleCreateRequest.h"
#include "engine/bundle/AssetBundleRequest.h"
#include "engine/bundle/BinaryAsset.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/Log.h"

namespace engine {
namespace {
using Factories = std::array<AssetBundle::AssetFactory, kLastAssetType + 1>;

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

std::vector<std::unique_ptr<Object>>& LooseAssets() {
    static std::vector<std::unique_ptr<Object>> loose;
    return loose;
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

AssetBundle::AssetBundle(std::shared_ptr<const BundleData> data)
    : Object(data->BundleName().empty() ? DefaultBundleName(data->Source()) : data->BundleName()),
      mData(std::move(data)), mPath(mData->Source()), tLoaded(mData->Entries().size()) {}

AssetBundle::~AssetBundle() = default;

const std::vector<std::string>& AssetBundle::GetDirectDependencies() const {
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

std::optional<AssetType> AssetBundle::GetAssetType(const std::string& name) const {
    if (!mData) return std::nullopt;
    auto index = mData->Find(name);
    if (!index) return std::nullopt;
    return mData->Entries()[*index].type;
}

Object* AssetBundle::MakeAsset(size_t index, std::string&& bytes) {
    const BundleEntry& entry = mData->Entries()[index];
    const AssetFactory& factory = FactoryTable()[static_cast<size_t>(entry.type)];
    if (!factory) {
        Log::Error("bundle " + mPath + ": asset '" + std::string(entry.name) + "' is of type " +
                   std::string(AssetTypeName(entry.type)) + ", which has no loader");
        return nullptr;
    }
    std::string problem;
    std::unique_ptr<Object> asset = factory(std::string(entry.name), std::move(bytes), &problem);
    if (!asset) {
        Log::Error("bundle " + mPath + ": asset '" + std::string(entry.name) + "' is not a valid " +
                   std::string(AssetTypeName(entry.type)) + " asset" + (problem.empty() ? "" : ": " + problem));
        return nullptr;
    }
    tLoaded[index] = std::move(asset);
    return tLoaded[index].get();
}

Object* AssetBundle::LoadAsset(const std::string& name) {
    if (!mData) {
        Log::Error("bundle " + mPath + " was unloaded; cannot load '" + name + "'");
        return nullptr;
    }
    auto index = mData->Find(name);
    if (!index) return nullptr;
    if (tLoaded[*index]) return tLoaded[*index].get();
    const BundleEntry& entry = mData->Entries()[*index];
    std::string problem;
    if (entry.type == AssetType::Text && !entry.IsCompressed() && BuiltInTextMaker()) {
        // Served from the bundle's buffer: a text asset costs its checksum, not a copy.
        std::span<const uint8_t> view;
        if (!mData->View(*index, view, &problem)) {
            Log::Error(problem);
            return nullptr;
        }
        tLoaded[*index] = std::make_unique<TextAsset>(
            std::string(entry.name), mData, std::string_view(reinterpret_cast<const char*>(view.data()), view.size()));
        return tLoaded[*index].get();
    }
    std::string bytes;
    if (!mData->Extract(*index, bytes, &problem)) {
        Log::Error(problem);
        return nullptr;
    }
    return MakeAsset(*index, std::move(bytes));
}

Object* AssetBundle::LoadAsset(const std::string& name, AssetType type) {
    auto actual = GetAssetType(name);
    if (!actual || *actual != type) return nullptr;
    return LoadAsset(name);
}

std::unique_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& name) {
    return std::make_unique<AssetBundleRequest>(*this, name);
}

bool AssetBundle::IsAssetLoaded(const std::string& name) const {
    if (!mData) return false;
    auto index = mData->Find(name);
    return index && tLoaded[*index] != nullptr;
}

size_t AssetBundle::LoadedAssetCount() const {
    return static_cast<size_t>(
        std::count_if(tLoaded.begin(), tLoaded.end(), [](const auto& p) { return p != nullptr; }));
}

bool AssetBundle::UnloadAsset(const Object* asset) {
    if (!asset) return false;
    for (auto& loaded : tLoaded) {
        if (loaded.get() == asset) {
            loaded.reset();
            return true;
        }
    }
    return false;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!unloadAllLoadedObjects) {
        for (auto& loaded : tLoaded)
            if (loaded) LooseAssets().push_back(std::move(loaded));
    }
    tLoaded.clear();
    mData.reset();
    MarkDestroyed();
}

size_t AssetBundle::LooseAssetCount() { return LooseAssets().size(); }

size_t AssetBundle::UnloadLooseAssets() {
    size_t count = LooseAssets().size();
    LooseAssets().clear();
    return count;
}

void AssetBundle::RegisterAssetFactory(AssetType type, AssetFactory factory) {
    if (type == AssetType::Text) BuiltInTextMaker() = false;
    FactoryTable()[static_cast<size_t>(type)] = std::move(factory);
}

} // namespace engine
