#pragma once
// The component through which a script view binds its UI controls to script callbacks: button clicks,
// toggle, slider and input-field changes, scroll-view movement and touch gestures. A view puts one on
// its root object and binds each control through it; it owns what it is given and releases it all
// when it is destroyed, so a closed view leaves no script function held by the client.
//
// Each control has at most one callback, stored under a key: the instance id of the control's object
// (buttons, toggles) or of the control itself (sliders, input fields; the two input-field bindings
// share it). Binding a key again, or RemoveClick, unbinds the earlier callback; a listener left on a
// control calls only while its own callback is still the one bound under its key.
// Main thread only.
#include <string>
#include <unordered_map>
#include <vector>

#include "binding/LuaCallback.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "map/HandleTouch.h"
#include "map/HandleUITopTouch.h"

namespace engine {
class Button;
class InputField;
class ScrollRect;
class Slider;
class Transform;
} // namespace engine

namespace Vaskor {

class LuaBehaviour : public engine::Component {
public:
    static constexpr const char* kTypeName = "Vaskor.LuaBehaviour";

    LuaBehaviour() = default;
    ~LuaBehaviour() override;
    const char* TypeName() const override { return kTypeName; }
    bool ReceivesFrameEvents() const override { return false; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;

    void AddClick(engine::GameObject* go, binding::LuaCallbackPtr luafunc);
    void AddToggleClick(engine::GameObject* go, binding::LuaCallbackPtr luafunc);
    void AddSliderOnValueChanged(engine::Slider* slider, binding::LuaCallbackPtr luafunc);
    void AddInputFieldOnValueChanged(engine::InputField* inputField, binding::LuaCallbackPtr luafunc);
    void AddInputFieldOnEndEdit(engine::InputField* inputField, binding::LuaCallbackPtr luafunc);
    void AddHandleUIInputEvent(engine::GameObject* go, binding::LuaCallbackPtr beganFunc,
                               binding::LuaCallbackPtr movedFunc, binding::LuaCallbackPtr endedFunc,
                               binding::LuaCallbackPtr clickFunc);
    void AddHandleUITopTouchEvent(engine::GameObject* go, binding::LuaCallbackPtr beganFunc,
                                  binding::LuaCallbackPtr endedFunc, binding::LuaCallbackPtr holdFunc);
    void SetIgnoreUITopTouch(bool bIgnore);
    void SetCameraTagAndTarget(std::string sCamTag, engine::Transform* trans);
    void AddScrollValueChangedEvent(engine::ScrollRect* rect, binding::LuaCallbackPtr scFunc);
    void SetScrollVauleChangedFunc(binding::LuaCallbackPtr scFunc);
    void OnScrollViewValueChanged(engine::Vector2 vpPos);
    // The layer named layerName for this object and, with bIter, every object below it. An unknown
    // name is logged and changes nothing.
    void SetLayerMask(const std::string& layerName, bool bIter = true);
    void RemoveClick(engine::GameObject* go);
    // Releases every callback it holds.
    void ClearClick();

    // The key rules, for every binding that stores under a key.
    // Unbinds what is stored under key: released now, or at ClearClick when it is running.
    void RemoveKey(int key);
    // Unbinds the key's earlier callback and stores luafunc under it.
    void Bind(int key, binding::LuaCallbackPtr luafunc);
    // Whether luafunc is what is bound under key now (and not released).
    bool IsBound(int key, const binding::LuaCallbackPtr& luafunc) const;

    // The names the button-sound function receives for a click on `button`: the sprite of its image,
    // else its target graphic's name, else ""; and its object's name.
    static std::pair<std::string, std::string> ButtonSoundNames(const engine::Button& button);

    std::unordered_map<int, binding::LuaCallbackPtr> dicLuaFunc;
    std::vector<binding::LuaCallbackPtr> listLuaFunc;
    engine::Handle<Utility::HandleTouch> touchHandle;
    binding::LuaCallbackPtr scVCF;
    engine::Handle<Utility::HandleUITopTouch> mUITopTouchHandle;

protected:
    void OnDestroy() override;

private:
    void KeepUntilClear(binding::LuaCallbackPtr luafunc);
};

// Keeps the by-name registration of the view components ("Vaskor.LuaBehaviour": scripts add it with
// AddComponent) in programs linked from the static library.
void RegisterViewComponents();

} // namespace Vaskor
