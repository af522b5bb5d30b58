#pragma once
// Art: the files under SRC/art/ that SRC/bundles.json puts into bundles, each named by its asset path
// "Assets/Vaskor/Art/" + its path below art/, as entries of the type its extension gives (an image
// gives a texture and a sprite of the same path). The "$asset" references of templates, scenes,
// materials and sprites make the bundles' dependencies. Layout of bundles.json: docs/packing.md.
#include <optional>
#include <string>

#include "content/ContentSource.h"
#include "engine/bundle/BundleFormat.h"

namespace content {

class ArtSource : public ContentSource {
public:
    static constexpr const char* kAssetRoot = "Assets/Vaskor/Art/";
    static constexpr const char* kConfigFile = "bundles.json";

    std::string Name() const override { return "art"; }
    void Collect(BundleSet& set, const PackOptions& options) override;

    // The main entry type of a file by its extension (case-insensitive); none for a sidecar.
    static std::optional<engine::AssetType> TypeOf(const std::string& path);
    static bool IsSidecar(const std::string& path);
    static bool IsImage(const std::string& path);
};

} // namespace content
