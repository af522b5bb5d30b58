// `vaskor serve`: the local game and chat servers until Ctrl-C (or --seconds).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>

#include "app/Commands.h"
#include "devserver/Serve.h"
#include "settings/ClientConfig.h"

namespace vaskor_app {
namespace {
// Lays the command-line values that were given over the server options taken from the client
// configuration, then hands control to devserver::Serve. SIGINT and SIGTERM do no more than set a
// flag, which the callback passed to Serve reports.
std::atomic<bool> gStop{false};
void OnStopSignal(int) { gStop = true; }
} // namespace

int RunServe(const ServeArgs& args, const Vaskor::ClientConfig& config) {
    devserver::ServeOptions options = devserver::ServeOptionsFromConfig(config);
    // A given 0 still overrides the configured port, since the test is for presence, not value.
    if (args.gamePort) options.gamePort = *args.gamePort;
    if (args.chatPort) options.chatPort = *args.chatPort;
    options.seconds = args.seconds;
    options.bCompress = args.bCompress;
    options.httpRoot = args.httpRoot;
    if (args.httpPort) options.httpPort = *args.httpPort;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    return devserver::Serve(options, std::cout, std::cerr, [] { return gStop.load(); });
}

} // namespace vaskor_app
