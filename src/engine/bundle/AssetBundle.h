#pragma once
// An opened bundle file: its table of contents, and the asset objects loaded from it so far. The
// bundle owns those objects; they live until they are unloaded one by one, or with the bundle by
// Unload(true). Opening reads the file once (see BundleData.h); loads are served from memory.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/bundle/BundleData.h"
#include "engine/bundle/BundleFormat.h"
#include "engine/core/Object.h"

namespace engine {

class AssetBundleCreateRequest;
class AssetBundleRequest;

class AssetBundle : public Object {
public:
    // Makes the asset object of one entry from its raw bytes; null with *error when the bytes are not
    // a valid asset of the type. Runs on the main thread.
    using AssetFactory =
        std::function<std::unique_ptr<Object>(const std::string& name, std::string&& bytes, std::string* error)>;

    // Opens a bundle file. Null when the file is missing, not a bundle, truncated or has a bad table of
    // contents; the message (naming the file and the problem) goes to *error, or to the error log when
    // error is null.
    static std::unique_ptr<AssetBundle> LoadFromFile(const std::string& path, std::string* error = nullptr);
    // The same over bytes in memory; source names the bundle in messages.
    static std::unique_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes, const std::string& source,
                                                       std::string* error = nullptr);
    // Reads and validates the file on a worker thread; poll the request's isDone() on the main thread.
    static std::unique_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);

    explicit AssetBundle(std::shared_ptr<const BundleData> data);
    ~AssetBundle() override;

    const char* TypeName() const override { return "AssetBundle"; }

    // The file (or memory label) the bundle was opened from.
    const std::string& Path() const { return mPath; }
    // The parsed file, for readers that take entries straight from its buffer; null once unloaded.
    const BundleData* Data() const { return mData.get(); }
    // The bundle's own name and direct dependencies as recorded by the packer.
    const std::string& BundleName() const { return GetName(); }
    const std::vector<std::string>& GetDirectDependencies() const;

    // An asset is named by its full name, or by its file name (after the last "/") when that is unique.
    bool Contains(const std::string& name) const;
    std::vector<std::string> GetAllAssetNames() const;
    std::optional<AssetType> GetAssetType(const std::string& name) const;

    // The asset object, made on the first load and kept; null when there is no such asset, the bundle
    // was unloaded, or the data is bad (bad CRC, inflate failure, size mismatch: logged as an error
    // naming the file and the asset). The typed forms give null for an asset of another type.
    Object* LoadAsset(const std::string& name);
    Object* LoadAsset(const std::string& name, AssetType type);
    template <class T>
    T* LoadAsset(const std::string& name) {
        return dynamic_cast<T*>(LoadAsset(name));
    }
    // Inflates and checks the bytes on a worker thread; the object is made on the main thread when the
    // request is polled done.
    std::unique_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& name);

    // Whether the asset's object exists now (loaded and not unloaded).
    bool IsAssetLoaded(const std::string& name) const;
    size_t LoadedAssetCount() const;
    // Frees one loaded asset object of this bundle; a later load makes a new one. False when the object
    // does not belong to this bundle.
    bool UnloadAsset(const Object* asset);

    // Closes the bundle. With unloadAllLoadedObjects the loaded asset objects are freed too (handles
    // to them read null); without, they stay alive as loose assets until UnloadLooseAssets(). The bundle
    // reads as destroyed afterwards and loads nothing.
    void Unload(bool unloadAllLoadedObjects);
    bool IsUnloaded() const { return mData == nullptr; }

    // Asset objects left alive by Unload(false).
    static size_t LooseAssetCount();
    static size_t UnloadLooseAssets();

    // Registers the maker of one asset type (replacing any earlier one); text, binary and bundle
    // manifest entries have built-in makers. Call at start-up, on the main thread.
    static void RegisterAssetFactory(AssetType type, AssetFactory factory);

private:
    friend class AssetBundleRequest;
    Object* MakeAsset(size_t index, std::string&& bytes);

    std::shared_ptr<const BundleData> mData;
    std::string mPath;
    std::vector<std::unique_ptr<Object>> tLoaded; // by entry index
};

} // namespace engine
