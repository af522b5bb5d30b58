#pragma once
// The game and chat protocols' deployment settings, read from the client configuration:
//   "net": { "scramble": { "m": <0..255>, "d": <1..65535>, "a": <1..65535> }, "rc4Key": "<key>" }
// The dev servers read the same keys, so a client and a server on one configuration agree. The values
// are secrets of the deployment: errors name the key, never the value.
#include <string>

#include "net/Scrambler.h"

namespace Vaskor {

class ClientConfig;

class NetConfig {
public:
    // Throw std::runtime_error naming the key when it is missing or out of range.
    static ScrambleConstants Scramble(const ClientConfig& config);
    static std::string ChatKey(const ClientConfig& config);

    // Applies both to the clients: SocketClient::SetScrambleConstants and RC4::SetDefaultKey.
    static void Apply(const ClientConfig& config);
};

} // namespace Vaskor
