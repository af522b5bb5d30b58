// The extension modules the host opens, the small start-up components, and the script bundle loader
// as scripts see it.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "startup/LogoControl.h"
#include "support/PackedClient.h"

namespace {

using testing_support::PackedClient;

// Evaluates one small expression per module inside the booted client, which proves that the module
// works and not only that its name is registered.
TEST(HostModules, EveryExtensionModuleIsReachable) {
    PackedClient client({{"Main.lua", "function InitNecessary() end"}});
    ASSERT_TRUE(client.Boot());
    struct Case {
        // Matching digits in '2026x' consumes four characters and lpeg returns the position after
        // them, 5. For jit.version only the first six characters are compared, so the version
        // number does not matter.
        const char* expression;
        // Eval returns text, so numbers, booleans and nil are written as strings.
        const char* expected;
    } cases[] = {
        {"require('cjson').encode({1, 2})", "[1,2]"},
        {"require('cjson.safe').decode('{bad') == nil", "true"},
        {"package.loaded['cjson'] ~= package.loaded['cjson.safe']", "true"},
        {"require('lpeg').match(require('lpeg').R('09')^1, '2026x')", "5"},
        {"type(require('socket.core').gettime())", "number"},
        {"require('mime.core').b64('vaskor')", "dmFza29y"},
        {"struct.unpack('>I2', struct.pack('>I2', 258))", "258"},
        {"require('struct') == struct", "true"},
        {"package.preload['socket.core'] ~= nil", "true"},
        {"type(require('pb').encode)", "function"},
        {"require('pb').type('.no.such.Type')", "nil"},
        {"jit.version:sub(1, 6)", "LuaJIT"},
    };
    for (const auto& c : cases) EXPECT_EQ(client.Eval(c.expression), c.expected) << c.expression;
}

TEST(ScriptApiTables, TheClientsGlobalTablesExistBeforeAnyScript) {
    // The types are read while Main.lua runs, so the tables must exist by then. A missing
    // Vaskor.Utility would raise an error instead of adding "nil".
    PackedClient client({{"Main.lua", "seen = type(Vaskor) .. type(Vaskor.Utility.CycleScrollRect) .. type(UAsset)"}});
    ASSERT_TRUE(client.Boot());
    EXPECT_EQ(client.Eval("seen"), "tabletabletable");
    EXPECT_EQ(client.Eval("Utility"), "nil") << "nested tables are not globals";
}

TEST(StartupComponents, LogoAndLoginViewHandOverToTheScripts) {
    PackedClient client({{"Main.lua", R"(
        calls = {}
        function StartLogo() calls[#calls + 1] = 'StartLogo' end
        function ShowLoginViewAfterMovie() calls[#calls + 1] = 'Login' end
    )"}});
    ASSERT_TRUE(client.Boot());
    engine::GameObject* scene = engine::GameObject::Create("LogoScene");
    // Added before the login component but heard later: it calls StartLogo on the next frame, not
    // on being added.
    scene->AddComponent<Vaskor::LogoControl>();
    auto* login = scene->AddComponent<Vaskor::ShowLoginViewAfterMovie>();
    EXPECT_EQ(client.Eval("table.concat(calls, ',')"), "Login") << "enabled when added";
    client.Step(1);
    EXPECT_EQ(client.Eval("table.concat(calls, ',')"), "Login,StartLogo") << "the logo starts before its first frame";
    // Enabling again calls the login function a second time, while the further frame adds no
    // second StartLogo.
    login->SetEnabled(false);
    login->SetEnabled(true);
    client.Step(1);
    EXPECT_EQ(client.Eval("table.concat(calls, ',')"), "Login,StartLogo,Login");
}

TEST(AssetInterfaceFromScripts, BundleLookupsAndConstructor) {
    // Config.ItemCfg is packed but not required until the last check, so that require cannot be
    // answered from package.loaded.
    PackedClient client({{"Main.lua", ""}, {"Config/ItemCfg.lua", "return {}"}});
    ASSERT_TRUE(client.Boot());
    EXPECT_EQ(client.Eval("AssetInterface.GetRealNameAB('lua/lua')"), client.BundleFolder() + "/lua/lua");
    EXPECT_EQ(client.Eval("AssetInterface.IsAssetBundleMode()"), "true");
    EXPECT_EQ(client.Eval("AssetInterface.EditorLoadAsset('x')"), "nil");
    // Taking the length proves that a bundle without dependencies gives an empty array, since nil
    // would raise an error.
    EXPECT_EQ(client.Eval("#AssetInterface.GetAllDependencies('lua/lua')"), "0");
    EXPECT_EQ(client.Eval("tostring(AssetInterface.New())"), "AssetInterface");
    // pcall returns false and then the message, so select(2, ...) picks the message. It is
    // searched, not compared whole, because Lua may put a position in front.
    EXPECT_NE(client.Eval("select(2, pcall(AssetInterface.New, 'x'))")
                  .find("invalid arguments to ctor method: AssetInterface.New"),
              std::string::npos);
    // Reloading the manifest drops the script bundles; the next require opens them again.
    EXPECT_EQ(client.Eval(
                  "(function() AssetInterface.LoadAssetBundleManifest() return type(require('Config.ItemCfg')) end)()"),
              "table");
}

} // namespace
