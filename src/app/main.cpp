// vaskor: the client program. `run` plays packed content, `pack` builds it.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "content/Packer.h"
#include "engine/core/Log.h"
#include "startup/ClientApp.h"
#include "startup/ClientConfig.h"
#include "startup/Main.h"

int RunServe(int argc, char** argv); // ServeCommand.cpp

namespace {

const char kUsage[] = R"(usage:
  vaskor run CONTENT [--config FILE] [--set KEY=VALUE]... [--data-dir DIR] [--platform NAME]
                     [--frames N | --seconds S] [--fps F] [--fast]
      Runs the client on packed content (the folder `vaskor pack` wrote). Lua print and the client's
      log go to the terminal. Exits 0 when start-up succeeded, 1 when it failed, 2 on bad usage.
      --frames N     run N frames (default 120)         --seconds S   run S seconds of frames
      --fps F        target frame rate (default 30)     --fast        do not wait between frames
      --data-dir DIR the writable data folder (default: $XDG_DATA_HOME/vaskor)
  vaskor pack SRC OUT [--config FILE] [--set KEY=VALUE]... [--platform NAME]
      Packs SRC/lua/** (scrambled) into script bundles under OUT/AssetBundles/<platform>/.
  vaskor serve [--seconds S] [...]   (see vaskor serve --help)
      Runs the local game and chat servers on 127.0.0.1 for the demo and the tests.
  vaskor --help
)";

struct Args {
    std::vector<std::string> positional;
    std::optional<std::string> configFile;
    std::vector<std::string> sets;
    std::optional<int> frames;
    std::optional<double> seconds;
    double fps = 30;
    bool fast = false;
};

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "vaskor: %s\n\n%s", message.c_str(), kUsage);
    std::exit(2);
}

double ParseNumber(const std::string& flag, const std::string& text) {
    try {
        size_t used = 0;
        double value = std::stod(text, &used);
        if (used == text.size() && value >= 0) return value;
    } catch (const std::exception&) {
    }
    UsageError(flag + " takes a non-negative number, got '" + text + "'");
}

Args ParseArgs(int argc, char** argv, int first) {
    Args args;
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) UsageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--config") args.configFile = value();
        else if (arg == "--set") args.sets.push_back(value());
        else if (arg == "--data-dir") args.sets.push_back("paths.persistentData=\"" + value() + "\"");
        else if (arg == "--platform") args.sets.push_back("platform=\"" + value() + "\"");
        else if (arg == "--frames") args.frames = static_cast<int>(ParseNumber(arg, value()));
        else if (arg == "--seconds") args.seconds = ParseNumber(arg, value());
        else if (arg == "--fps") args.fps = ParseNumber(arg, value());
        else if (arg == "--fast") args.fast = true;
        else if (arg.starts_with("--")) UsageError("unknown option " + arg);
        else args.positional.push_back(arg);
    }
    if (args.frames && args.seconds) UsageError("--frames and --seconds cannot be combined");
    if (args.fps <= 0) UsageError("--fps must be above 0");
    return args;
}

Vaskor::ClientConfig LoadConfig(const Args& args) {
    Vaskor::ClientConfig config = Vaskor::ClientConfig::Defaults();
    if (args.configFile) config.MergeFile(*args.configFile);
    for (const auto& assignment : args.sets) config.Set(assignment);
    return config;
}

int Run(const Args& args) {
    if (args.positional.size() != 1) UsageError("run takes one CONTENT folder");
    Vaskor::ClientApp app(LoadConfig(args), args.positional[0]);
    if (!app.Boot()) {
        app.Shutdown();
        return 1;
    }
    if (args.fast || !args.seconds) {
        int frames = args.frames.value_or(args.seconds ? static_cast<int>(*args.seconds * args.fps) : 120);
        if (args.fast) app.StepFrames(frames, static_cast<float>(1.0 / args.fps));
        else app.RunRealtime(frames / args.fps, args.fps);
    } else {
        app.RunRealtime(*args.seconds, args.fps);
    }
    app.Shutdown();
    return 0;
}

int Pack(const Args& args) {
    if (args.positional.size() != 2) UsageError("pack takes SRC and OUT");
    Vaskor::ClientConfig config = LoadConfig(args);
    content::PackOptions options;
    options.src = args.positional[0];
    options.out = args.positional[1];
    options.factor = config.Factor();
    options.platformName = config.PlatformName();
    options.progress = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    content::Pack(options);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Script output and the log interleave in the order they happen, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::string command = argv[1];
    if (command == "serve") return RunServe(argc, argv);
    try {
        Args args = ParseArgs(argc, argv, 2);
        if (command == "run") return Run(args);
        if (command == "pack") return Pack(args);
        UsageError("unknown command " + command);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vaskor %s: %s\n", command.c_str(), e.what());
        return 1;
    }
}
