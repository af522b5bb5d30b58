#pragma once
// `vaskor serve`: the local game and chat servers, on the ports and with the protocol settings of a
// client configuration, until stopped or for a given time.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "net/Scrambler.h"

namespace Vaskor {
class ClientConfig;
}

namespace devserver {

struct ServeOptions {
    std::string host = "127.0.0.1";
    int gamePort = 0; // 0: an ephemeral port
    int chatPort = 0;
    Vaskor::ScrambleConstants scramble;
    std::string chatKey;
    bool bCompress = false;              // game replies deflated
    std::optional<double> seconds;       // run this long; unset: until stopped
    uint16_t loginId = 1001;             // game: gets the login reply
    uint16_t chatDropId = 2999;          // chat: closes the connection (so the client shows a reconnect)
    std::optional<std::string> httpRoot; // also serve this folder over HTTP (update archives)
    int httpPort = 0;
};

// Ports and protocol settings from the configuration: "devserver.gamePort" and
// "servers.socialSocketPort" (the client's own chat port), "net.scramble.*" and "net.rc4Key". Throws
// std::runtime_error naming the key that is missing or wrong.
ServeOptions ServeOptionsFromConfig(const Vaskor::ClientConfig& config);

// Starts both servers (and the HTTP server when a root is given), writes the bound endpoints to out and runs until
// stopRequested() answers true (asked every few milliseconds) or the time is up. Returns 0, or 1 when a server cannot
// listen (the reason goes to err).
int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err,
          const std::function<bool()>& stopRequested);

} // namespace devserver
