// The vaskor program, run as a user would run it.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/io/Ed25519.h"
#include "support/Program.h"
#include "support/TempDir.h"

namespace {

using testing_support::RunVaskor;
using Result = testing_support::ProgramResult;

// Both output streams are discarded, so the return value is the only sign of success. It is what
// std::system gives, which on POSIX is a wait status and not a plain exit code, so compare it only
// with zero.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// keygen's key and setting, sign's signature and openssl agree: a signature verifies with openssl and
// with the printed setting, and a changed archive does not.
TEST(VaskorCli, KeygenAndSignInteroperateWithOpenssl) {
    testing_support::TempDir dir;
    const std::string name = (dir / "release").string();
    Result keygen = RunVaskor("keygen '" + name + "'");
    ASSERT_EQ(keygen.exitCode, 0) << keygen.output;
    const std::string label = "update.publicKey=";
    auto at = keygen.output.find(label);
    ASSERT_NE(at, std::string::npos) << keygen.output;
    // Cuts exactly 44 characters after the label, so anything printed after the setting stays out
    // of the key. The ASSERT on the label has to come first, since npos plus the label's length
    // would give a meaningless start.
    const std::string setting = keygen.output.substr(at + label.size(), 44);
    auto key = engine::Ed25519::ParsePublicKey(setting, nullptr);
    ASSERT_TRUE(key) << keygen.output;
    // Masking with group_read leaves that one bit, so the comparison with none holds exactly when
    // the group cannot read the file.
    EXPECT_EQ(std::filesystem::status(name + ".pem").permissions() & std::filesystem::perms::group_read,
              std::filesystem::perms::none)
        << "the private key is its owner's alone";

    // The archive is 3003 bytes long, 3000 times 'u' and then "end", so a later change to its last
    // three letters leaves the length as it was.
    const auto archive = dir.Write("update.zip", std::string(3000, 'u') + "end");
    Result sign = RunVaskor("sign '" + name + ".pem' '" + archive.string() + "'");
    ASSERT_EQ(sign.exitCode, 0) << sign.output;
    const std::string signature = testing_support::ReadFile(archive.string() + ".sig");
    // The key here comes from the printed setting, while the signature was made with the PEM file.
    // They match only if keygen printed the public half of the very key it stored.
    EXPECT_TRUE(engine::Ed25519::Verify(*key, testing_support::ReadFile(archive), signature));
    const std::string pub = (dir / "pub.pem").string();
    // The public key for openssl is derived from the private PEM and not from the printed setting,
    // so the second check does not depend on the first one's way of reading the key.
    ASSERT_EQ(Shell("openssl pkey -in '" + name + ".pem' -pubout -out '" + pub + "'"), 0);
    // Ed25519 signs the message itself and not a digest made beforehand, hence -rawin. The command
    // names the files by path, so running the same string again later checks whatever those files
    // hold by then.
    const std::string verify = "openssl pkeyutl -verify -rawin -pubin -inkey '" + pub + "' -in '" + archive.string() +
                               "' -sigfile '" + archive.string() + ".sig'";
    EXPECT_EQ(Shell(verify), 0);
    // Same path and same length, with one letter changed from "end" to "End". The .sig file beside
    // it still belongs to the old content, so the verification that gave 0 above must now fail on
    // the content alone.
    dir.Write("update.zip", std::string(3000, 'u') + "End");
    EXPECT_NE(Shell(verify), 0);

    // An existing key is never overwritten; a missing one is a clear error.
    const std::string pem = testing_support::ReadFile(name + ".pem");
    // The name is the one used above, so release.pem already exists. The refusal has to name that
    // file, and the comparison with the bytes read beforehand shows that the key was not touched
    // on the way to the error.
    Result again = RunVaskor("keygen '" + name + "'");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("release.pem"), std::string::npos) << again.output;
    EXPECT_EQ(testing_support::ReadFile(name + ".pem"), pem);
    Result missing = RunVaskor("sign '" + (dir / "none.pem").string() + "' '" + archive.string() + "'");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("none.pem"), std::string::npos) << missing.output;
}

// Covers the three outcomes of the HTTP options: a folder that is served, a port without a folder,
// which is a usage error with exit code 2, and a folder that does not exist, which is a failure at
// start with exit code 1.
TEST(VaskorCli, ServeAlsoServesAFolderOverHttp) {
    testing_support::TempDir dir;
    // Port 0 asks the system for a free port, so the test cannot collide with a server already
    // running. The short --seconds makes the program end by itself, without which RunVaskor would
    // have nothing to return.
    Result serve =
        RunVaskor("serve --game-port 0 --chat-port 0 --seconds 0.1 --http-port 0 --http-root '" + dir.Str() + "'");
    EXPECT_EQ(serve.exitCode, 0) << serve.output;
    EXPECT_NE(serve.output.find("http server listening on 127.0.0.1:"), std::string::npos) << serve.output;
    // The printed address must carry the port really bound and not the requested 0. The zero
    // directly after the colon and the blank after it keep a real port such as 50210 from
    // matching.
    EXPECT_EQ(serve.output.find("127.0.0.1:0 "), std::string::npos) << serve.output;
    Result noRoot = RunVaskor("serve --http-port 0 --seconds 0");
    EXPECT_EQ(noRoot.exitCode, 2) << noRoot.output;
    Result badRoot = RunVaskor("serve --game-port 0 --chat-port 0 --seconds 0 --http-root /nonexistent/vaskor");
    EXPECT_EQ(badRoot.exitCode, 1) << badRoot.output;
    EXPECT_NE(badRoot.output.find("/nonexistent/vaskor"), std::string::npos) << badRoot.output;
}

// Help asked for is a success with exit code 0, while a command line that cannot be understood
// gives 2. Exit code 1 is left to commands that were understood and then failed, as the other
// tests check.
TEST(VaskorCli, HelpAndUsageErrors) {
    Result help = RunVaskor("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("vaskor run CONTENT"), std::string::npos);
    EXPECT_NE(help.output.find("vaskor pack SRC OUT"), std::string::npos);

    // Each case is a command line and a piece of text its output must hold, usually the option or
    // word at fault. A new option with a limited range or a conflict belongs in this table.
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"", "usage:"},
        {"frobnicate", "unknown command frobnicate"},
        {"run", "CONTENT is required"},
        {"run a --frames 3 --seconds 1", "--frames excludes --seconds"},
        {"run a --fps nope", "--fps"},
        {"run a --fps 0", "--fps"},
        {"run a --bogus", "--bogus"},
        {"run a --frames 1e12", "--frames"},
        {"run a --frames -1", "--frames"},
        {"run a --frames 2.5", "--frames"},
        {"run a b", "not expected: b"},
        {"pack only-one", "OUT is required"},
        {"pack a b --data-dir c", "--data-dir"},
        {"serve --game-port 70000", "--game-port"},
        {"serve --chat-port", "--chat-port"},
        {"serve --seconds -1", "--seconds"},
        {"serve --loud", "--loud"},
    };
    for (const auto& c : cases) {
        Result r = RunVaskor(c.args);
        // None of the paths in the table, such as a or b, is created by the test. Getting 2 and
        // not 1 therefore also shows that the arguments are judged before any content is opened.
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
    }
    // The parsed serve options reach the servers: port 0 picks a free port whatever the configured one.
    Result serve = RunVaskor("serve --game-port 0 --chat-port 0 --seconds 0.1 --compress --set devserver.gamePort=1");
    EXPECT_EQ(serve.exitCode, 0) << serve.output;
    // The configuration asks for port 1 and the option for port 0, and the option has to win. The
    // newline in the searched text matters: without it a free port such as 1234 would match as
    // well.
    EXPECT_EQ(serve.output.find("127.0.0.1:1\n"), std::string::npos) << serve.output;
    EXPECT_NE(serve.output.find("servers stopped"), std::string::npos) << serve.output;

    // Help has to work for a command without its required arguments: "run --help" gives 0,
    // although "run" alone fails for want of CONTENT.
    for (const char* command : {"run", "pack", "serve"}) {
        Result commandHelp = RunVaskor(std::string(command) + " --help");
        EXPECT_EQ(commandHelp.exitCode, 0) << command;
        EXPECT_NE(commandHelp.output.find("--config"), std::string::npos) << commandHelp.output;
    }
}

TEST(VaskorCli, PacksAndRunsTheDemo) {
    testing_support::TempDir dir;
    std::string content = (dir / "content").string();
    Result pack = RunVaskor("pack " + (testing_support::SourceDir() / "demo").string() + " " + content);
    ASSERT_EQ(pack.exitCode, 0) << pack.output;
    // The blank after the name makes this the bundle lua/lua itself and not a longer name that
    // starts the same way.
    EXPECT_NE(pack.output.find("wrote lua/lua "), std::string::npos) << pack.output;

    // Frame 30 is expected at game time 1.00 s, so a frame counts for a thirtieth of a second and
    // 45 frames cover 1.5 s. That leaves room for the coroutine that resumes at 1.0; with fewer
    // than 30 frames its line and the one for frame 30 would be missing.
    Result run = RunVaskor("run " + content + " --fast --frames 45 --data-dir " + (dir / "data").string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* line :
         {"Main.lua: running on Vaskor", "InitNecessary: hello, commander", "Main: the game's flow starts",
          "coroutine: resumed at 1.0", "frame 30: game time 1.00 s", "OnApplicationQuit: 45 frames"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    // The packed scripts are scrambled: the program text is not in the bundle file.
    EXPECT_EQ(testing_support::ReadFile(std::filesystem::path(content) / "AssetBundles/Android/lua/lua")
                  .find("InitNecessary"),
              std::string::npos);
}

// The demo's art goes into its bundles; packing again writes nothing unless told to.
TEST(VaskorCli, PackWritesOnlyWhatChangedUnlessForcedAndIsQuietOnRequest) {
    testing_support::TempDir dir;
    const std::string demo = (testing_support::SourceDir() / "demo").string();
    const std::string content = (dir / "content").string();
    Result first = RunVaskor("pack " + demo + " " + content);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    for (const char* line : {"wrote ui/common ", "wrote ui/prefab ", "wrote world/map "})
        EXPECT_NE(first.output.find(line), std::string::npos) << line << "\n" << first.output;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(content) / "pack-report.json"));

    // Packs the same source into the same folder, which is not emptied in between. The bundles
    // from the first run must be recognised as current, so no line with "wrote " may appear for
    // any of them.
    Result again = RunVaskor("pack " + demo + " " + content);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("unchanged world/map"), std::string::npos) << again.output;
    EXPECT_EQ(again.output.find("wrote "), std::string::npos) << again.output;

    Result forced = RunVaskor("pack " + demo + " " + content + " --force");
    ASSERT_EQ(forced.exitCode, 0) << forced.output;
    EXPECT_NE(forced.output.find("wrote world/map "), std::string::npos) << forced.output;

    // --force is given along with --quiet so that there is work to report. An unforced run would
    // find nothing to write, and its silence would prove less.
    Result quiet = RunVaskor("pack " + demo + " " + content + " --force --quiet");
    ASSERT_EQ(quiet.exitCode, 0) << quiet.output;
    EXPECT_EQ(quiet.output, "");
}

TEST(VaskorCli, FailedStartUpExitsNonZero) {
    testing_support::TempDir dir;
    // A source folder without Main.lua still packs, as the ASSERT below requires. The missing
    // start-up script is noticed only when the content is run.
    dir.Write("src/lua/Other.lua", "print('not the start-up script')");
    ASSERT_EQ(RunVaskor("pack " + (dir / "src").string() + " " + (dir / "content").string()).exitCode, 0);
    Result run =
        RunVaskor("run " + (dir / "content").string() + " --fast --frames 5 --data-dir " + (dir / "data").string());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cannot open Main.lua"), std::string::npos) << run.output;

    // The folder "nowhere" is never created. No --platform is given either, so the name expected
    // in the message is that of the platform used by default.
    Result missing =
        RunVaskor("run " + (dir / "nowhere").string() + " --fast --frames 1 --data-dir " + (dir / "data").string());
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_NE(missing.output.find("Android"), std::string::npos) << "names the platform bundle: " << missing.output;
}

TEST(VaskorCli, ConfigurationFileAndOverrides) {
    testing_support::TempDir dir;
    // One printed line proves two things: the script could be read with the key in use, and the
    // setting reached it with the value that follows the word.
    dir.Write("src/lua/Main.lua", "print('factor-check ' .. Vaskor.AppConst.SocialSocketPort)");
    auto config =
        dir.Write("client.json", R"({"scripts": {"factor": "Zz9Zz9Zz9Zz"}, "servers": {"socialSocketPort": 4321}})");
    std::string content = (dir / "content").string();
    ASSERT_EQ(RunVaskor("pack " + (dir / "src").string() + " " + content + " --config " + config.string()).exitCode, 0);
    // Every run shares these options and one data folder, so the runs differ only in
    // configuration.
    std::string common = " --fast --frames 2 --data-dir " + (dir / "data").string();
    Result same = RunVaskor("run " + content + " --config " + config.string() + common);
    EXPECT_EQ(same.exitCode, 0) << same.output;
    EXPECT_NE(same.output.find("factor-check 4321"), std::string::npos) << same.output;
    // Scripts packed with one key do not run under another.
    Result other = RunVaskor("run " + content + common);
    EXPECT_EQ(other.exitCode, 1) << other.output;
    // The file says 4321 and --set says 77, so a printed 77 shows that --set wins over the file.
    // The file is still needed here, since it holds the key the scripts were packed with.
    Result overridden =
        RunVaskor("run " + content + " --config " + config.string() + " --set servers.socialSocketPort=77" + common);
    EXPECT_NE(overridden.output.find("factor-check 77"), std::string::npos) << overridden.output;
    // The key itself never shows up in what the program prints.
    EXPECT_EQ(other.output.find("Zz9Zz9Zz9Zz"), std::string::npos);
    Result badConfig = RunVaskor("run " + content + " --config " + (dir / "missing.json").string() + common);
    EXPECT_EQ(badConfig.exitCode, 1);
    EXPECT_NE(badConfig.output.find("missing.json"), std::string::npos) << badConfig.output;
}

// Option values reach the configuration as values: a folder name with quotes and backslashes is that
// folder, and a platform name is the name the client reads bundles by.
TEST(VaskorCli, OptionValuesAreTakenLiterally) {
    testing_support::TempDir dir;
    // The script stores a value so that the client has something to save. The settings file that
    // results is the evidence for which data folder was used.
    dir.Write("src/lua/Main.lua", "Vaskor.Util.SetIntByKey('runs', 1) print('saved in ' .. Vaskor.Util.DataPath)");
    std::string content = (dir / "content").string();
    Result pack = RunVaskor("pack " + (dir / "src").string() + " " + content + " --platform WindowsPlayer");
    ASSERT_EQ(pack.exitCode, 0) << pack.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(content) / "AssetBundles/Windows/Windows"))
        << "the Windows player reads AssetBundles/Windows/: " << pack.output;

    // The name is da"ta\dir. On POSIX a backslash is an ordinary character in a file name, so this
    // is one folder and not two. Pasted unescaped into JSON text, the quote would end the string
    // early.
    auto odd = dir / "da\"ta\\dir";
    // Within single quotes a POSIX shell changes neither the double quote nor the backslash, so
    // the program receives the name as it is.
    std::string quoted = "'" + odd.string() + "'";
    Result run = RunVaskor("run " + content + " --platform WindowsPlayer --fast --frames 2 --data-dir " + quoted);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(odd / "settings.dat")) << run.output;

    // Two different refusals follow: a name that is no platform at all, and LinuxEditor, which is
    // known but has no bundles to pack. Both were understood as command lines, so they exit with 1
    // and not 2.
    Result unknown = RunVaskor("pack " + (dir / "src").string() + " " + content + " --platform Dreamcast");
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.output.find("unknown platform Dreamcast"), std::string::npos) << unknown.output;
    Result noBundles = RunVaskor("pack " + (dir / "src").string() + " " + content + " --platform LinuxEditor");
    EXPECT_EQ(noBundles.exitCode, 1);
    EXPECT_NE(noBundles.output.find("LinuxEditor reads no asset bundles"), std::string::npos) << noBundles.output;
}

TEST(VaskorCli, BadConfigurationValuesStopStartUpNamingTheKey) {
    testing_support::TempDir dir;
    // The script's only job is to leave a trace: "started" in the output would mean that a run
    // went on in spite of its bad configuration.
    dir.Write("src/lua/Main.lua", "print('started')");
    std::string content = (dir / "content").string();
    ASSERT_EQ(RunVaskor("pack " + (dir / "src").string() + " " + content).exitCode, 0);
    std::string deep;
    // Builds 60000 nested objects around a single 1, with as many closing braces as opening ones,
    // 360001 bytes in all. The text is well-formed JSON, so only its depth can be the reason for
    // refusing it. A parser that recursed without a limit could run out of stack here.
    for (int i = 0; i < 60000; ++i) deep += "{\"a\":";
    deep += "1";
    for (int i = 0; i < 60000; ++i) deep += "}";
    auto deepFile = dir.Write("deep.json", deep);

    // The values are chosen to go wrong if converted carelessly. 4294967301 is 2^32 + 5 and would
    // become 5 in 32 bits, and 70000 is above 65535, the highest port. The escaped quotes around
    // 9998 survive a shell, so the setting arrives as a string where a number is wanted.
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"run " + content + " --config " + deepFile.string(), "nests deeper than"},
        {"run " + content + " --set net.scramble.d=4294967301", "net.scramble.d"},
        {"run " + content + " --set servers.socialSocketPort=70000", "servers.socialSocketPort"},
        {"run " + content + " --set servers.socialSocketPort=\\\"9998\\\"", "servers.socialSocketPort"},
        {"serve --seconds 0 --set devserver.gamePort=70000", "devserver.gamePort"},
    };
    for (const auto& c : cases) {
        Result r = RunVaskor(c.args + " --fast --frames 1 --data-dir " + (dir / "data").string());
        // A serve case is judged by this run with its own arguments alone. Its result replaces the
        // one above, which had the options meant for run.
        if (c.args.starts_with("serve")) r = RunVaskor(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
        EXPECT_EQ(r.output.find("started"), std::string::npos) << "no script runs: " << r.output;
        EXPECT_EQ(r.output.find("4294967301"), std::string::npos) << "the value stays out of the message";
    }
}

} // namespace
