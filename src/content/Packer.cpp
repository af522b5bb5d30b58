#include "content/Packer.h"

#include <filesystem>
#include <stdexcept>

#include "assets/RefactoringContent.h"
#include "content/LuaSource.h"

namespace content {

std::vector<std::unique_ptr<ContentSource>> DefaultSources() {
    std::vector<std::unique_ptr<ContentSource>> sources;
    sources.push_back(std::make_unique<LuaSource>());
    return sources;
}

PackResult Pack(const PackOptions& options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (options.src.empty() || !fs::is_directory(options.src, ec))
        throw std::runtime_error("pack: source folder " + options.src + " does not exist");
    if (options.out.empty()) throw std::runtime_error("pack: no output folder given");
    try {
        Vaskor::RefactoringContent::ValidateFactor(options.factor);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("pack: ") + e.what());
    }
    if (options.platformName.empty() || options.platformName.find_first_of("/\\:") != std::string::npos ||
        options.platformName == "." || options.platformName == "..")
        throw std::runtime_error("pack: invalid platform name '" + options.platformName + "'");

    PackResult result;
    result.bundleFolder = (fs::path(options.out) / "AssetBundles" / options.platformName).string();
    try {
        BundleSet set;
        for (auto& source : DefaultSources()) source->Collect(set, options);
        auto written = set.Write(result.bundleFolder, options.platformName, options.progress);
        result.bundles = std::move(written.bundles);
        result.removed = std::move(written.removed);
        result.nAssets = set.AssetCount();
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("pack: ") + e.what());
    } catch (const std::filesystem::filesystem_error& e) {
        throw std::runtime_error(std::string("pack: ") + e.what());
    }
    return result;
}

} // namespace content
