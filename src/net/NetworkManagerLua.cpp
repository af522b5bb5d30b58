#include "binding/LuaClass.h"
#include "net/ByteBuffer.h"
#include "net/NetworkManager.h"

namespace Vaskor {
namespace {
// A nil buffer fits the handle parameter; it is still no buffer to send.
ByteBuffer& Buffer(ByteBuffer* buffer, const char* operation) {
    if (!buffer)
        throw std::invalid_argument(std::string("invalid arguments to method: Vaskor.NetworkManager.") + operation);
    return *buffer;
}

void SendMessage(NetworkManager* manager, ByteBuffer* buffer) { manager->SendMessage(Buffer(buffer, "SendMessage")); }
void ResendMessage(NetworkManager* manager, ByteBuffer* buffer) {
    manager->ResendMessage(Buffer(buffer, "ResendMessage"));
}
void SendSocialMessage(NetworkManager* manager, ByteBuffer* buffer) {
    manager->SendSocialMessage(Buffer(buffer, "SendSocialMessage"));
}
} // namespace

void RegisterNetworkManager(binding::LuaState& state) {
    binding::LuaClass<NetworkManager>(state, "Vaskor.NetworkManager")
        .Base<engine::Component>()
        .Method<&NetworkManager::SendConnect>("SendConnect")
        .Method<&NetworkManager::CloseConnect>("CloseConnect")
        .Method<&NetworkManager::SendSocialConnect>("SendSocialConnect")
        .Method<&NetworkManager::CloseSocialConnect>("CloseSocialConnect")
        .Method<&SendMessage>("SendMessage")
        .Method<&ResendMessage>("ResendMessage")
        .Method<&SendSocialMessage>("SendSocialMessage");
}

} // namespace Vaskor
