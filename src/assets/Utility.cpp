/*
 * Maps the runtime platform to the folder name its bundles are filed under.
 */
#include "assets/Utility.h"

namespace UAsset {

bool Utility::luaBundleMode = true;

// Asks for the current platform on each call; nothing is cached.
std::optional<std::string> Utility::GetPlatformName() { return GetPlatformName(engine::Platform::Current().platform); }

std::optional<std::string> Utility::GetPlatformName(engine::RuntimePlatform platform) {
    using engine::RuntimePlatform;
    switch (platform) {
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "iOS";
    case RuntimePlatform::WindowsPlayer: return "Windows";
    case RuntimePlatform::OSXPlayer: return "OSX";
    case RuntimePlatform::WebGL: return "WebGL";
    // There is no fallback name, so callers have to handle an empty result.
    default: return std::nullopt;
    }
}

} // namespace UAsset
