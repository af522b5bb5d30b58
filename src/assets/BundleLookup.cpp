/*
 * Picks the path of a bundle file by probing the override folder first.
 */
#include "assets/BundleLookup.h"

#include <filesystem>

#include "engine/core/Platform.h"

namespace UAsset {

std::string ContentOverrideFolder() {
    return engine::Platform::Current().persistentDataPath + "/UpdateData/Resources/";
}

std::string LookUpBundleFile(const std::string& name, const std::string& base) {
    std::string overridePath = ContentOverrideFolder() + name;
    std::error_code ec;
    // With ec a failed query returns false instead of throwing, so the packaged path is used.
    return std::filesystem::is_regular_file(overridePath, ec) ? overridePath : base + name;
}

} // namespace UAsset
