// A view built by real packed scripts in the running client: the start-up script makes a canvas
// with a button and a toggle, and real touches drive them.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "support/PackedClient.h"

namespace {

using testing_support::PackedClient;

const char kMain[] = R"lua(
log = {}
local function place(go, parent, x, y, w, h)
  local rt = go:AddComponent(RectTransform)
  rt:SetParent(parent, false)
  rt.anchorMin = Vector2.New(0, 0); rt.anchorMax = Vector2.New(0, 0); rt.pivot = Vector2.New(0, 0)
  rt.anchoredPosition = Vector2.New(x, y); rt.sizeDelta = Vector2.New(w, h)
  return rt
end
function Main()
  local canvasGo = GameObject.New('Canvas')
  canvasGo:AddComponent(Canvas)
  canvasGo:AddComponent(GraphicRaycaster)
  local ok = GameObject.New('Ok')
  place(ok, canvasGo.transform, 100, 100, 200, 100)
  ok:AddComponent(Image)
  ok:AddComponent(Button).onClick:AddListener(function() log[#log + 1] = 'ok@' .. Time.frameCount end)
  local sound = GameObject.New('Sound')
  place(sound, canvasGo.transform, 400, 100, 100, 100)
  sound:AddComponent(Image)
  toggle = sound:AddComponent(Toggle)
  toggle.onValueChanged:AddListener(function(on) log[#log + 1] = 'sound ' .. tostring(on) end)
end
)lua";

TEST(UiPackedView, TouchesDriveTheControlsOfAScriptBuiltView) {
    PackedClient client{{"Main.lua", kMain}};
    ASSERT_TRUE(client.Boot());
    client.Step(2);
    ASSERT_EQ(client.Eval("GameObject.Find('Canvas/Ok') ~= nil"), "true");
    auto tap = [&](engine::Vector2 p) {
        engine::Input::InjectTouchDown(0, p);
        client.Step();
        engine::Input::InjectTouchUp(0, p);
        client.Step();
    };
    tap({150, 150});
    tap({450, 150}); // the toggle: on by default, so off
    tap({450, 150});
    tap({700, 150}); // nothing there
    EXPECT_EQ(client.Eval("table.concat(log, ', ')"), "ok@4, sound false, sound true");
    EXPECT_EQ(client.Eval("toggle.isOn"), "true");
}

} // namespace
