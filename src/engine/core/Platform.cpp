/*
 * Converts platforms to and from names through one table scanned from the top, and chooses a
 * default data folder from environment variables.
 */
#include "engine/core/Platform.h"

#include <algorithm>
#include <cstdlib>

namespace engine {
namespace {
struct NamedPlatform {
    const char* name;
    RuntimePlatform platform;
};
// Row order matters where two names share a value: "iOS" comes first, so
// RuntimePlatformName(IPhonePlayer) gives "iOS", while both names parse.
constexpr NamedPlatform kNames[] = {
    {"Android", RuntimePlatform::Android},
    {"iOS", RuntimePlatform::IPhonePlayer},
    {"IPhonePlayer", RuntimePlatform::IPhonePlayer},
    {"WindowsPlayer", RuntimePlatform::WindowsPlayer},
    {"WindowsEditor", RuntimePlatform::WindowsEditor},
    {"OSXPlayer", RuntimePlatform::OSXPlayer},
    {"OSXEditor", RuntimePlatform::OSXEditor},
    {"LinuxPlayer", RuntimePlatform::LinuxPlayer},
    {"LinuxEditor", RuntimePlatform::LinuxEditor},
    {"WebGL", RuntimePlatform::WebGL},
};

// The four-iterator std::equal also compares lengths, so "Web" does not match "WebGL". The casts
// matter because std::tolower is undefined for negative char values.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}
} // namespace

std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name) {
    for (const auto& entry : kNames)
        if (EqualsIgnoreCase(entry.name, name)) return entry.platform;
    return std::nullopt;
}

const char* RuntimePlatformName(RuntimePlatform platform) {
    for (const auto& entry : kNames)
        if (entry.platform == platform) return entry.name;
    return "Unknown";
}

std::string Platform::DefaultPersistentDataPath() {
    // A variable that is set but empty counts as unset; otherwise the result would be "/vaskor" at
    // the filesystem root.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/vaskor";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/vaskor";
    return ".vaskor-data";
}

Platform& Platform::Current() {
    static Platform current;
    return current;
}

} // namespace engine
