#pragma once
// The asset manifest: which bundle holds each asset path. Read from the text asset "AssetManifest.txt"
// of the bundle "assetmanifest", a line format:
//   empty line             ignored
//   a line with ":"        a bundle line; the bundle name is the text before the first ":"
//   any other line         an asset path (leading tabs removed) held by the bundle of the nearest
//                          bundle line above it
// Asset paths match exactly. Lines may end in "\n", "\r\n" or "\r"; a leading UTF-8 byte order mark is
// ignored. Main thread only.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace UAsset {

class AssetManifest {
public:
    static constexpr const char* AssetBundleName = "assetmanifest";
    static constexpr const char* AssetName = "AssetManifest.txt";

    // The shared instance, made on first use.
    static AssetManifest& Instance();

    // Clears the tables and reads the text. Asset lines that no bundle line precedes, and bundle lines
    // with an empty name, hold nothing that can be found; they are reported in one error line.
    void Load(std::string_view text);

    // The bundle of assetPath; none when the manifest does not list it, then logging
    // "Couldn't found AssetBundle for path:" + assetPath as an error when logError is set.
    std::optional<std::string> GetAssetBundleName(const std::string& assetPath, bool logError) const;

    // Every asset path that has a bundle, in file order of first appearance.
    std::vector<std::string> AllAssets() const;
    const std::vector<std::string>& LuaBundles() const { return _luaBundles; }
    const std::vector<std::string>& AllBundles() const { return _allBundles; }

    std::vector<std::string> _allBundles;
    std::vector<std::string> _luaBundles;
    std::unordered_map<std::string, size_t> _assets; // asset path -> index into _allBundles

private:
    std::vector<std::string> tAssetOrder; // asset paths in file order, each once
};

} // namespace UAsset
