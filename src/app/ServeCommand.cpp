// `vaskor serve`: the local game and chat servers until Ctrl-C (or --seconds).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "devserver/Serve.h"
#include "startup/ClientConfig.h"

namespace {
std::atomic<bool> gStop{false};
void OnStopSignal(int) { gStop = true; }
} // namespace

// argv[0] is the program, argv[1] "serve"; the options follow.
int RunServe(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 1 ? 2 : argc), argv + argc);
    devserver::ServeCommandLine line;
    try {
        line = devserver::ParseServeCommandLine(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vaskor serve: %s\n\n%s", e.what(), devserver::kServeUsage);
        return 2;
    }
    if (line.bHelp) {
        std::fputs(devserver::kServeUsage, stdout);
        return 0;
    }
    devserver::ServeOptions options;
    try {
        Vaskor::ClientConfig config = Vaskor::ClientConfig::Defaults();
        if (line.configFile) config.MergeFile(*line.configFile);
        for (const auto& set : line.sets) config.Set(set);
        options = devserver::ServeOptionsFromConfig(config);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vaskor serve: %s\n", e.what());
        return 1;
    }
    if (line.gamePort) options.gamePort = *line.gamePort;
    if (line.chatPort) options.chatPort = *line.chatPort;
    options.seconds = line.seconds;
    options.bCompress = line.bCompress;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    return devserver::Serve(options, std::cout, std::cerr, [] { return gStop.load(); });
}
