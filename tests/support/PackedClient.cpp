#include "support/PackedClient.h"

#include <luajit-2.1/lua.hpp>

#include "assets/AssetInterface.h"
#include "binding/LuaState.h"
#include "content/Packer.h"
#include "startup/Main.h"

namespace testing_support {
namespace {
void WriteSources(const TempDir& src, const std::map<std::string, std::string>& luaFiles) {
    std::filesystem::remove_all(src.Path() / "lua");
    std::filesystem::create_directories(src.Path() / "lua");
    for (const auto& [path, source] : luaFiles) src.Write("lua/" + path, source);
}
} // namespace

PackedClient::PackedClient(const Files& luaFiles, Files settings, int)
    : mConfig(Vaskor::ClientConfig::Defaults()), mLog(std::make_unique<engine::LogCapture>(/*echo=*/false)) {
    mConfig.Set("paths.persistentData=\"" + mData.Str() + "\"");
    for (const auto& [key, value] : settings) mConfig.Set(key + "=" + value);
    Repack(luaFiles);
}

PackedClient::~PackedClient() { Shutdown(); }

void PackedClient::Repack(const std::map<std::string, std::string>& luaFiles) {
    WriteSources(mSrc, luaFiles);
    content::PackOptions options;
    options.src = mSrc.Str();
    options.out = Content();
    options.factor = mConfig.Factor();
    options.platformName = mConfig.PlatformName();
    content::Pack(options);
}

bool PackedClient::Boot() {
    mApp = std::make_unique<Vaskor::ClientApp>(mConfig, Content());
    return mApp->Boot();
}

void PackedClient::Step(int frames, float dt) {
    if (mApp) mApp->StepFrames(frames, dt);
}

void PackedClient::Shutdown() {
    if (mApp) mApp->Shutdown();
    mApp.reset();
    AssetInterface::Shutdown();
}

std::string PackedClient::Eval(const std::string& expression) {
    Vaskor::Main* host = Vaskor::Main::Instance();
    if (!host || !host->State()) return "<no state>";
    lua_State* L = host->State()->L();
    std::string chunk = "return tostring(" + expression + ")";
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::string error = std::string("<error> ") + lua_tostring(L, -1);
        lua_pop(L, 1);
        return error;
    }
    std::string result = lua_tostring(L, -1);
    lua_pop(L, 1);
    return result;
}

} // namespace testing_support
