// The map fog manager from scripts: the real client on packed scripts, with the fog map packed as a
// template into a real art bundle, loaded by asset path and instantiated by the scripts.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "binding/LuaState.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Graphic.h"
#include "fog/FogFile.h"
#include "fog/FogOfWar.h"
#include "fog/FogOfWarManager.h"
#include "startup/Main.h"
#include "support/LuaEval.h"
#include "support/PackedClient.h"

namespace {
using testing_support::PackedClient;

// 128 cells over a map size of 128 make one cell per world unit, with the world origin at cell
// (64, 64). The cell indices and grid sizes expected below depend on these numbers. FogImage
// starts out non-square so that a change to its height can be seen.
constexpr const char* kFogMap = R"({"template": 1, "root": {"name": "FogMap", "children": [
    {"name": "FogCamera", "components": [
        {"type": "Camera", "fields": {"orthographic": true}},
        {"type": "FoW.FogOfWar", "fields": {"plane": "XY", "physics": "None", "mapResolution": [128, 128],
                                           "mapSize": 128, "fadeSpeed": 0}}]},
    {"name": "FogImage", "rect": {"sizeDelta": [256, 100]}, "components": [{"type": "RawImage"}]},
    {"name": "Satellite"},
    {"name": "Manager", "components": [{"type": "Vaskor.FogOfWarManager", "fields": {
        "fow": {"$component": "FogCamera", "type": "FoW.FogOfWar"},
        "fowCamera": {"$component": "FogCamera", "type": "Camera"},
        "movementSpeed": 3,
        "waypoints": [{"$component": "FogImage", "type": "Transform"}, {"$component": "Satellite", "type": "Transform"}]
    }}]}]}})";

// Main.lua puts the instantiated map's manager in the global `mgr`.
constexpr const char* kMain = R"lua(
function Main() end
function MakeMap()
  local r = UAsset.AssetManager.LoadAsset('Assets/Vaskor/Art/Prefab/FogMap.prefab', GameObject)
  map = GameObject.Instantiate(r.asset)
  mgr = map.transform:Find('Manager').gameObject:GetComponent('Vaskor.FogOfWarManager')
  return tostring(mgr ~= nil)
end
function V(x, y) return Vector3.New(x, y, 0) end
)lua";

// Gives each test a freshly booted client with one map instantiated by the scripts, reachable both
// as Lua globals and as C++ pointers.
class FogScriptTest : public ::testing::Test {
protected:
    // The order matters: sources are packed before Boot, and the asset manager is initialized
    // before MakeMap loads the prefab. A failed ASSERT here makes gtest skip the test body, so
    // tests may use manager and fog without checking them.
    void SetUp() override {
        mClient.AddSources({
            {"bundles.json", R"({"bundles": {"world/fog": ["Prefab/**"]}})"},
            {"art/Prefab/FogMap.prefab", kFogMap},
        });
        ASSERT_TRUE(mClient.Boot());
        EXPECT_FALSE(mClient.Log().Contains("unbalanced")) << "registration leaves the stack as it found it";
        ASSERT_EQ(mClient.Eval("UAsset.AssetManager.Initialize()"), "true");
        ASSERT_EQ(Run("return MakeMap()"), "true");
        engine::GameObject* map = engine::GameObject::Find("FogMap(Clone)");
        ASSERT_NE(map, nullptr);
        manager = map->transform()->Find("Manager")->gameObject()->GetComponent<Vaskor::FogOfWarManager>();
        ASSERT_NE(manager, nullptr);
        fog = map->transform()->Find("FogCamera")->gameObject()->GetComponent<FoW::FogOfWar>();
        ASSERT_NE(fog, nullptr);
    }
    // Runs in the live client's Lua state, so globals such as mgr, f and n last from one call to
    // the next. A chunk that returns nothing yields "nil", and a raised error comes back as its
    // text, which is what the failure checks search.
    std::string Run(const std::string& chunk) {
        return testing_support::RunToString(Vaskor::Main::Instance()->State()->L(), chunk);
    }
    // Reads the drawer's grid directly, row by row. World (40, 0) is cell (104, 64), index 64 *
    // 128 + 104 = 8296. A value of 0 is fully revealed and 255 is full fog.
    uint8_t Live(int x, int y) const { return fog->drawer()->values()[static_cast<size_t>(y) * 128 + x]; }
    static engine::GameObject* map() { return engine::GameObject::Find("FogMap(Clone)"); }
    std::filesystem::path FogFile() const { return std::filesystem::path(mClient.DataDir()) / "fogvalue.dat"; }

    PackedClient mClient{{"Main.lua", kMain}};
    // Both point at components of the instantiated map; the fixture does not own or delete them.
    Vaskor::FogOfWarManager* manager = nullptr;
    FoW::FogOfWar* fog = nullptr;
};

TEST_F(FogScriptTest, TheTemplateWiresTheManagerAndScriptsSeeItsProperties) {
    // The reference must resolve to the FogCamera inside the clone, since fog was looked up there.
    EXPECT_EQ(manager->fow.Get(), fog);
    EXPECT_EQ(Run("local cam = map.transform:Find('FogCamera').gameObject\n"
                  "return tostring(mgr.fow == cam:GetComponent('FoW.FogOfWar')) .. ' ' ..\n"
                  "  tostring(mgr.fowCamera == cam:GetComponent('Camera')) .. ' ' .. mgr.movementSpeed .. ' ' ..\n"
                  "  #mgr.waypoints .. ' ' .. mgr.waypoints[2].gameObject.name .. ' ' .. tostring(mgr.satellite)"),
              "true true 3 2 Satellite nil");
    EXPECT_EQ(
        Run("mgr.movementSpeed = 5; mgr.fogImageScale = 0.25\n"
            "mgr.satellite = map.transform:Find('Satellite').gameObject\n"
            "mgr.startPosition = mgr.waypoints[2]\n"
            "mgr.imageRoot = map.transform:Find('FogImage')\n"
            "mgr.waypoints = { mgr.startPosition }\n"
            "return mgr.movementSpeed .. ' ' .. mgr.fogImageScale .. ' ' .. mgr.satellite.name .. ' ' ..\n"
            "  mgr.startPosition.gameObject.name .. ' ' .. mgr.imageRoot.gameObject.name .. ' ' .. #mgr.waypoints"),
        "5 0.25 Satellite Satellite FogImage 1");
    EXPECT_EQ(manager->imageRoot.Get(), map()->transform()->Find("FogImage"));
    // Satellite has no rect in the template, so its plain transform is refused as an image root.
    EXPECT_NE(Run("mgr.imageRoot = mgr.startPosition").find("not a UI rect"), std::string::npos);
    // Without a fow the queries quietly answer 0 and false, while Reset, which has to change the
    // grid, raises an error naming itself.
    EXPECT_EQ(Run("mgr.fow = nil; return tostring(mgr.fow) .. ' ' .. mgr:GetFogValue(V(0, 0)) .. ' ' .. "
                  "tostring(mgr:IsInFog(V(0, 0), 0))"),
              "nil 0 false");
    EXPECT_NE(Run("mgr:Reset()").find("Vaskor.FogOfWarManager.Reset: fow is not set"), std::string::npos);
}

TEST_F(FogScriptTest, CirclesAndQueriesFromScripts) {
    // Reset refills the grid with 255 after Clear has zeroed it, so both circles are drawn into
    // full fog. The first leaves out the value and writes 0; the second writes 100.
    EXPECT_EQ(Run("mgr:Clear(); mgr:Reset(); mgr:PostCircle(V(0, 0), 10); mgr:PostCircle(V(40, 0), 6, 100, false)"),
              "nil");
    EXPECT_EQ(Live(64, 64), 0);
    EXPECT_EQ(Live(104, 64), 100);
    mClient.Step();
    // IsInFog compares strictly: a value of 100 is in fog against 99 but not against 100.
    EXPECT_EQ(Run("return mgr:GetFogValue(V(0, 0)) .. ' ' .. mgr:GetFogValue(V(40, 0)) .. ' ' .. "
                  "tostring(mgr:IsInFog(V(40, 0), 99)) .. ' ' .. tostring(mgr:IsInFog(V(40, 0), 100))"),
              "0 100 true false");
    // SetRecord must come before Reset, because it keeps the grid as it stands. With true as the
    // last argument the circle restores recorded values, so the 0 passed here is not what lands in
    // the cell.
    EXPECT_EQ(Run("mgr:SetRecord(true); mgr:Reset(); mgr:PostCircle(V(40, 0), 6, 0, true)"), "nil");
    EXPECT_EQ(Live(104, 64), 100); // the record came back inside the circle
    EXPECT_EQ(Live(64, 64), 255);
}

TEST_F(FogScriptTest, WrongFormsFailWithTheOperationsName) {
    struct Case {
        const char* call;
        const char* op;
    };
    // The cases cover missing arguments, wrong types, nil, and numbers out of range: 256 is one
    // more than a fog byte can hold.
    const Case cases[] = {
        {"mgr:PostCircle(V(0, 0))", "PostCircle"},
        {"mgr:PostCircle('here', 3)", "PostCircle"},
        {"mgr:PostCircle(V(0, 0), 3, 256)", "PostCircle"},
        {"mgr:PostCircle(V(0, 0), 3, 0, 'yes')", "PostCircle"},
        {"mgr:RevealFog(V(0, 0), 3)", "RevealFog"},
        {"mgr:RevealFog(V(0, 0), 3, 1, -1)", "RevealFog"},
        {"mgr:SetFogImage(mgr, 1)", "SetFogImage"},
        {"mgr:SetFogImage(nil, 1)", "SetFogImage"},
        {"mgr:GetFogPos(nil)", "GetFogPos"},
    };
    // The call runs a second time only when the check fails, because gtest evaluates the streamed
    // text just then.
    for (const Case& c : cases)
        EXPECT_NE(Run(c.call).find(std::string("invalid arguments to method: Vaskor.FogOfWarManager.") + c.op),
                  std::string::npos)
            << c.call << ": " << Run(c.call);
}

// Functions are matched by identity and may be listed twice. In the last check f is added two
// times, so one Invoke takes n from 6 to 8.
TEST_F(FogScriptTest, ScriptsAddAndRemoveFunctionsOnTheUpdateList) {
    EXPECT_EQ(Run("n, m = 0, 0\n"
                  "f = function() n = n + 1 end\n"
                  "g = function() m = m + 1 end\n"
                  "mgr.onUpdate:Add(f)\n"
                  "mgr.onUpdate = mgr.onUpdate + g\n"
                  "return mgr.onUpdate.count"),
              "2");
    mClient.Step(3);
    EXPECT_EQ(Run("return n .. ' ' .. m"), "3 3");
    // The inline function is a new value that equals no entry, so Remove takes nothing out. Only g
    // has gone, which leaves a count of 1.
    EXPECT_EQ(Run("mgr.onUpdate = mgr.onUpdate - g; mgr.onUpdate:Remove(function() end); return mgr.onUpdate.count"),
              "1");
    // A reveal adds its own step and, when done, takes out only that one.
    EXPECT_EQ(Run("mgr:RevealFog(V(0, 0), 8, 0.05); return mgr.onUpdate.count"), "2");
    // Three steps are enough to finish the 0.05 reveal. Meanwhile f runs three more times, so n
    // reaches 6, while m stays at 3 because g was removed.
    mClient.Step(3);
    EXPECT_EQ(Run("return mgr.onUpdate.count .. ' ' .. n .. ' ' .. m"), "1 6 3");
    EXPECT_EQ(Live(64, 64), 0);
    // Assigning a function replaces the list; nil empties it.
    EXPECT_EQ(Run("mgr.onUpdate = g; local c = mgr.onUpdate.count; mgr.onUpdate = nil; "
                  "return c .. ' ' .. mgr.onUpdate.count"),
              "1 0");
    mClient.Step();
    EXPECT_EQ(Run("return n .. ' ' .. m"), "6 3");
    // The list is one object; scripts may also run or empty it themselves.
    EXPECT_EQ(Run("local l = mgr.onUpdate; l:Add(f); l:Add(f); l:Invoke(); local c = l.count; l:Clear()\n"
                  "return tostring(l == mgr.onUpdate) .. ' ' .. tostring(l) .. ' ' .. n .. ' ' .. c .. ' ' .. l.count"),
              "true Vaskor.FogOfWarUpdateList 8 2 0");
}

TEST_F(FogScriptTest, AFunctionThatRaisesIsReportedAndTheOthersStillRun) {
    // The raising function is added first, so k can only grow if the list carries on past the
    // error. Reaching 2 after two steps shows this holds on each frame.
    EXPECT_EQ(Run("k = 0; mgr.onUpdate:Add(function() error('boom') end); mgr.onUpdate:Add(function() k = k + 1 end)"),
              "nil");
    // Emptied so that a "boom" found below must come from the two steps that follow.
    mClient.Log().Clear();
    mClient.Step(2);
    EXPECT_EQ(Run("return k"), "2");
    EXPECT_TRUE(mClient.Log().Contains("boom"));
}

TEST_F(FogScriptTest, SaveAndLoadFromScriptsAndABadFileRaisesInTheCaller) {
    EXPECT_EQ(Run("mgr:Clear(); mgr:PostCircle(V(0, 0), 10)"), "nil");
    mClient.Step();
    EXPECT_EQ(Run("return tostring(mgr:Save())"), "true");
    // One byte for each of the 128 * 128 = 16384 cells, plus 4 more.
    ASSERT_EQ(std::filesystem::file_size(FogFile()), 16388u);
    // Reset fills the grid with 255 first, so a 0 afterwards can only have come from the file.
    // Cell (0, 0) lies far outside the circle and so reflects the Clear.
    EXPECT_EQ(Run("mgr:Reset(); mgr:Load()"), "nil");
    EXPECT_EQ(Live(0, 0), 0); // the saved grid was cleared everywhere

    // The file is well formed but holds 100 values, so Load gets as far as comparing sizes. The
    // temporary stream closes at the end of its statement, so the bytes are on disk before Load
    // reads them.
    auto bytes = Vaskor::WriteFogFile(std::vector<uint8_t>(100, 7));
    std::ofstream(FogFile(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(
        Run("mgr:Reset(); local ok, e = pcall(mgr.Load, mgr); return tostring(ok) .. ': ' .. e").rfind("false: ", 0),
        0u);
    // Repeats the failing call to get the message alone, without the "false: " prefix.
    const std::string error = Run("local ok, e = pcall(mgr.Load, mgr); return e");
    EXPECT_NE(error.find("Vaskor.FogOfWarManager.Load: "), std::string::npos) << error;
    EXPECT_NE(error.find("100 fog bytes but the grid has 16384 cells"), std::string::npos) << error;
    EXPECT_EQ(Live(0, 0), 255); // unchanged

    // A missing file is not an error: Load returns normally, unlike with a file of the wrong size.
    std::filesystem::remove(FogFile());
    EXPECT_EQ(Run("mgr:Load(); return 'ok'"), "ok");
}

TEST_F(FogScriptTest, SetFogImageAndGetFogPosFromScripts) {
    EXPECT_EQ(Run("img = map.transform:Find('FogImage')\n"
                  "mgr:SetFogImage(img.gameObject:GetComponent('RawImage'), 0.5)\n"
                  "return mgr.fogImageScale .. ' ' .. mgr.fogImage.gameObject.name .. ' ' .. "
                  "mgr.fowCamera.orthographicSize"),
              "0.5 FogImage 64");
    auto* rect = dynamic_cast<engine::RectTransform*>(map()->transform()->Find("FogImage"));
    ASSERT_NE(rect, nullptr);
    // The width stays 256 and the height grows from 100 to match it, making the image square.
    EXPECT_EQ(rect->sizeDelta(), (engine::Vector2{256, 256}));
    // 256 wide at a scale of 0.5 covers 128 world units, and the orthographic size is half the
    // view height, so 64.
    EXPECT_FLOAT_EQ(fog->mapSize, 128);
    EXPECT_FLOAT_EQ(manager->fowCamera->orthographicSize, 64);
    EXPECT_FALSE(rect->gameObject()->GetComponent<engine::RawImage>()->raycastTarget);
    // The result is the offset from the image times the scale, in all three axes: (30 - 10) * 0.5
    // = 10, (10 - 20) * 0.5 = -5 and 4 * 0.5 = 2.
    EXPECT_EQ(Run("img.position = Vector3.New(10, 20, 0)\n"
                  "local u = GameObject.New('Unit').transform\n"
                  "u.position = Vector3.New(30, 10, 4)\n"
                  "local p = mgr:GetFogPos(u)\n"
                  "return p.x .. ' ' .. p.y .. ' ' .. p.z"),
              "10 -5 2");
}

} // namespace
