#include "scripting/Util.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <malloc.h>

#include "engine/core/Platform.h"
#include "startup/AppConst.h"
#include "startup/Main.h"

namespace Vaskor {
namespace {
using engine::RuntimePlatform;

std::string LowerAppName() {
    std::string name = AppConst::AppName;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

bool IsConsole(RuntimePlatform) { return false; } // no console platforms are built
} // namespace

std::string Util::DataPath() {
    const auto& platform = engine::Platform::Current();
    std::string game = LowerAppName();
    if (platform.IsMobile()) return platform.persistentDataPath + "/" + game + "/";
    if (AppConst::DebugMode) return platform.dataPath + "/StreamingAssets/";
    if (platform.platform == RuntimePlatform::OSXEditor) {
        const std::string& data = platform.dataPath;
        size_t slash = data.rfind('/');
        return (slash == std::string::npos ? std::string() : data.substr(0, slash + 1)) + game + "/";
    }
    return "c:/" + game + "/";
}

std::string Util::GetRelativePath() {
    const auto& platform = engine::Platform::Current();
    if (platform.IsEditor()) {
        std::string cwd = std::filesystem::current_path().string();
        std::replace(cwd.begin(), cwd.end(), '\\', '/');
        return "file://" + cwd + "/Assets/StreamingAssets/";
    }
    if (platform.IsMobile() || IsConsole(platform.platform)) return "file:///" + DataPath();
    return "file://" + platform.streamingAssetsPath + "/";
}

std::string Util::AppContentPath() {
    const auto& platform = engine::Platform::Current();
    if (platform.platform == RuntimePlatform::IPhonePlayer) return platform.dataPath + "/Raw/";
    if (platform.platform == RuntimePlatform::Android) return "jar:file://" + platform.dataPath + "!/assets/";
    return platform.dataPath + "/StreamingAssets/";
}

int Util::getDevieceType() {
    switch (engine::Platform::Current().platform) {
    case RuntimePlatform::WindowsPlayer: return 2;
    case RuntimePlatform::Android: return 3;
    case RuntimePlatform::IPhonePlayer: return 4;
    default: return 1;
    }
}

void Util::ClearMemory() {
    if (Main* host = Main::Instance()) host->LuaGC();
    malloc_trim(0);
}

} // namespace Vaskor
