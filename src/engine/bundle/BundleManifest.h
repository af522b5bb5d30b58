#pragma once
// The bundle manifest object ("AssetBundleManifest"), the one asset of the platform bundle: every
// bundle of a build, each bundle's direct and complete (transitive) dependencies, and the bundles that
// have variants. Complete lists are computed once when the manifest is built and stored, so a lookup at
// run time is a table read. Stored in the bundle as JSON (layout in docs/bundle-format.md).
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class BundleManifest : public Object {
public:
    // The name of the manifest asset inside the platform bundle.
    static constexpr const char* kAssetName = "AssetBundleManifest";

    struct BundleInfo {
        std::string name;
        std::vector<std::string> direct;
        std::vector<std::string> all;
    };

    // Builds a manifest from each bundle's direct dependencies (in the given order), computing the
    // complete lists: breadth first over the direct lists, each bundle once, never the bundle itself (so
    // a cycle ends). Throws std::invalid_argument for an empty or duplicate bundle name, a dependency or
    // variant bundle that is not listed.
    static std::unique_ptr<BundleManifest>
    Build(const std::vector<std::pair<std::string, std::vector<std::string>>>& bundles,
          const std::vector<std::string>& withVariant);

    // Parses the stored JSON form; null with *error ("bundle manifest <source>: <problem>") when it is
    // not a valid manifest.
    static std::unique_ptr<BundleManifest> FromJson(std::string_view json, const std::string& source,
                                                    std::string* error);
    std::string ToJson() const;

    const char* TypeName() const override { return "AssetBundleManifest"; }

    // Every bundle, in listed order.
    const std::vector<std::string>& GetAllAssetBundles() const { return tBundles; }
    // Complete dependency list; empty for a bundle the manifest does not list.
    const std::vector<std::string>& GetAllDependencies(const std::string& bundleName) const;
    const std::vector<std::string>& GetDirectDependencies(const std::string& bundleName) const;
    // The bundles named base + "." + variant, in listed order.
    const std::vector<std::string>& GetAllAssetBundlesWithVariant() const { return tWithVariant; }

private:
    BundleManifest() : Object(kAssetName) {}
    // Checks references and fills the lookup table; the problem text when invalid.
    std::string Index();

    std::vector<std::string> tBundles;
    std::vector<BundleInfo> tInfo;
    std::unordered_map<std::string, size_t> tByName;
    std::vector<std::string> tWithVariant;
};

} // namespace engine
