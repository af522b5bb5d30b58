// The vaskor program, run as a user would run it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace {

std::string VaskorBinary() {
    if (const char* bin = std::getenv("VASKOR_BIN"); bin && *bin) return bin;
    // Run by hand: the program sits at the top of the build folder, next to tests/.
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "vaskor").string();
}

struct Result {
    int exitCode;
    std::string output;
};

Result RunVaskor(const std::string& args) {
    std::string command = VaskorBinary() + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::string output;
    std::array<char, 4096> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(VaskorCli, HelpAndUsageErrors) {
    Result help = RunVaskor("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("vaskor run CONTENT"), std::string::npos);
    EXPECT_NE(help.output.find("vaskor pack SRC OUT"), std::string::npos);

    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"", "usage:"},
        {"frobnicate", "unknown command frobnicate"},
        {"run", "run takes one CONTENT folder"},
        {"run a --frames 3 --seconds 1", "--frames and --seconds cannot be combined"},
        {"run a --fps nope", "--fps takes a non-negative number"},
        {"run a --bogus", "unknown option --bogus"},
        {"pack only-one", "pack takes SRC and OUT"},
    };
    for (const auto& c : cases) {
        Result r = RunVaskor(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
    }
}

TEST(VaskorCli, PacksAndRunsTheDemo) {
    testing_support::TempDir dir;
    std::string content = (dir / "content").string();
    Result pack = RunVaskor("pack " + (testing_support::SourceDir() / "demo").string() + " " + content);
    ASSERT_EQ(pack.exitCode, 0) << pack.output;
    EXPECT_NE(pack.output.find("wrote lua/lua "), std::string::npos) << pack.output;

    Result run = RunVaskor("run " + content + " --fast --frames 45 --data-dir " + (dir / "data").string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"Main.lua: running on Vaskor", "InitNecessary: hello, commander", "Main: the game's flow starts",
                             "coroutine: resumed at 1.0", "frame 30: game time 1.00 s", "OnApplicationQuit: 45 frames"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    // The packed scripts are scrambled: the program text is not in the bundle file.
    EXPECT_EQ(testing_support::ReadFile(std::filesystem::path(content) / "AssetBundles/Android/lua/lua").find("InitNecessary"),
              std::string::npos);
}

TEST(VaskorCli, FailedStartUpExitsNonZero) {
    testing_support::TempDir dir;
    dir.Write("src/lua/Other.lua", "print('not the start-up script')");
    ASSERT_EQ(RunVaskor("pack " + (dir / "src").string() + " " + (dir / "content").string()).exitCode, 0);
    Result run = RunVaskor("run " + (dir / "content").string() + " --fast --frames 5 --data-dir " + (dir / "data").string());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cannot open Main.lua"), std::string::npos) << run.output;

    Result missing = RunVaskor("run " + (dir / "nowhere").string() + " --fast --frames 1 --data-dir " + (dir / "data").string());
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_NE(missing.output.find("Android"), std::string::npos) << "names the platform bundle: " << missing.output;
}

TEST(VaskorCli, ConfigurationFileAndOverrides) {
    testing_support::TempDir dir;
    dir.Write("src/lua/Main.lua", "print('factor-check ' .. Vaskor.AppConst.SocialSocketPort)");
    auto config = dir.Write("client.json", R"({"scripts": {"factor": "Zz9Zz9Zz9Zz"}, "servers": {"socialSocketPort": 4321}})");
    std::string content = (dir / "content").string();
    ASSERT_EQ(RunVaskor("pack " + (dir / "src").string() + " " + content + " --config " + config.string()).exitCode, 0);
    std::string common = " --fast --frames 2 --data-dir " + (dir / "data").string();
    Result same = RunVaskor("run " + content + " --config " + config.string() + common);
    EXPECT_EQ(same.exitCode, 0) << same.output;
    EXPECT_NE(same.output.find("factor-check 4321"), std::string::npos) << same.output;
    // Scripts packed with one key do not run under another.
    Result other = RunVaskor("run " + content + common);
    EXPECT_EQ(other.exitCode, 1) << other.output;
    Result overridden = RunVaskor("run " + content + " --config " + config.string() + " --set servers.socialSocketPort=77" + common);
    EXPECT_NE(overridden.output.find("factor-check 77"), std::string::npos) << overridden.output;
    // The key itself never shows up in what the program prints.
    EXPECT_EQ(other.output.find("Zz9Zz9Zz9Zz"), std::string::npos);
    Result badConfig = RunVaskor("run " + content + " --config " + (dir / "missing.json").string() + common);
    EXPECT_EQ(badConfig.exitCode, 1);
    EXPECT_NE(badConfig.output.find("missing.json"), std::string::npos) << badConfig.output;
}

} // namespace
