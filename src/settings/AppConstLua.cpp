/*
 * Makes AppConst usable from Lua as Vaskor.AppConst. The fixed switches and names are registered
 * as constants, while the user id, addresses and ports go through the small functions below, which
 * read and write AppConst's static members. Scripts and C++ code thus share one set of values, and
 * a later Configure overwrites what a script stored.
 */
#include "binding/LuaClass.h"
#include "settings/AppConst.h"

namespace Vaskor {
namespace {
using C = AppConst;
// An instance holds no data of its own, as the data members of AppConst are static, so two
// instances show the same values.
std::shared_ptr<AppConst> NewAppConst() { return std::make_shared<AppConst>(); }

// AppConst returns its URLs by reference; these wrappers return copies, which stay unchanged when
// Configure replaces the text.
std::string WebUrl() { return C::WebUrl(); }
std::string GameConfigUrl() { return C::GameConfigUrl(); }
std::string GetUserId() { return C::UserId; }
void SetUserId(std::string v) { C::UserId = std::move(v); }
std::string GetSocketAddress() { return C::SocketAddress; }
void SetSocketAddress(std::string v) { C::SocketAddress = std::move(v); }
int GetSocketPort() { return C::SocketPort; }
void SetSocketPort(int v) { C::SocketPort = v; }
std::string GetSocialSocketAddress() { return C::SocialSocketAddress; }
void SetSocialSocketAddress(std::string v) { C::SocialSocketAddress = std::move(v); }
int GetSocialSocketPort() { return C::SocialSocketPort; }
void SetSocialSocketPort(int v) { C::SocialSocketPort = v; }
} // namespace

void RegisterAppConst(binding::LuaState& state) {
    binding::LuaClass<AppConst>(state, "Vaskor.AppConst")
        .New<&NewAppConst>()
        .Constant("DebugMode", C::DebugMode)
        .Constant("ExampleMode", C::ExampleMode)
        .Constant("UpdateMode", C::UpdateMode)
        .Constant("LuaByteMode", C::LuaByteMode)
        .Constant("LuaBundleMode", C::LuaBundleMode)
        .Constant("TimerInterval", C::TimerInterval)
        .Constant("AppName", C::AppName)
        .Constant("LuaTempDir", C::LuaTempDir)
        .Constant("AppPrefix", C::AppPrefix)
        .Constant("ExtName", C::ExtName)
        .Constant("AssetDir", C::AssetDir)
        .StaticReadOnly<&WebUrl>("WebUrl")
        .StaticReadOnly<&GameConfigUrl>("GameConfigUrl")
        .StaticReadOnly<&C::FrameworkRoot>("FrameworkRoot")
        .StaticProperty<&GetUserId, &SetUserId>("UserId")
        .StaticProperty<&GetSocketAddress, &SetSocketAddress>("SocketAddress")
        .StaticProperty<&GetSocketPort, &SetSocketPort>("SocketPort")
        .StaticProperty<&GetSocialSocketAddress, &SetSocialSocketAddress>("SocialSocketAddress")
        .StaticProperty<&GetSocialSocketPort, &SetSocialSocketPort>("SocialSocketPort");
}

} // namespace Vaskor
