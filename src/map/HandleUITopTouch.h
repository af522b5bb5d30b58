#pragma once
// Watches the first finger anywhere on the screen, whatever it touches: its press, a long press
// (reported on every frame once it has been held longer than holdTime) and its release, each with
// the finger's screen position. Main thread only.
#include "binding/LuaCallback.h"
#include "engine/core/Component.h"

namespace Vaskor::Utility {

class HandleUITopTouch : public engine::Component {
public:
    static constexpr const char* kTypeName = "Vaskor.Utility.HandleUITopTouch";

    HandleUITopTouch() = default;
    ~HandleUITopTouch() override;
    const char* TypeName() const override { return kTypeName; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;

    // Each replaces the stored callback (the old one is released).
    void AddTouchBeganFunc(binding::LuaCallbackPtr luafunc);
    void AddTouchHoldFunc(binding::LuaCallbackPtr luafunc);
    void AddTouchEndedFunc(binding::LuaCallbackPtr luafunc);
    void SetIgnoreTouch(bool ignore) { bIgnore = ignore; }

    // Seconds a finger must be held before the long press is reported; 0 or less: never.
    float holdTime = 2;
    float holdLast = 0;
    bool bOnTouch = false;
    bool bIgnore = false;
    binding::LuaCallbackPtr touchBeganFunc;
    binding::LuaCallbackPtr touchHoldFunc;
    binding::LuaCallbackPtr touchEndedFunc;

protected:
    void Update() override;
    void OnDestroy() override;
};

} // namespace Vaskor::Utility
