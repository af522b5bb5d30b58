// Application settings and folders as scripts see them.
#include "settings/AppConst.h"

#include <gtest/gtest.h>

#include "client/ClientApp.h"
#include "engine/core/Platform.h"
#include "scripting/Util.h"
#include "settings/LuaConst.h"
#include "support/PackedClient.h"

namespace {

using testing_support::PackedClient;

// Eval's results are compared as text, so a Lua boolean or number shows up here as "true" or "1".
// The defaults are read before the test assigns anything.
TEST(AppConstFromScripts, ServerSettingsAreWritableAndConstantsAreNot) {
    PackedClient client({{"Main.lua", "function InitNecessary() end"}});
    ASSERT_TRUE(client.Boot());
    EXPECT_EQ(client.Eval("Vaskor.AppConst.AppName"), "Vaskor");
    EXPECT_EQ(client.Eval("Vaskor.AppConst.ExtName"), ".orrin3d");
    EXPECT_EQ(client.Eval("Vaskor.AppConst.LuaByteMode"), "true");
    EXPECT_EQ(client.Eval("Vaskor.AppConst.TimerInterval"), "1");
    EXPECT_EQ(client.Eval("Vaskor.AppConst.GameConfigUrl"), "http://127.0.0.1:6688/servers/Vaskor.json");
    EXPECT_EQ(client.Eval("Vaskor.AppConst.WebUrl"), "http://localhost:6688/");
    EXPECT_EQ(client.Eval("Vaskor.AppConst.SocialSocketPort"), "9998");

    // An assignment is a statement in Lua, so it sits inside a function that is called on the
    // spot, which makes the whole text one expression. Reading the C++ statics afterwards shows
    // that the script reached the variables themselves and not a copy on the Lua side.
    client.Eval("(function() Vaskor.AppConst.SocketPort = 7001; Vaskor.AppConst.SocketAddress = 'game.local' end)()");
    EXPECT_EQ(Vaskor::AppConst::SocketPort, 7001);
    EXPECT_EQ(Vaskor::AppConst::SocketAddress, "game.local");
    EXPECT_EQ(Vaskor::AppConst::SocialSocketPort, 9998) << "nothing else changes with it";

    for (const char* name : {"GameConfigUrl", "WebUrl", "AppName", "DebugMode", "FrameworkRoot"}) {
        // A refused assignment makes pcall return false and the message, and select(2, ...) keeps
        // the message. Had the assignment gone through, pcall would return only true and there
        // would be no text to search.
        std::string result =
            client.Eval("select(2, pcall(function() Vaskor.AppConst." + std::string(name) + " = 'x' end))");
        EXPECT_NE(result.find("is read-only"), std::string::npos) << name << ": " << result;
    }
    // Read once more after the refused writes, to show that raising the error also left the value
    // alone.
    EXPECT_EQ(client.Eval("Vaskor.AppConst.GameConfigUrl"), "http://127.0.0.1:6688/servers/Vaskor.json");
    EXPECT_EQ(client.Eval("tostring(Vaskor.AppConst.New())"), "Vaskor.AppConst");
    // New takes no arguments, so the extra 1 must raise an error. Here pcall gets the function and
    // its argument directly, since a call needs no wrapper.
    EXPECT_NE(client.Eval("select(2, pcall(Vaskor.AppConst.New, 1))")
                  .find("invalid arguments to ctor method: Vaskor.AppConst.New"),
              std::string::npos);
}

TEST(AppConstFromScripts, DeploymentSettingsComeFromTheConfiguration) {
    // Values are written as they would stand in JSON: the host carries its own quotes, the port
    // has none. The host setting replaces only the middle of the URL, so the scheme and
    // "/servers/Vaskor.json" stay as they are by default.
    PackedClient client({{"Main.lua", ""}},
                        {{"servers.gameConfigHost", "\"config.example:80\""}, {"servers.socialSocketPort", "7100"}});
    ASSERT_TRUE(client.Boot());
    EXPECT_EQ(client.Eval("Vaskor.AppConst.GameConfigUrl"), "http://config.example:80/servers/Vaskor.json");
    EXPECT_EQ(client.Eval("Vaskor.AppConst.SocialSocketPort"), "7100");
    EXPECT_EQ(client.Eval("Vaskor.AppConst.FrameworkRoot"), engine::Platform::Current().dataPath + "/Vaskor");
}

struct PathCase {
    engine::RuntimePlatform platform;
    const char* dataPath;
    const char* relativePathPrefix;
    const char* contentPath;
    int deviceType;
};

TEST(UtilPaths, FollowThePlatform) {
    engine::EngineScope scope;
    // This is a reference, so each assignment below changes what Util reads. The three folders
    // differ, which lets an expected path show which of them it was built from.
    auto& platform = engine::Platform::Current();
    platform.persistentDataPath = "/data/user";
    platform.streamingAssetsPath = "/pkg/assets";
    platform.dataPath = "/pkg/project/Data";
    using P = engine::RuntimePlatform;
    const PathCase cases[] = {
        {P::Android, "/data/user/vaskor/", "file:////data/user/vaskor/", "jar:file:///pkg/project/Data!/assets/", 3},
        {P::IPhonePlayer, "/data/user/vaskor/", "file:////data/user/vaskor/", "/pkg/project/Data/Raw/", 4},
        {P::WindowsPlayer, "c:/vaskor/", "file:///pkg/assets/", "/pkg/project/Data/StreamingAssets/", 2},
        {P::OSXEditor, "/pkg/project/vaskor/", "file://", "/pkg/project/Data/StreamingAssets/", 1},
        {P::LinuxPlayer, "c:/vaskor/", "file:///pkg/assets/", "/pkg/project/Data/StreamingAssets/", 1},
    };
    for (const auto& c : cases) {
        platform.platform = c.platform;
        SCOPED_TRACE(engine::RuntimePlatformName(c.platform));
        EXPECT_EQ(Vaskor::Util::DataPath(), c.dataPath);
        // rfind with position 0 can match only at the very start, so 0 means "begins with" and a
        // prefix found further on does not count.
        EXPECT_EQ(Vaskor::Util::GetRelativePath().rfind(c.relativePathPrefix, 0), 0u)
            << Vaskor::Util::GetRelativePath();
        EXPECT_EQ(Vaskor::Util::AppContentPath(), c.contentPath);
        EXPECT_EQ(Vaskor::Util::getDevieceType(), c.deviceType);
    }
    // The loop ends on LinuxPlayer, so the editor has to be selected again before its path is
    // checked.
    platform.platform = P::OSXEditor;
    EXPECT_TRUE(Vaskor::Util::GetRelativePath().ends_with("/Assets/StreamingAssets/"));
    platform.platform = P::Android;
}

TEST(UtilPaths, ReachableFromScripts) {
    PackedClient client({{"Main.lua", ""}});
    ASSERT_TRUE(client.Boot());
    EXPECT_EQ(client.Eval("Vaskor.Util.DataPath"), client.DataDir() + "/vaskor/");
    EXPECT_EQ(client.Eval("Vaskor.Util.AppContentPath():sub(1, 11)"), "jar:file://");
    EXPECT_EQ(client.Eval("Vaskor.Util.getDevieceType()"), "3");
    EXPECT_NE(client.Eval("select(2, pcall(function() Vaskor.Util.DataPath = '' end))").find("read-only"),
              std::string::npos);
}

TEST(LuaConstValues, NameTheBindingFolders) {
    const auto& c = Vaskor::LuaConst::Get();
    EXPECT_EQ(c.osDir, "Android");
    EXPECT_TRUE(c.luaDir.ends_with("/Vaskor/Lua"));
    EXPECT_TRUE(c.luaResDir.ends_with("/Android/Lua"));
    EXPECT_TRUE(c.openLuaSocket);
    EXPECT_FALSE(c.openLuaDebugger);
}

TEST(ClientConfigFiles, BadFilesAndKeysGiveClearErrors) {
    testing_support::TempDir dir;
    auto config = Vaskor::ClientConfig::Defaults();
    EXPECT_THROW(config.MergeFile((dir / "missing.json").string()), std::runtime_error);
    auto bad = dir.Write("bad.json", "{ not json");
    // Caught by hand because the text matters too: it must name the file. FAIL returns from the
    // test, so it does not end up in the catch block.
    try {
        config.MergeFile(bad.string());
        FAIL() << "a malformed file must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos);
    }
    auto good = dir.Write("good.json", R"({"servers": {"socialSocketPort": 1234}})");
    // Merged into the same object that has just refused two files, so a failed merge must leave it
    // usable.
    config.MergeFile(good.string());
    EXPECT_EQ(config.GetInt("servers.socialSocketPort", 1, 65535), 1234);
    EXPECT_EQ(config.GetString("servers.socialSocketAddress"), "127.0.0.1") << "other keys keep their defaults";
    config.Set("platform=iOS");
    EXPECT_EQ(config.PlatformName(), "iOS");
    EXPECT_THROW(config.GetInt("platform", 0, 1), std::runtime_error);
    // Set takes a platform name that does not exist; the refusal comes only when ApplyConfig uses
    // it.
    config.Set("platform=Nowhere");
    EXPECT_THROW(Vaskor::ClientApp::ApplyConfig(config, "/tmp"), std::runtime_error);
}

TEST(ClientConfigFiles, WholeNumbersAreRangeCheckedNeverWrapped) {
    struct Case {
        const char* value;
        bool accepted;
    };
    // Some refused values would fall into range if cut to fewer bits: 70000 is 4464 in 16 bits,
    // and 4294967301, which is 2^32 + 5, is 5 in 32 bits. The quoted "9998" is refused because it
    // is a string, whatever its digits say.
    const Case cases[] = {
        {"9998", true},
        {"1", true},
        {"65535", true},
        {"0", false},
        {"70000", false},
        {"-1", false},
        {"4294967301", false},
        {"18446744073709551615", false},
        {"-9223372036854775808", false},
        {"3.5", false},
        {"\"9998\"", false},
        {"true", false},
    };
    for (const auto& c : cases) {
        auto config = Vaskor::ClientConfig::Defaults();
        // Set stands outside the try block: it must accept even the bad values, since the range
        // and type are checked by GetInt.
        config.Set(std::string("servers.socialSocketPort=") + c.value);
        if (c.accepted) {
            EXPECT_EQ(config.GetInt("servers.socialSocketPort", 1, 65535), std::stoll(c.value)) << c.value;
            continue;
        }
        try {
            config.GetInt("servers.socialSocketPort", 1, 65535);
            // Unlike FAIL, ADD_FAILURE does not return, so the remaining values are still tried.
            ADD_FAILURE() << c.value << " must be refused";
        } catch (const std::runtime_error& e) {
            std::string message = e.what();
            EXPECT_NE(message.find("servers.socialSocketPort"), std::string::npos) << message;
            // A plain text search, so the "0" row allows no digit 0 anywhere in the message, not
            // even within a bound.
            EXPECT_EQ(message.find(c.value), std::string::npos) << "the value stays out of the message: " << message;
        }
    }
}

} // namespace
