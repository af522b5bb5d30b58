// Script glue of the component event binding: Vaskor.LuaBehaviour, added to a view's root object with
// go:AddComponent and bound control by control.
#include <optional>
#include <string>

#include "binding/LuaClass.h"
#include "binding/LuaState.h"
#include "binding/LuaTypes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "views/LuaBehaviour.h"

namespace Vaskor {
namespace {

using binding::LuaCallbackPtr;

// bIter left out (or nil) is true.
void SetLayerMask(LuaBehaviour* b, std::string layerName, std::optional<bool> bIter) {
    b->SetLayerMask(layerName, bIter.value_or(true));
}

} // namespace

void RegisterLuaBehaviour(binding::LuaState& state) {
    using binding::kMayCallLua;
    // Every operation may run script code: binding adds components (their notifications), releasing
    // may collect, and the scroll operation calls the stored callback.
    binding::LuaClass<LuaBehaviour>(state, LuaBehaviour::kTypeName)
        .Base<engine::Component>()
        .Method<&LuaBehaviour::AddClick>("AddClick", kMayCallLua)
        .Method<&LuaBehaviour::AddToggleClick>("AddToggleClick", kMayCallLua)
        .Method<&LuaBehaviour::AddSliderOnValueChanged>("AddSliderOnValueChanged", kMayCallLua)
        .Method<&LuaBehaviour::AddInputFieldOnValueChanged>("AddInputFieldOnValueChanged", kMayCallLua)
        .Method<&LuaBehaviour::AddInputFieldOnEndEdit>("AddInputFieldOnEndEdit", kMayCallLua)
        .Method<&LuaBehaviour::AddHandleUIInputEvent>("AddHandleUIInputEvent", kMayCallLua)
        .Method<&LuaBehaviour::AddHandleUITopTouchEvent>("AddHandleUITopTouchEvent", kMayCallLua)
        .Method<&LuaBehaviour::SetIgnoreUITopTouch>("SetIgnoreUITopTouch", kMayCallLua)
        .Method<&LuaBehaviour::SetCameraTagAndTarget>("SetCameraTagAndTarget", kMayCallLua)
        .Method<&LuaBehaviour::AddScrollValueChangedEvent>("AddScrollValueChangedEvent", kMayCallLua)
        .Method<&LuaBehaviour::SetScrollVauleChangedFunc>("SetScrollVauleChangedFunc", kMayCallLua)
        .Method<&LuaBehaviour::OnScrollViewValueChanged>("OnScrollViewValueChanged", kMayCallLua)
        .Method<&SetLayerMask>("SetLayerMask", kMayCallLua)
        .Method<&LuaBehaviour::RemoveClick>("RemoveClick", kMayCallLua)
        .Method<&LuaBehaviour::ClearClick>("ClearClick", kMayCallLua);
}

} // namespace Vaskor
