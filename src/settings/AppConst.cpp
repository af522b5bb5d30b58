/*
 * Holds the storage of AppConst's settings and fills them from the client configuration, so
 * Configure has to run before the two URLs built from it are read.
 */
#include "settings/AppConst.h"

#include "engine/core/Platform.h"
#include "settings/ClientConfig.h"

namespace Vaskor {

std::string AppConst::UserId;
std::string AppConst::SocketAddress;
int AppConst::SocketPort = 0;
std::string AppConst::SocialSocketAddress;
int AppConst::SocialSocketPort = 9998;
std::string AppConst::sWebUrl;
std::string AppConst::sGameConfigUrl;

std::string AppConst::FrameworkRoot() { return engine::Platform::Current().dataPath + "/Vaskor"; }

void AppConst::Configure(const ClientConfig& config) {
    sWebUrl = "http://" + config.GetString("servers.webHost") + ":6688/";
    sGameConfigUrl = "http://" + config.GetString("servers.gameConfigHost") + "/servers/Vaskor.json";
    UserId.clear();
    SocketAddress.clear();
    SocketPort = 0;
    SocialSocketAddress = config.GetString("servers.socialSocketAddress");
    // The range limits the value to valid ports, so the cast to int cannot lose anything.
    SocialSocketPort = static_cast<int>(config.GetInt("servers.socialSocketPort", 1, 65535));
}

} // namespace Vaskor
