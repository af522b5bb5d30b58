#pragma once
// The running platform and its folders. The client is built for Android, so that is the default; tests
// and the program may select another platform to exercise platform-dependent paths.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class RuntimePlatform {
    Android,
    IPhonePlayer,
    WindowsPlayer,
    WindowsEditor,
    OSXPlayer,
    OSXEditor,
    LinuxPlayer,
    LinuxEditor,
    WebGL,
};

// Parses "Android", "iOS"/"IPhonePlayer", "WindowsPlayer", ... (case-insensitive); none when unknown.
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name);
const char* RuntimePlatformName(RuntimePlatform platform);

class Platform {
public:
    RuntimePlatform platform = RuntimePlatform::Android;

    // The three roots. persistentDataPath: writable data folder, kept between runs.
    // streamingAssetsPath: the packaged (read-only) assets folder, the content folder of a run.
    // dataPath: the project's data folder.
    std::string persistentDataPath;
    std::string streamingAssetsPath;
    std::string dataPath;

    bool IsMobile() const { return platform == RuntimePlatform::Android || platform == RuntimePlatform::IPhonePlayer; }
    bool IsEditor() const {
        return platform == RuntimePlatform::WindowsEditor || platform == RuntimePlatform::OSXEditor ||
               platform == RuntimePlatform::LinuxEditor;
    }

    // The per-user writable folder used when none is configured: $XDG_DATA_HOME/vaskor, or
    // ~/.local/share/vaskor.
    static std::string DefaultPersistentDataPath();

    // The platform of the current run; set up by the program or a test before the client starts.
    static Platform& Current();
};

} // namespace engine
