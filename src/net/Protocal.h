#pragma once
// Event codes the socket clients post to the network manager's queue; the scripts' "Network" table
// receives them with the event's packet buffer.
#include <cstdint>

namespace Vaskor {

struct Protocal {
    // Game server.
    static constexpr int32_t Connect = 191;
    static constexpr int32_t Exception = 192;
    static constexpr int32_t Disconnect = 193;
    static constexpr int32_t Message = 194;
    static constexpr int32_t SendError = 199;
    // Social server.
    static constexpr int32_t SConnect = 291;
    static constexpr int32_t SException = 292; // reserved, never posted
    static constexpr int32_t SDisconnect = 293;
    static constexpr int32_t SMessage = 294;
    static constexpr int32_t SNeedNetMac = 295;
};

} // namespace Vaskor
