#pragma once
// The application's fixed names and switches, and the server addresses scripts fill in before they
// connect. Deployment-dependent values (hosts) come from the client configuration.
#include <string>

namespace Vaskor {

class ClientConfig;

class AppConst {
public:
    static constexpr bool DebugMode = false;
    static constexpr bool ExampleMode = false;
    static constexpr bool UpdateMode = false;
    static constexpr bool LuaByteMode = true;
    static constexpr bool LuaBundleMode = false;
    static constexpr int TimerInterval = 1;
    static constexpr const char* AppName = "Vaskor";
    static constexpr const char* LuaTempDir = "Lua/";
    static constexpr const char* AppPrefix = "Vaskor_";
    static constexpr const char* ExtName = ".orrin3d";
    static constexpr const char* AssetDir = "StreamingAssets";

    static const std::string& WebUrl() { return sWebUrl; }
    static const std::string& GameConfigUrl() { return sGameConfigUrl; }
    // The project's data folder followed by "/Vaskor".
    static std::string FrameworkRoot();

    // Written by scripts.
    static std::string UserId;
    static std::string SocketAddress;
    static int SocketPort;
    static std::string SocialSocketAddress;
    static int SocialSocketPort;

    // Sets the deployment-dependent values and resets the script-written ones to their start values.
    static void Configure(const ClientConfig& config);

private:
    static std::string sWebUrl;
    static std::string sGameConfigUrl;
};

} // namespace Vaskor
