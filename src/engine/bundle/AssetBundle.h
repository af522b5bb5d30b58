#pragma once
// An opened bundle file: its table of contents, and the asset objects loaded from it so far. The
// bundle owns those objects; they live until they are unloaded one by one, or with the bundle by
// Unload(true). Opening reads the file once (see BundleData.h); loads are served from memory.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/BundleData.h"
#include "engine/bundle/BundleFormat.h"
#include "engine/core/AsyncOperation.h"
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
    // Two entries may share a name when their types differ (an image's texture and its sprite): a
    // load asking for a type takes the entry of that type, an untyped one the first of the name.
    bool Contains(const std::string& name) const;
    // Every entry's name in stored order (a shared name once per entry).
    std::vector<std::string> GetAllAssetNames() const;
    // The type of the first entry of the name.
    std::optional<AssetType> GetAssetType(const std::string& name) const;
    bool Contains(const std::string& name, AssetType type) const;

    // The asset object, made on the first load and kept; null when there is no such asset, the bundle
    // was unloaded, or the data is bad (bad CRC, inflate failure, size mismatch: logged as an error
    // naming the file and the asset). The typed forms give null when no entry of the name has the type.
    Object* LoadAsset(const std::string& name);
    Object* LoadAsset(const std::string& name, AssetType type);
    // By the TypeName() of the object asked for ("Texture2D", "Sprite", ...; empty or "Object": any).
    Object* LoadAsset(const std::string& name, std::string_view typeName);
    template <class T>
    T* LoadAsset(const std::string& name) {
        return dynamic_cast<T*>(LoadAsset(name));
    }
    // Inflates and checks the bytes on a worker thread; the object is made on the main thread when the
    // request is polled done.
    std::unique_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& name);
    std::unique_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& name, AssetType type);

    // Whether the asset's object exists now (loaded and not unloaded); untyped: the first of the name.
    bool IsAssetLoaded(const std::string& name) const;
    bool IsAssetLoaded(const std::string& name, AssetType type) const;
    size_t LoadedAssetCount() const;
    // Frees one loaded asset object of this bundle; a later load makes a new one. False when the object
    // does not belong to this bundle.
    bool UnloadAsset(const Object* asset);

    // The name of an asset object made from an entry (art, sounds, fonts): the entry's file name without
    // its extension, "btn" for "Assets/Vaskor/Art/Image/btn.png", as content authors and scripts see it.
    static std::string AssetObjectName(const std::string& entryName);

    // The entry type whose objects answer TypeName() with typeName ("Texture2D" -> texture, and
    // "Texture" too); none for an unknown name.
    static std::optional<AssetType> TypeForTypeName(std::string_view typeName);

    // The bundles open now (made and not unloaded), in the order they were opened.
    static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
    // Makes ResolveAsset find asset paths among the open bundles: the first open bundle with an entry
    // of that full name and type is asked to load it. Call at start-up (again is harmless).
    static void InstallAssetResolver();
    // The resolver's look-up itself.
    static Object* ResolveFromOpenBundles(const std::string& assetPath, std::string_view typeName);

    // Frees every loaded asset of every open bundle, and every loose asset, that nothing uses: what the
    // asset root sources hold is kept, with everything it refers to (VisitAssetReferences, followed
    // to the end). Returns how many were freed. Main thread, between frames' work as any load.
    static size_t UnloadUnusedAssets();
    // The same as an operation for frame tasks: it runs on the next frame's advance and is then done.
    class UnloadUnusedOperation;
    static std::shared_ptr<UnloadUnusedOperation> UnloadUnusedAssetsAsync();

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
    Object* LoadEntry(size_t index);
    void Forget(); // leaves the registry of open bundles

    std::shared_ptr<const BundleData> mData;
    std::string mPath;
    std::vector<std::unique_ptr<Object>> tLoaded; // by entry index
};

} // namespace engine

namespace engine {

class AssetBundle::UnloadUnusedOperation : public AsyncOperation {
public:
    // How many assets were freed; 0 until done.
    size_t count() const { return mCount; }

protected:
    bool Advance() override {
        mCount = AssetBundle::UnloadUnusedAssets();
        return true;
    }

private:
    size_t mCount = 0;
};

} // namespace engine
