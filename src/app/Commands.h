#pragma once
// The commands of the vaskor program beside `pack`, parsed in main.cpp.
#include <optional>
#include <string>
#include <vector>

namespace Vaskor {
class ClientConfig;
}

namespace engine {
class InputScript;
}

namespace vaskor_app {

struct RunOptions {
    std::string content;
    std::optional<int> frames;
    std::optional<double> seconds;
    double fps = 30;
    bool fast = false;
    std::vector<std::string> captures; // FRAME:FILE
    std::optional<std::string> input;  // the scripted input's file
    bool window = false;
};

// "FRAME:FILE": a frame number from 1 and a file path (which may hold colons of its own).
bool ParseCapture(const std::string& spec, int& frame, std::string& file);

// `vaskor run`: boots the client on the packed content and runs its frames, fed by the scripted input
// (already read and checked) and the preview window when asked for. 0 when start-up succeeded.
int RunClient(const RunOptions& options, const Vaskor::ClientConfig& config, const engine::InputScript* input);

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
