// Util as the scripts reach it: the real client on scripts packed into real bundles.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/GameObject.h"
#include "engine/io/Reachability.h"
#include "engine/io/SettingsStore.h"
#include "support/PackedClient.h"

namespace {

using testing_support::PackedClient;
using testing_support::ReadFile;

// Records every call of the functions the tests call by name.
const char kMain[] = R"lua(
Util = Vaskor.Util
calls = {}
Net = {}
function Net.OnSocket(...)
  local parts = { tostring(select('#', ...)) }
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    parts[#parts + 1] = type(v) == 'table' and string.format('(%g,%g,%g)', v.x, v.y, v.z) or tostring(v)
  end
  calls[#calls + 1] = table.concat(parts, ',')
end
function Net.Fail() error('failing on purpose') end
function Err(f, ...) local ok, e = pcall(f, ...) return ok and 'no error' or tostring(e) end
)lua";

// Boots a packed client for each test and evaluates Lua expressions in it, comparing their text.
// The globals that kMain defines, such as calls and Err, are therefore new in each test, and a
// test may change them freely. Engine state behind static functions isn't part of the client, so
// tests that touch it reset it themselves.
class UtilLua : public ::testing::Test {
protected:
    // A failed boot is fatal here, so the test body doesn't run against a client without scripts.
    void SetUp() override { ASSERT_TRUE(client.Boot()); }
    // The error text of a call that must fail; the whole text, so the message can be compared.
    std::string Error(const std::string& call) { return client.Eval("Err(function() " + call + " end)"); }
    // Records the failure itself, together with the text that came back, so callers may ignore the
    // result. A call that unexpectedly succeeds yields 'no error' from Err, which lacks the
    // fragment and fails as well.
    bool ErrorContains(const std::string& call, const std::string& fragment) {
        std::string error = Error(call);
        bool found = error.find(fragment) != std::string::npos;
        if (!found) ADD_FAILURE() << call << " -> " << error;
        return found;
    }

    // The members are set up before SetUp runs, so Main.lua is already in place when Boot is
    // called.
    PackedClient client{{"Main.lua", kMain}};
};

TEST_F(UtilLua, ConversionsFromScripts) {
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"Util.Int(2.5)", "2"},        {"Util.Int(3.5)", "4"},
        {"Util.Int(-2.5)", "-2"},      {"Util.Int('42')", "42"},
        {"Util.Int(' -7 ')", "-7"},    {"Util.Int(true)", "1"},
        {"Util.Int(nil)", "0"},        {"Util.Long(4294967296.5)", "4294967296"},
        {"Util.Long('-12')", "-12"},   {"Util.Float(0.125)", "0.12"},
        {"Util.Float(0.375)", "0.38"}, {"Util.Float('3.14159')", "3.14"},
        {"Util.Float(false)", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(client.Eval(c.expression), c.expected) << c.expression;
    ErrorContains("Util.Int('abc')", "Vaskor.Util.Int: \"abc\" is not an integer");
    // A number with a fraction is rounded, but a string with one is refused: Long(4294967296.5)
    // works and Long('1.5') doesn't.
    ErrorContains("Util.Long('1.5')", "Vaskor.Util.Long: \"1.5\" is not an integer");
    ErrorContains("Util.Float('x1')", "Vaskor.Util.Float: \"x1\" is not a number");
    ErrorContains("Util.Int(1e12)", "Vaskor.Util.Int: 1000000000000 is out of the 32-bit integer range");
    ErrorContains("Util.Int({})", "Vaskor.Util.Int: cannot convert a table");
    // A missing argument is not the same as nil. Int(nil) above gives 0, while Int() fails the
    // check of the argument count.
    ErrorContains("Util.Int()", "invalid arguments to method: Vaskor.Util.Int");
    ErrorContains("Util.Float(1, 2)", "invalid arguments to method: Vaskor.Util.Float");
    EXPECT_EQ(client.Eval("Util.Int(7)"), "7") << "the state carries on after the errors";
}

// Long's result is a number while a double holds it exactly, its decimal text beyond: 2^53 + 1 is not
// rounded to 2^53, and the text goes back in unchanged.
TEST_F(UtilLua, LongIsExactOverTheWholeRange) {
    // The type is part of the expected text because tostring shortens large numbers to 14 digits:
    // 2^53 prints as 9.007199254741e+15, which alone wouldn't show that the value is exact. 2^62
    // comes back as text although a double can hold it, so the size of the value decides and not
    // whether this one happens to be exact.
    struct Case {
        const char* expression;
        const char* expected; // type and tostring()
    } cases[] = {
        {"Util.Long(0)", "number 0"},
        {"Util.Long(-1)", "number -1"},
        {"Util.Long('9007199254740992')", "number 9.007199254741e+15"},
        {"Util.Long('-9007199254740992')", "number -9.007199254741e+15"},
        {"Util.Long('9007199254740993')", "string 9007199254740993"},
        {"Util.Long('-9007199254740993')", "string -9007199254740993"},
        {"Util.Long('9223372036854775807')", "string 9223372036854775807"},
        {"Util.Long('-9223372036854775808')", "string -9223372036854775808"},
        {"Util.Long(2^62)", "string 4611686018427387904"},
        {"Util.Long(Util.Long('9223372036854775807'))", "string 9223372036854775807"},
    };
    // The local keeps the result of a single call, so type and tostring describe the same value.
    for (const auto& c : cases)
        EXPECT_EQ(client.Eval("(function() local v = " + std::string(c.expression) +
                              " return type(v) .. ' ' .. tostring(v) end)()"),
                  c.expected)
            << c.expression;
}

TEST_F(UtilLua, ChildAndPeerCheckTheirForms) {
    // Builds root with the children a and c, and b below a. root is a global because the later
    // Eval calls have to find it again; a, b and c are reached by path.
    client.Eval("(function() root = GameObject.New('root'); local a = GameObject.New('a'); "
                "a.transform:SetParent(root.transform); local b = GameObject.New('b'); "
                "b.transform:SetParent(a.transform); local c = GameObject.New('c'); "
                "c.transform:SetParent(root.transform) end)()");
    // Peer searches from the parent of the object it is given: from a, 'c' is a sibling and 'a/b'
    // leads back down through a itself. root has no parent, so Peer finds nothing there. An
    // unknown path gives nil, not an error.
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"Util.Child(root, 'a/b').name", "b"},
        {"Util.Child(root.transform, 'a').name", "a"},
        {"Util.Child(root, 'nope')", "nil"},
        {"Util.Peer(Util.Child(root, 'a'), 'c').name", "c"},
        {"Util.Peer(Util.Child(root, 'a').transform, 'a/b').name", "b"},
        {"Util.Peer(root, 'a')", "nil"},
        {"Util.Child(root, 'a') == Util.Child(root.transform, 'a')", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(client.Eval(c.expression), c.expected) << c.expression;
    // Child and Peer must refuse the same forms with the same words. A nil object passes the check
    // of the arguments and fails later with a message of its own, whereas a Util object is of the
    // wrong type and is refused at once.
    for (const char* op : {"Child", "Peer"}) {
        std::string invalid = std::string("invalid arguments to method: Vaskor.Util.") + op;
        std::string call = std::string("Util.") + op;
        ErrorContains(call + "(root)", invalid);
        ErrorContains(call + "(root, 1)", invalid);
        ErrorContains(call + "('root', 'a')", invalid);
        ErrorContains(call + "(root, 'a', 'b')", invalid);
        ErrorContains(call + "(Util.New(), 'a')", invalid);
        ErrorContains(call + "(nil, 'a')", std::string("Vaskor.Util.") + op + ": the object is null or destroyed");
    }
    ErrorContains("Util.ClearChild(root)", "invalid arguments to method: Vaskor.Util.ClearChild");
    // The count is read in the same call and is still 2, for a and c, since the children go later.
    // ClearChild(nil) must do nothing, or the function would fail before it returns the count.
    EXPECT_EQ(client.Eval("(function() Util.ClearChild(nil); Util.ClearChild(root.transform) return "
                          "root.transform.childCount end)()"),
              "2");
    // One frame has to pass before the children are gone.
    client.Step(1);
    EXPECT_EQ(client.Eval("root.transform.childCount"), "0");
}

// Goes through the three states of the two flags: a carrier network is available but isn't Wi-Fi,
// no network clears both, and the state after Reset sets both.
TEST_F(UtilLua, NetworkPropertiesAreReadOnlyAndFollowTheEngine) {
    engine::Reachability::Report(engine::Reachability::ViaCarrierDataNetwork);
    EXPECT_EQ(client.Eval("tostring(Util.NetAvailable) .. ',' .. tostring(Util.IsWifi)"), "true,false");
    engine::Reachability::Report(engine::Reachability::NotReachable);
    EXPECT_EQ(client.Eval("tostring(Util.NetAvailable) .. ',' .. tostring(Util.IsWifi)"), "false,false");
    // The reported state lives outside the client, so this also keeps it from reaching later
    // tests. The checks above don't end the test on failure, so the reset is reached even then.
    engine::Reachability::Reset();
    EXPECT_EQ(client.Eval("tostring(Util.NetAvailable) .. ',' .. tostring(Util.IsWifi)"), "true,true");
    ErrorContains("Util.IsWifi = false", "Vaskor.Util.IsWifi is read-only");
    ErrorContains("Util.NetAvailable = false", "Vaskor.Util.NetAvailable is read-only");
    EXPECT_EQ(client.Eval("Util.CheckEnvironment()"), "true");
    EXPECT_EQ(client.Eval("Util.CheckRuntimeFile()"), "0");
}

// OnSocket records the argument count first, which makes nil arguments visible: the second call
// gives 5,194,two,nil,true,(1,2,3), and a call without further arguments gives 0.
TEST_F(UtilLua, CallMethodPassesTheRemainingArguments) {
    client.Eval("Util.CallMethod('Net', 'OnSocket')");
    client.Eval("Util.CallMethod('Net', 'OnSocket', 194, 'two', nil, true, Vector3.New(1, 2, 3))");
    client.Eval("Util.CallMethod('Net', 'OnSocket', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)");
    EXPECT_EQ(client.Eval("table.concat(calls, ' | ')"), "0 | 5,194,two,nil,true,(1,2,3) | 11,1,2,3,4,5,6,7,8,9,10,11");
    // A function that is missing or fails is reported by the binding layer; the caller goes on.
    client.Log().Clear();
    // Reaching the return shows that neither the missing function nor the failing one raised an
    // error in the calling script. Both show up in the log instead, which was cleared so that
    // older lines can't satisfy the checks.
    EXPECT_EQ(
        client.Eval("(function() Util.CallMethod('Net', 'Nope', 1); Util.CallMethod('Net', 'Fail') return 'on' end)()"),
        "on");
    EXPECT_TRUE(client.Log().Contains("Lua function Net.Nope does not exist"));
    EXPECT_TRUE(client.Log().Contains("failing on purpose"));
    ErrorContains("Util.CallMethod('Net')", "invalid arguments to method: Vaskor.Util.CallMethod");
    ErrorContains("Util.CallMethod('Net', 5)", "invalid arguments to method: Vaskor.Util.CallMethod");
    // Still the three calls made at the start. Nope and Fail record nothing, and the two refused
    // calls must not have reached OnSocket.
    EXPECT_EQ(client.Eval("#calls"), "3") << "a refused call calls nothing";
}

// Checks identity, where the test before it checked the printed values. Open stores what it
// receives in the global got, with the count in n, because the length of a table with nil holes
// isn't reliable.
TEST_F(UtilLua, CallMethodHandsTheScriptsOwnValuesToTheFunction) {
    // Scripts pass data to scripts this way: the very same tables, functions and handles, nil holes kept.
    client.Eval("(function() Panel = { Open = function(...) got = { n = select('#', ...), ... } end } end)()");
    // sent has both an array part and a named key, and fn, bb and co add a function, a userdata
    // handle and a coroutine. They are globals so that a later Eval can compare them with what
    // arrived.
    client.Eval("(function() sent = { id = 3, 1, 2 }; fn = function() end; bb = Vaskor.ByteBuffer.New(); "
                "co = coroutine.create(fn) end)()");
    client.Eval("Util.CallMethod('Panel', 'Open', sent, fn, nil, bb, co, Vector2.New(1, 2), nil)");
    // Seven counts the nil in the middle and the one at the end, so trailing nils must not be
    // dropped.
    EXPECT_EQ(client.Eval("got.n"), "7");
    // rawequal bypasses any __eq metamethod, so an equal copy wouldn't pass.
    EXPECT_EQ(client.Eval("rawequal(got[1], sent) and rawequal(got[2], fn) and got[3] == nil and "
                          "rawequal(got[4], bb) and rawequal(got[5], co)"),
              "true");
    EXPECT_EQ(client.Eval("got[1].id"), "3");
    // The vector is checked by metatable and value and not by identity. The expression returns y
    // when the metatable fits, hence the 2.
    EXPECT_EQ(client.Eval("getmetatable(got[6]) == Vector2 and got[6].y"), "2");
    // From inside a coroutine the call runs on the coroutine's own stack.
    client.Eval("coroutine.resume(coroutine.create(function() Util.CallMethod('Panel', 'Open', sent) end))");
    // coroutine.resume catches errors, so a failed call wouldn't show by itself. It would leave
    // got from the earlier call, with n at 7, and this check would fail.
    EXPECT_EQ(client.Eval("got.n == 1 and rawequal(got[1], sent)"), "true");
}

TEST_F(UtilLua, CallMethodUnderStrictGlobalsReportsTheFailedLookUpAndGoesOn) {
    // From here on, reading an undefined global raises an error instead of giving nil. CallMethod
    // has to look its table up by name, so the look-up itself can now fail.
    client.Eval("setmetatable(_G, { __index = function(_, k) error('undefined global ' .. tostring(k), 2) end })");
    client.Log().Clear();
    // The look-up error must be caught and logged inside CallMethod. If it escaped, the script
    // wouldn't get to return 'on'.
    EXPECT_EQ(client.Eval("(function() Util.CallMethod('Nowhere', 'Open', 1) return 'on' end)()"), "on");
    EXPECT_TRUE(client.Log().Contains("undefined global Nowhere"));
    EXPECT_TRUE(client.Log().Contains("stack traceback:"));
    // Reads the newest record: one argument, then its text. The handler above runs just for
    // missing names, so Net and calls still resolve as before.
    EXPECT_EQ(client.Eval("(function() Util.CallMethod('Net', 'OnSocket', 'strict') return calls[#calls] end)()"),
              "1,strict")
        << "defined functions are still called";
}

TEST_F(UtilLua, DigestsLogsAndSmallValues) {
    EXPECT_EQ(client.Eval("Util.md5('')"), "d41d8cd98f00b204e9800998ecf8427e");
    // The doubled backslashes leave the escapes to Lua, which makes four bytes: a, zero, b and
    // 255. A digest that stopped at the zero would cover just the a.
    EXPECT_EQ(client.Eval("Util.md5('a\\0b\\255')"), "0dd4df5b5be53b9566c53387ec9a7bac") << "bytes after a zero count";
    const std::string missing = client.DataDir() + "/none.bin";
    ErrorContains("Util.md5file('" + missing + "')",
                  "md5file() fail, error:cannot read " + missing + ": No such file or directory");
    // The result is what follows the last underscore: 'srv_9_1234' gives 1234 and not 9_1234, and
    // a trailing underscore gives an empty string.
    EXPECT_EQ(client.Eval("Util.Uid('srv_9_1234')"), "1234");
    EXPECT_EQ(client.Eval("Util.Uid('abc_')"), "");
    EXPECT_EQ(client.Eval("Util.Random(4, 4)"), "4");
    // Returns the first value outside the range, so a failure shows the number itself. The 200
    // draws check the bounds but not that both ends occur. Random(4, 4) above shows that the upper
    // bound can be returned.
    EXPECT_EQ(client.Eval("(function() for i = 1, 200 do local v = Util.Random(-2, 3) "
                          "if v < -2 or v > 3 then return v end end return 'inside' end)()"),
              "inside");
    EXPECT_EQ(client.Eval("Util.GetTime() > 1577836800000 and Util.GetTime() % 1 == 0"), "true");

    client.Log().Clear();
    // Log must leave no line here, while LogWarning and LogError below leave one each.
    client.Eval("Util.Log('quiet')");
    EXPECT_TRUE(client.Log().Lines().empty());
    client.Eval("Util.LogWarning(12.5)");
    client.Eval("Util.LogError('broken ' .. 1)");
    // Fatal on purpose, since the lines below index into the list.
    ASSERT_EQ(client.Log().Lines().size(), 2u);
    EXPECT_EQ(client.Log().Lines()[0].level, engine::LogLevel::Warning);
    // The first 8 characters are skipped and not compared; the message follows them after a tab.
    // The number 12.5 arrives as its text.
    EXPECT_EQ(client.Log().Lines()[0].text.substr(8), "\t12.5");
    EXPECT_EQ(client.Log().Lines()[1].level, engine::LogLevel::Error);
    EXPECT_EQ(client.Log().Lines()[1].text.substr(8), "\tbroken 1");
    ErrorContains("Util.LogError()", "invalid arguments to method: Vaskor.Util.LogError");

    EXPECT_EQ(client.Eval("tostring(Util.New())"), "Vaskor.Util");
    ErrorContains("Util.New(1)", "invalid arguments to ctor method: Vaskor.Util.New");
}

TEST_F(UtilLua, SettingsPersistAcrossAReload) {
    client.Eval("Util.SetIntByKey('level', 12)");
    client.Eval("Util.SetStringByKey('name', 'Vaskor')");
    // The file must exist right after the two setters, without a separate call to save. The reload
    // below depends on that.
    EXPECT_TRUE(std::filesystem::exists(client.DataDir() + "/" + engine::SettingsStore::kFileName));
    engine::SettingsStore::Reset(); // as after a restart
    // Joins the number and the string, so one comparison covers both values read back from disk.
    EXPECT_EQ(client.Eval("Util.GetIntByKey('level') .. Util.GetStringByKey('name')"), "12Vaskor");
    EXPECT_EQ(client.Eval("Util.HasKey('level') and not Util.HasKey('none')"), "true");
    client.Eval("Util.RemoveDataByKey('level')");
    EXPECT_EQ(client.Eval("Util.HasKey('level')"), "false");
    // Clears what is held in memory, so name reads as an empty string at once. The file isn't
    // touched yet.
    client.Eval("Util.ClearPlayerData()");
    EXPECT_EQ(client.Eval("Util.GetStringByKey('name') == ''"), "true");
    engine::SettingsStore::Reset();
    // Reset drops the memory state, so the value comes from the file written by the setters. level
    // was removed and everything was cleared after that, yet 12 is back because nothing was saved
    // in between.
    EXPECT_EQ(client.Eval("Util.GetIntByKey('level')"), "12") << "removals wait for the next save";
    ErrorContains("Util.SetIntByKey('k')", "invalid arguments to method: Vaskor.Util.SetIntByKey");
}

TEST_F(UtilLua, XmlFilesFromScripts) {
    client.Eval("Util.CreateXmlFile('prefs.xml')");
    client.Eval("Util.UpdateXml('prefs.xml', 'music', 'on')");
    client.Eval("Util.UpdateXml('prefs.xml', 'sound', 'off')");
    // Writes music a second time. The value must be replaced where it stands, which the order of
    // the two elements in the file confirms below.
    client.Eval("Util.UpdateXml('prefs.xml', 'music', 'off')");
    EXPECT_EQ(client.Eval("Util.GetXmlValue('prefs.xml', 'music') .. '/' .. Util.GetXmlValue('prefs.xml', 'sound')"),
              "off/off");
    std::string text = ReadFile(client.DataDir() + "/prefs.xml");
    EXPECT_LT(text.find("<music>"), text.find("<sound>")) << text;

    client.Log().Clear();
    // A missing file is not a script error: the value is empty and the log names the full path.
    // The refused names below do raise errors.
    EXPECT_EQ(client.Eval("Util.GetXmlValue('missing.xml', 'music')"), "");
    EXPECT_TRUE(client.Log().Contains("xml file is not exist !!! " + client.DataDir() + "/missing.xml"));
    // Names that climb out of the data folder and absolute paths are both refused, so scripts
    // reach just what lies under that folder.
    ErrorContains("Util.UpdateXml('../outside.xml', 'k', 'v')", "xml file name \"../outside.xml\" is refused");
    ErrorContains("Util.CreateXmlFile('/tmp/abs.xml')", "xml file name \"/tmp/abs.xml\" is refused");
    // The key becomes the name of an XML element, and such a name can't contain a space.
    ErrorContains("Util.UpdateXml('prefs.xml', 'bad key', 'v')", "\"bad key\" is not a valid XML element name");
}

TEST_F(UtilLua, FilesTravelAsStringsAndFailuresAreScriptErrors) {
    const std::string dir = client.DataDir();
    // box doesn't exist yet either, so the missing parent has to be created along with sub.
    client.Eval("Util.CheckForCreateDir('" + dir + "/box/sub')");
    client.Eval("Util.WriteBytesFile('a\\0b\\255', '" + dir + "/box/sub/bytes.bin')");
    // The length is given because the literal contains a zero byte, at which a plain conversion to
    // a string would stop.
    EXPECT_EQ(ReadFile(dir + "/box/sub/bytes.bin"), std::string("a\0b\xFF", 4));
    EXPECT_EQ(client.Eval("#Util.ReadBytesFile('" + dir + "/box/sub/bytes.bin')"), "4");
    EXPECT_EQ(client.Eval("Util.ReadBytesFile('" + dir + "/box/sub/bytes.bin') == 'a\\0b\\255'"), "true");
    // The first call finds no file, says so and creates it, which is why the same call on the next
    // line answers true.
    EXPECT_EQ(client.Eval("Util.CheckForCrateFile('" + dir + "/box/flag')"), "false");
    EXPECT_EQ(client.Eval("Util.CheckForCrateFile('" + dir + "/box/flag')"), "true");
    client.Eval("Util.WriteBytesFile('text', '" + dir + "/box/t.txt')");
    EXPECT_EQ(client.Eval("Util.GetFileText('" + dir + "/box/t.txt')"), "text");
    client.Eval("Util.DeleteFileOrDirectory('" + dir + "/box/t.txt')");
    EXPECT_TRUE(std::filesystem::exists(dir + "/box/t.txt")) << "a file path does nothing";
    // Empties the folder, including the nested sub, but keeps the folder itself. The call before
    // it, with the path of a file, left that file alone.
    client.Eval("Util.DeleteFileOrDirectory('" + dir + "/box')");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/box"));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/box"));

    ErrorContains("Util.GetFileText('" + dir + "/gone.txt')",
                  "Vaskor.Util.GetFileText: cannot read " + dir + "/gone.txt: No such file or directory");
    ErrorContains("Util.ReadBytesFile('" + dir + "/gone.bin')", "cannot read " + dir + "/gone.bin");
    // Unlike CheckForCreateDir, writing doesn't create missing parent folders and reports an error
    // instead.
    ErrorContains("Util.WriteBytesFile('x', '" + dir + "/no/such/dir/f')", "cannot write " + dir + "/no/such/dir/f");
}

} // namespace

namespace {

// Scenes of a packed scene bundle: 2 adds beside the open scenes, 1 (or nothing) replaces them, any
// other value unloads on the next frame.
TEST(UtilLuaScenes, ReplaceSceneLoadsAddsAndUnloadsByName) {
    // Makes its own client instead of using the fixture, because the scene sources have to be
    // added before Boot.
    PackedClient client{{"Main.lua", kMain}};
    // The pattern puts both scenes into one bundle named scenes. Each scene has a single root with
    // a name of its own, so finding that object tells whether its scene is loaded.
    client.AddSources({
        {"bundles.json", R"({"bundles": {"scenes": ["Scenes/*.unity"]}})"},
        {"art/Scenes/Port.unity", R"({"scene": 1, "roots": [{"name": "Dock"}]})"},
        {"art/Scenes/Field.unity", R"({"scene": 1, "roots": [{"name": "Meadow"}]})"},
    });
    ASSERT_TRUE(client.Boot());
    ASSERT_EQ(client.Eval("UAsset.AssetManager.Initialize()"), "true");
    // The bundle has to be loaded before ReplaceScene can find Port and Field by name.
    ASSERT_EQ(client.Eval("UAsset.AssetManager.LoadAssetBundle('scenes').isDone"), "true");
    // Shows both scenes in one string, with a dash for a root that isn't found: "Dock-" means that
    // Port is loaded and Field isn't.
    auto names = [&] {
        return client.Eval(
            "(GameObject.Find('Dock') and 'Dock' or '-') .. (GameObject.Find('Meadow') and 'Meadow' or '-')");
    };

    // ReplaceScene gives no value back, so the expression falls through to 'done'. A script error
    // would give another text and fail the comparison.
    EXPECT_EQ(client.Eval("Util.ReplaceScene('Port', 2) or 'done'"), "done");
    EXPECT_EQ(names(), "Dock-");
    EXPECT_NE(engine::GameObject::Find("Main"), nullptr) << "added beside the first scene";
    // Without a mode the call replaces what is open: Port, added a moment ago, disappears and
    // Field remains.
    EXPECT_EQ(client.Eval("Util.ReplaceScene('Field') or 'done'"), "done");
    EXPECT_EQ(names(), "-Meadow") << "the only scene now";
    // Port with mode 1 replaces Field, and mode 2 then adds Field again, so both roots exist
    // before the unload is tried.
    EXPECT_EQ(client.Eval("Util.ReplaceScene('Port', 1) or 'done'"), "done");
    EXPECT_EQ(client.Eval("Util.ReplaceScene('Field', 2) or 'done'"), "done");
    EXPECT_EQ(names(), "DockMeadow");
    EXPECT_EQ(client.Eval("Util.ReplaceScene('Field', 0) or 'done'"), "done");
    EXPECT_EQ(names(), "DockMeadow") << "unloading waits for the next frame";
    // Runs two frames, after which the root of Field must be gone while Port stays loaded.
    client.Step(2);
    EXPECT_EQ(names(), "Dock-");

    // Covers too few arguments, too many, and a mode that isn't a number. The three must be
    // refused with the same message.
    for (const char* call : {"Util.ReplaceScene()", "Util.ReplaceScene(1, 2, 3)", "Util.ReplaceScene('Port', 'x')"})
        EXPECT_NE(client.Eval("Err(function() " + std::string(call) + " end)")
                      .find("invalid arguments to method: Vaskor.Util.ReplaceScene"),
                  std::string::npos)
            << call;
}

} // namespace
