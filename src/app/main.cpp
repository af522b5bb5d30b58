// vaskor: the client program. `run` plays packed content, `pack` builds it, `serve` runs the local servers,
// `sign` and `keygen` make update signatures.
#include <climits>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/Commands.h"
#include "assets/AssetInterface.h"
#include "content/Packer.h"
#include "engine/core/Platform.h"
#include "engine/input/InputScript.h"
#include "settings/ClientConfig.h"

namespace {

// Turns the command line into one of five commands and a process exit code. The command name comes
// from the first argument; CLI11 then fills option objects that live in main and are bound by
// reference, so their values count only after the parse. run, pack and serve share one set of
// configuration options, which is loaded into a client configuration just before dispatch; sign
// and keygen go ahead without it. Faults in usage end with 2, exceptions from loading the
// configuration or from those three commands with 1. The usage text is kept apart from the CLI11
// option descriptions, so a changed option needs both edited.
const char kUsage[] = R"(usage:
  vaskor run CONTENT [--config FILE] [--set KEY=VALUE]... [--data-dir DIR] [--platform NAME]
                     [--frames N | --seconds S] [--fps F] [--fast] [--capture FRAME:FILE.png]...
                     [--input FILE] [--window]
      Runs the client on packed content (the folder `vaskor pack` wrote). Lua print and the client's
      log go to the terminal. Exits 0 when start-up succeeded, 1 when it failed (or --window found
      no display), 2 on bad usage (a faulty --input file included).
      --frames N     run N frames (default 120)         --seconds S   run S seconds of frames
      --fps F        target frame rate (default 30)     --fast        do not wait between frames
      --capture FRAME:FILE.png  write what the main camera sees at frame FRAME (from 1) as a PNG
      --data-dir DIR the writable data folder (default: $XDG_DATA_HOME/vaskor)
      --input FILE   replay the touches, keys and typed text of FILE at its frames
                     (lines like "frame 30: down 0 100 200"; docs/input-format.md)
      --window       show the screen in a window, every frame: the left mouse button is finger 0,
                     the right one (or the left with Ctrl or Shift) adds finger 1 mirrored around
                     the centre for pinches, Escape is the back key; closing the window ends the
                     run (without --frames or --seconds it runs until then)
  vaskor pack SRC OUT [--config FILE] [--set KEY=VALUE]... [--platform NAME] [--bytecode [--strip]]
                      [--force] [--quiet]
      Packs SRC/lua/** (scrambled) into script bundles and the files of SRC/art/ into the bundles
      SRC/bundles.json names, under OUT/AssetBundles/<bundle platform>/ (Android, iOS, Windows or OSX,
      from the running platform NAME); writes OUT/pack-report.json. Bundles whose inputs did not
      change since the last pack into OUT are not written again.
      --bytecode     scripts go in compiled to LuaJIT bytecode (debug information kept)
      --strip        with --bytecode: leave out debug information (tracebacks lose their lines)
      --force        write every bundle, changed or not
      --quiet        no progress lines
  vaskor serve [--config FILE] [--set KEY=VALUE]... [--game-port P] [--chat-port P] [--compress]
               [--seconds S] [--http-root DIR [--http-port P]]
      Runs the local game and chat servers on 127.0.0.1 with the protocol settings of the client
      configuration, and prints the ports they listen on. Runs until stopped, or for S seconds.
      --game-port P  game server port (default: devserver.gamePort; 0 picks a free port)
      --chat-port P  chat server port (default: servers.socialSocketPort; 0 picks a free port)
      --compress     game replies go out deflated
      --http-root DIR  also serve the files of DIR over HTTP (update archives)
      --http-port P  HTTP port (default 0: a free port)
      The game server echoes every message and answers message 1001 with a login reply; the chat
      server echoes every message and closes the connection on message 2999.
  vaskor sign KEY.pem ARCHIVE
      Writes ARCHIVE.sig: the Ed25519 signature of the whole archive, which the client checks when
      update.publicKey is set.
  vaskor keygen NAME
      Writes a new Ed25519 private key to NAME.pem and prints the matching update.publicKey setting.
  vaskor COMMAND --help    the options of one command
  vaskor --help
)";

// What every command reads its configuration from: the shipped defaults, one file, single keys.
struct ConfigOptions {
    // An empty optional means the option was not given, and Load then leaves that setting as the
    // defaults, the file and the --set values made it.
    std::optional<std::string> file;
    std::vector<std::string> sets;
    std::optional<std::string> dataDir;
    std::optional<std::string> platform;

    // Bit flags: each command names the extra options it accepts, and one it does not name is
    // rejected by the parse as unknown.
    enum Extras { kNone = 0, kPlatform = 1, kDataDir = 2 };
    // Binds the options to this object's fields by reference, so the object must stay where it is
    // until the parse is over. Several commands can bind the same fields because only one
    // subcommand is parsed per run.
    void AddTo(CLI::App& command, int extras) {
        command.add_option("--config", file, "a JSON file layered over the defaults");
        // A vector option would otherwise go on taking the words after its first value, so `pack
        // --set a=1 SRC OUT` would lose its positionals to --set. This way each --set takes
        // exactly one value.
        command.add_option("--set", sets, "KEY=VALUE: one setting (repeatable)")->allow_extra_args(false);
        if (extras & kDataDir) command.add_option("--data-dir", dataDir, "the writable data folder");
        if (extras & kPlatform)
            command.add_option("--platform", platform, "the running platform (Android, iOS, WindowsPlayer, ...)");
    }

    // Layers go from weakest to strongest: defaults, the file, the --set values in command-line
    // order, then --data-dir and --platform. With both `--set platform=...` and `--platform iOS`,
    // iOS is written last.
    Vaskor::ClientConfig Load() const {
        Vaskor::ClientConfig config = Vaskor::ClientConfig::Defaults();
        if (file) config.MergeFile(*file);
        for (const auto& assignment : sets) config.Set(assignment);
        // Values go in as JSON strings, never as pasted text: a path may hold quotes or backslashes.
        if (dataDir) config.SetValue("paths.persistentData", nlohmann::json(*dataDir));
        if (platform) config.SetValue("platform", nlohmann::json(*platform));
        return config;
    }
};

struct PackArgs {
    std::string src, out;
    bool bytecode = false, strip = false, force = false, quiet = false;
};

int Pack(const PackArgs& args, const Vaskor::ClientConfig& config) {
    content::PackOptions options;
    options.src = args.src;
    options.out = args.out;
    options.bytecode = args.bytecode;
    options.stripBytecode = args.strip;
    options.force = args.force;
    options.factor = config.Factor();
    // The same names the client reads its bundles by: a pack for WindowsPlayer lands in "Windows".
    std::string running = config.PlatformName();
    // Two names are involved: the running platform from the configuration is parsed first, then
    // mapped to the folder name of its bundles. WindowsPlayer and WindowsEditor both give
    // "Windows"; a platform without a mapping stops here, before anything is packed. Both throws
    // reach the handler in main and exit with 1.
    auto platform = engine::ParseRuntimePlatform(running);
    if (!platform) throw std::runtime_error("unknown platform " + running);
    auto bundlePlatform = AssetInterface::GetPlatformName(*platform);
    if (!bundlePlatform) throw std::runtime_error("the platform " + running + " reads no asset bundles");
    options.platformName = *bundlePlatform;
    // With --quiet the callback is left unset.
    if (!args.quiet) options.progress = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    content::Pack(options);
    return 0;
}

// Does not return, so callers need no path after it. std::exit skips the destructors of main's
// locals, so call it only while they hold nothing that needs an orderly end.
[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "vaskor: %s\n\n%s", message.c_str(), kUsage);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    // Script output and the log interleave in the order they happen, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Handled before CLI11 so that the hand-written usage text is shown. Help that was asked for
    // goes to stdout with 0; a missing command is an error, to stderr with 2.
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // The dispatch below relies on this string, so the command has to be the first argument. A new
    // command must be added to this check, as a subcommand, and to the dispatch.
    std::string command = argv[1];
    if (command != "run" && command != "pack" && command != "serve" && command != "sign" && command != "keygen")
        UsageError("unknown command " + command);

    CLI::App app{"vaskor: the Vaskor client", "vaskor"};
    // The maximum of one also lets a later word equal a command name: in `run pack`, the second
    // word is the CONTENT folder.
    app.require_subcommand(1, 1);
    ConfigOptions config;

    vaskor_app::RunOptions run;
    CLI::App* runCommand = app.add_subcommand("run", "play packed content");
    runCommand->add_option("CONTENT", run.content, "the packaged assets folder `vaskor pack` wrote")->required();
    // 0 is a valid count: the client boots and shuts down without running a frame.
    auto* frames =
        runCommand->add_option("--frames", run.frames, "run N frames (default 120)")->check(CLI::Range(0, INT_MAX));
    // Converted to a number of frames, not measured by a clock: 2.5 seconds at 30 fps is 75
    // frames, however quickly --fast gets through them. Products beyond the int range are capped
    // at INT_MAX.
    runCommand->add_option("--seconds", run.seconds, "run S seconds of frames")
        ->check(CLI::Range(0.0, 1e9))
        ->excludes(frames);
    // The lower bound keeps the rate above zero, since --fast uses 1 / fps as its time step.
    runCommand->add_option("--fps", run.fps, "target frame rate (default 30)")->check(CLI::Range(1e-3, 1e6));
    runCommand->add_flag("--fast", run.fast, "do not wait between frames");
    runCommand
        ->add_option("--capture", run.captures,
                     "FRAME:FILE.png: write what the main camera sees at that frame (repeatable)")
        ->check(CLI::Validator(
            [](std::string& spec) {
                // The parsed values are thrown away here; RunClient parses the text again. The
                // check makes a bad capture a usage error, where RunClient would just skip it.
                // "12:a.png" passes, "0:a.png" and ":a.png" do not.
                int frame = 0;
                std::string file;
                // For CLI11 an empty string means the value is accepted; other text is the error
                // message.
                return vaskor_app::ParseCapture(spec, frame, file)
                           ? std::string()
                           : "expected FRAME:FILE (a frame from 1, then a file)";
            },
            "FRAME:FILE"));
    runCommand->add_option("--input", run.input,
                           "FILE: touches, keys and typed text to replay at given frames (docs/input-format.md)");
    runCommand->add_flag("--window", run.window, "show the screen in a window; the mouse touches, keys type");
    config.AddTo(*runCommand, ConfigOptions::kPlatform | ConfigOptions::kDataDir);

    PackArgs pack;
    CLI::App* packCommand = app.add_subcommand("pack", "pack SRC/lua/** and SRC/art/ into bundles under OUT");
    packCommand->add_option("SRC", pack.src, "the content source folder")->required();
    packCommand->add_option("OUT", pack.out, "the packaged assets folder to write")->required();
    auto* bytecode = packCommand->add_flag("--bytecode", pack.bytecode, "scripts go in compiled to LuaJIT bytecode");
    // --strip without --bytecode fails the parse, so Pack never sees strip set alone.
    packCommand->add_flag("--strip", pack.strip, "with --bytecode: leave out debug information")->needs(bytecode);
    packCommand->add_flag("--force", pack.force, "write every bundle, changed or not");
    packCommand->add_flag("--quiet", pack.quiet, "no progress lines");
    // No --data-dir here, so a pack leaves paths.persistentData to the file and the --set values.
    config.AddTo(*packCommand, ConfigOptions::kPlatform);

    vaskor_app::ServeArgs serve;
    CLI::App* serveCommand = app.add_subcommand("serve", "the local game and chat servers on 127.0.0.1");
    serveCommand->add_option("--game-port", serve.gamePort, "game server port (0 picks a free port)")
        ->check(CLI::Range(0, 65535));
    serveCommand->add_option("--chat-port", serve.chatPort, "chat server port (0 picks a free port)")
        ->check(CLI::Range(0, 65535));
    serveCommand->add_option("--seconds", serve.seconds, "run this long, then stop")->check(CLI::Range(0.0, 1e9));
    serveCommand->add_flag("--compress", serve.bCompress, "game replies go out deflated");
    auto* httpRoot = serveCommand->add_option("--http-root", serve.httpRoot, "also serve this folder over HTTP");
    // Refused without --http-root, as there would be no folder to serve.
    serveCommand->add_option("--http-port", serve.httpPort, "HTTP port (0 picks a free port)")
        ->check(CLI::Range(0, 65535))
        ->needs(httpRoot);
    config.AddTo(*serveCommand, ConfigOptions::kNone);

    std::string signKey, signArchive;
    CLI::App* signCommand = app.add_subcommand("sign", "write ARCHIVE.sig, the signature of an update archive");
    signCommand->add_option("KEY", signKey, "the Ed25519 private key (PEM)")->required();
    signCommand->add_option("ARCHIVE", signArchive, "the update archive")->required();

    std::string keyName;
    CLI::App* keygenCommand = app.add_subcommand("keygen", "write a new signing key NAME.pem");
    keygenCommand->add_option("NAME", keyName, "the key file's name without .pem")->required();

    try {
        // Conversions, range checks and the needs/excludes rules all run in this call, and the
        // bound variables get their values here.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // This handler must come before the ParseError one, its base class. The help text is a
        // temporary that lives until the end of the whole expression, so keeping its c_str() in a
        // variable first would leave a dangling pointer.
        std::fputs(app.got_subcommand(command) ? app.get_subcommand(command)->help().c_str() : kUsage, stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        UsageError(command + ": " + e.what());
    }

    // The scripted input is read and checked whole before anything starts: a fault is bad usage.
    std::optional<engine::InputScript> input;
    if (command == "run" && run.input) {
        std::string error;
        input = engine::InputScript::Load(*run.input, error);
        // Prints the fault alone, without the long usage text, but still exits with 2 like other
        // bad usage.
        if (!input) {
            std::fprintf(stderr, "vaskor run: --input: %s\n", error.c_str());
            return 2;
        }
    }

    // These two return before the configuration is read, so a broken --config file cannot matter
    // to them.
    if (command == "sign") return vaskor_app::RunSign(signKey, signArchive);
    if (command == "keygen") return vaskor_app::RunKeygen(keyName);
    try {
        Vaskor::ClientConfig loaded = config.Load();
        // RunClient gets a plain pointer into this function's optional, which outlives the call;
        // null means no scripted input.
        if (command == "run") return vaskor_app::RunClient(run, loaded, input ? &*input : nullptr);
        if (command == "pack") return Pack(pack, loaded);
        // Only serve can be left here: the name was checked at the top and the other four have
        // returned. A command added without its own branch would start the servers.
        return vaskor_app::RunServe(serve, loaded);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vaskor %s: %s\n", command.c_str(), e.what());
        return 1;
    }
}
