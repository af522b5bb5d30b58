#pragma once
// The game and chat protocols' deployment settings, read from the client configuration:
//   "net": { "scramble": { "m": <0..255>, "d": <1..65535>, "a": <1..65535> }, "rc4Key": "<key>",
//            "maxQueuedBytes": <bytes>, "maxInflatedBytes": <bytes> }
// The dev servers read the same keys, so a client and a server on one configuration agree. The values
// are secrets of the deployment: errors name the key, never the value.
#include <cstddef>
#include <string>

#include "net/Scrambler.h"

namespace Vaskor {

class ClientConfig;

// What one connection may hold in memory on the peer's behalf.
struct NetLimits {
    // Bytes queued for writing on one connection (game or chat); a send past it fails.
    size_t maxQueuedBytes = size_t{4} << 20;
    // Bytes one compressed game message may inflate to; a larger one ends the connection.
    size_t maxInflatedBytes = size_t{1} << 20;
};

class NetConfig {
public:
    // Throw std::runtime_error naming the key when it is missing or out of range.
    static ScrambleConstants Scramble(const ClientConfig& config);
    static std::string ChatKey(const ClientConfig& config);
    // maxQueuedBytes: at least one whole frame (65537 bytes); maxInflatedBytes: at least the largest
    // declared unpacked size (65535 bytes).
    static NetLimits Limits(const ClientConfig& config);

    // The limits clients made from now on take; until set, those of the shipped configuration.
    static void SetLimits(const NetLimits& limits);
    static NetLimits ConfiguredLimits();

    // Applies all to the clients: SocketClient::SetScrambleConstants, RC4::SetDefaultKey, SetLimits.
    static void Apply(const ClientConfig& config);
};

} // namespace Vaskor
