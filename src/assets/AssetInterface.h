#pragma once
// The script bundle loader: opens the platform bundle and its bundle manifest at start-up, and serves
// the text asset of every Lua file from its script bundle, keeping each script bundle open once
// opened. It counts no references; the counted loading of art and scenes is the asset manager's.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/Platform.h"

class AssetInterface {
public:
    // The opened platform bundle, and the manifest object taken from it (owned by that bundle).
    static std::unique_ptr<engine::AssetBundle>& mManifestAB;
    static engine::BundleManifest* mABManifest;
    // Script bundles opened so far, by bundle file path.
    static std::unordered_map<std::string, std::unique_ptr<engine::AssetBundle>>& tAssetBundle;

    // Unloads the previous platform bundle with its objects, clears the script bundles, then opens the
    // platform bundle GetRealNameAB(platform name) and takes its "AssetBundleManifest". A missing
    // platform bundle leaves mABManifest empty.
    static void LoadAssetBundleManifest();

    // The bundle file of abName: the content override folder's file when it exists, else the packaged
    // bundle folder of the platform; backslashes turned into "/".
    static std::string GetRealNameAB(const std::string& abName);

    // The bundle's complete dependency list; empty when no manifest is loaded or it does not list abName.
    static std::vector<std::string> GetAllDependencies(const std::string& abName);

    static std::optional<std::string> GetPlatformName(engine::RuntimePlatform platform);

    // The text asset of a Lua file's asset path (such as "Assets/Lua/Main.lua.bytes") from its script
    // bundle; null when the bundle cannot be opened or holds no such text asset.
    static engine::TextAsset* LoadLuaAssetFromBundle(const std::string& path);

    // Where a Lua file's stored bytes are, for the script loader, which reads them straight from the
    // bundle's buffer without making an asset object. Valid until the bundle is unloaded.
    struct LuaScriptEntry {
        const engine::BundleData* data = nullptr;
        size_t index = 0;
        // From the packaged bundles, not the content override folder.
        bool bPackaged = false;
        // From the override folder, installed by a signed update that recorded these very bytes: its
        // compiled scripts may run as bytecode like the packaged ones.
        bool bVerifiedUpdate = false;
    };
    // The same look-up as LoadLuaAssetFromBundle; none when that would give none.
    static std::optional<LuaScriptEntry> FindLuaScript(const std::string& path);

    // Unloads every cached script bundle with its objects (and forgets their locations).
    static void ClearLuaBundle();

    // Where each script bundle's file is (override folder or packaged) is looked up once and then
    // remembered, because start-up asks for hundreds of scripts from a few bundles. This forgets those
    // locations, so the next request of each bundle looks in the content override folder again; the
    // hot update calls it after unpacking. Until then a bundle that appears in the override folder is
    // not used. Bundles already open stay open, under the file they were opened from.
    static void ForgetBundleLocations();

    static engine::Object* EditorLoadAsset(const std::string& name);
    static bool IsAssetBundleMode() { return true; }

    // The script bundle that holds a Lua file's asset path: "lua/" + the lower-cased directory without
    // "Assets/", "/" turned into "_"; files under a "Config" directory go to one bundle per lower-cased
    // initial letter, "ConstantCfg.lua" to a bundle of its own. The packer uses the same rule.
    static std::string LuaBundleName(const std::string& path);

    // Writable data folder + "/UpdateData/Resources/": bundle files there win over the packaged ones.
    static std::string ContentOverrideFolder();
    // Packaged assets folder + "/AssetBundles/" + platform name.
    static std::string PackagedBundleFolder();

    // Unloads everything (platform bundle and script bundles); for teardown and tests.
    static void Shutdown();
};
