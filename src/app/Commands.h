#pragma once
// The commands of the vaskor program beside `run` and `pack`, parsed in main.cpp.
#include <optional>
#include <string>

namespace Vaskor {
class ClientConfig;
}

namespace vaskor_app {

struct ServeArgs {
    std::optional<int> gamePort, chatPort; // override the configured ports; 0 picks a free port
    std::optional<double> seconds;         // unset: until interrupted
    bool bCompress = false;
    std::optional<std::string> httpRoot; // also serve this folder over HTTP
    std::optional<int> httpPort;         // 0 picks a free port
};

// `vaskor serve`: the local game and chat servers until Ctrl-C (or --seconds).
int RunServe(const ServeArgs& args, const Vaskor::ClientConfig& config);

// `vaskor sign KEY.pem ARCHIVE`: writes ARCHIVE.sig, the Ed25519 signature of the whole archive.
int RunSign(const std::string& keyPem, const std::string& archive);
// `vaskor keygen NAME`: writes the private key NAME.pem and prints the client's update.publicKey line.
int RunKeygen(const std::string& name);

} // namespace vaskor_app
