#pragma once
// The commands of the vaskor program beside `run` and `pack`, parsed in main.cpp.
#include <optional>

namespace Vaskor {
class ClientConfig;
}

namespace vaskor_app {

struct ServeArgs {
    std::optional<int> gamePort, chatPort; // override the configured ports; 0 picks a free port
    std::optional<double> seconds;         // unset: until interrupted
    bool bCompress = false;
};

// `vaskor serve`: the local game and chat servers until Ctrl-C (or --seconds).
int RunServe(const ServeArgs& args, const Vaskor::ClientConfig& config);

} // namespace vaskor_app
