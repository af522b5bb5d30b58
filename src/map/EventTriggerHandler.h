#pragma once
// Forwards the pointer-down and the click of an element to two script callbacks, through the
// element's event trigger (added when the object has none). Main thread only.
#include "binding/LuaCallback.h"
#include "engine/core/Component.h"

namespace engine {
class EventTrigger;
}

class EventTriggerHandler : public engine::Component {
public:
    static constexpr const char* kTypeName = "EventTriggerHandler";

    EventTriggerHandler() = default;
    ~EventTriggerHandler() override;
    const char* TypeName() const override { return kTypeName; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;

    // Stores both (the old ones are released); null leaves that event silent.
    void SetLuaTouchFunc(binding::LuaCallbackPtr beganFunc, binding::LuaCallbackPtr clickFunc);

    void OnPointerDown();
    void OnClick();

    engine::Handle<engine::EventTrigger> mEt;
    binding::LuaCallbackPtr mBeganFunc;
    binding::LuaCallbackPtr mClickFunc;

protected:
    void Start() override;
    void OnDestroy() override;
};
