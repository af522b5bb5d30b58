/*
 * Turns a ClientConfig into the network settings and installs them process-wide. Apply reads each
 * group and hands it on; the limits stay here behind a mutex. A FramedConnection copies them when
 * constructed, so Apply affects only connections made afterwards.
 */
#include "net/NetConfig.h"

#include <mutex>
#include <optional>
#include <stdexcept>

#include "assets/RC4.h"
#include "net/SocketClient.h"
#include "settings/ClientConfig.h"

namespace Vaskor {
namespace {
std::mutex gLimitsLock;
std::optional<NetLimits> gLimits;

uint32_t Ranged(const ClientConfig& config, const char* key, int low, int high) {
    return static_cast<uint32_t>(config.GetInt(key, low, high));
}
} // namespace

ScrambleConstants NetConfig::Scramble(const ClientConfig& config) {
    ScrambleConstants constants;
    // 255 is the most a uint8_t holds, so a value within the bounds survives the cast.
    constants.m = static_cast<uint8_t>(Ranged(config, "net.scramble.m", 0, 255));
    constants.d = Ranged(config, "net.scramble.d", 1, 0xFFFF);
    constants.a = Ranged(config, "net.scramble.a", 1, 0xFFFF);
    return constants;
}

std::string NetConfig::ChatKey(const ClientConfig& config) {
    std::string key = config.GetString("net.rc4Key");
    bool ascii = true;
    // Without the cast, a byte such as 0xC3 is negative where char is signed and would pass as
    // ASCII.
    for (char c : key) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // A key off the 8-character grid would leave the cipher unkeyed: chat would go out readable.
    if (key.empty() || key.size() % 8 != 0 || !ascii)
        throw std::runtime_error("configuration: net.rc4Key must be a non-empty multiple of 8 ASCII characters");
    return key;
}

NetLimits NetConfig::Limits(const ClientConfig& config) {
    NetLimits limits;
    // 65537 is the largest frame: 65535 message bytes plus the 2-byte length.
    limits.maxQueuedBytes = static_cast<size_t>(config.GetInt("net.maxQueuedBytes", 65537, int64_t{1} << 30));
    limits.maxInflatedBytes = static_cast<size_t>(config.GetInt("net.maxInflatedBytes", 65535, int64_t{1} << 30));
    return limits;
}

void NetConfig::SetLimits(const NetLimits& limits) {
    std::lock_guard lock(gLimitsLock);
    gLimits = limits;
}

NetLimits NetConfig::ConfiguredLimits() {
    std::lock_guard lock(gLimitsLock);
    // Filled under the same lock as the check, so defaults can't overwrite a concurrent SetLimits;
    // calling SetLimits here would lock the mutex twice.
    if (!gLimits) gLimits = Limits(ClientConfig::Defaults());
    return *gLimits;
}

void NetConfig::Apply(const ClientConfig& config) {
    SocketClient::SetScrambleConstants(Scramble(config));
    RC4::SetDefaultKey(ChatKey(config));
    SetLimits(Limits(config));
}

} // namespace Vaskor
