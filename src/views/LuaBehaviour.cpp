/*
 * Connects UI controls to script callbacks and decides, at the moment an event fires, whether its
 * callback may still run. Binding a control stores the callback in dicLuaFunc through Bind and
 * adds a listener that captures a weak handle to this component, the key and the callback. When
 * the event fires, the listener resolves the handle and asks IsBound before it calls into the
 * script. Touch and scroll callbacks have no key; they are handed over or stored directly, and
 * listLuaFunc holds those that must wait for ClearClick. OnDestroy ends in ClearClick.
 */
#include "views/LuaBehaviour.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "startup/Main.h"

namespace Vaskor {

using binding::LuaCallbackPtr;
using engine::GameObject;
using engine::Handle;

namespace {

// The pointer is tested before IsNull, so an empty callback pointer counts as not set.
bool IsSet(const LuaCallbackPtr& func) { return func && !func->IsNull(); }

// Calls the host's button-sound function, when the scripts have one.
void PlayButtonSound(const std::string& spriteName, const std::string& buttonName) {
    Main* host = Main::Instance();
    if (!host) return;
    // The host looks the function up again while it has none, so a script loaded later can still
    // supply the sound.
    const LuaCallbackPtr sound = host->GetButtonClickFunc();
    if (IsSet(sound)) sound->Call(spriteName, buttonName);
}

// Visits an object before its children, one whole subtree at a time: a root with children A (child
// A1) and B is set in the order root, A, A1, B.
void SetLayerDepthFirst(engine::Transform* t, int layer) {
    t->gameObject()->SetLayer(layer);
    for (int i = 0; i < t->childCount(); ++i) SetLayerDepthFirst(t->GetChild(i), layer);
}

} // namespace

LuaBehaviour::~LuaBehaviour() = default;

// The copy starts with no callbacks, no touch handles and no scroll callback.
std::unique_ptr<engine::Component> LuaBehaviour::Clone(engine::CloneContext& ctx) const {
    (void)ctx; // bindings are made by the view's script for its own copy
    return std::make_unique<LuaBehaviour>();
}

void LuaBehaviour::RemoveKey(int key) {
    auto it = dicLuaFunc.find(key);
    if (it == dicLuaFunc.end()) return;
    // Out of the map before the release, because a release can run script code that binds or
    // unbinds here and would make the iterator invalid.
    LuaCallbackPtr func = std::move(it->second);
    dicLuaFunc.erase(it);
    // A handler that unbinds its own control is still running: it is let go of with the rest.
    if (func && func->IsRunning())
        KeepUntilClear(std::move(func));
    else
        binding::ReleaseCallback(func);
}

// A null luafunc only unbinds the key. The Add methods return before this on null, so passing null
// to them leaves an earlier binding in place.
void LuaBehaviour::Bind(int key, LuaCallbackPtr luafunc) {
    RemoveKey(key);
    if (luafunc) dicLuaFunc[key] = std::move(luafunc);
}

// Compares callback pointers, not just keys: once key 12 goes from callback f to callback g, f's
// old listener finds g stored and stays silent.
bool LuaBehaviour::IsBound(int key, const LuaCallbackPtr& luafunc) const {
    auto it = dicLuaFunc.find(key);
    return it != dicLuaFunc.end() && it->second == luafunc && IsSet(luafunc);
}

void LuaBehaviour::KeepUntilClear(LuaCallbackPtr luafunc) {
    if (luafunc) listLuaFunc.push_back(std::move(luafunc));
}

std::pair<std::string, std::string> LuaBehaviour::ButtonSoundNames(const engine::Button& button) {
    std::string spriteName;
    engine::Image* image = button.image();
    // An image without a sprite also falls through to the target graphic: with a graphic named
    // "Frame" on a button named "Ok" the result is {"Frame", "Ok"}.
    if (image && image->sprite)
        spriteName = image->sprite->GetName();
    else if (engine::Graphic* target = button.targetGraphic.Get())
        spriteName = target->GetName();
    return {spriteName, button.GetName()};
}

void LuaBehaviour::AddClick(GameObject* go, LuaCallbackPtr luafunc) {
    engine::Button* button = go ? go->GetComponent<engine::Button>() : nullptr;
    if (!button || !luafunc) return;
    const int key = go->GetInstanceID();
    Bind(key, luafunc);
    // Drops the listeners added from elsewhere too, so a button bound here answers to this one
    // alone.
    button->onClick.RemoveAllListeners();
    Handle<LuaBehaviour> self(this);
    Handle<engine::Button> control(button);
    Handle<GameObject> object(go);
    button->onClick.AddListener([self, control, object, key, luafunc] {
        LuaBehaviour* owner = self.Get();
        engine::Button* b = control.Get();
        if (!owner || !b || !owner->IsBound(key, luafunc)) return;
        // Taken before the handler runs: it may change the button or destroy it.
        const auto [spriteName, buttonName] = ButtonSoundNames(*b);
        luafunc->Call(object.Get());
        // Works after the handler has destroyed the button, since it needs only the two copied
        // names.
        PlayButtonSound(spriteName, buttonName);
    });
}

void LuaBehaviour::AddToggleClick(GameObject* go, LuaCallbackPtr luafunc) {
    engine::Toggle* toggle = go ? go->GetComponent<engine::Toggle>() : nullptr;
    if (!toggle || !luafunc) return;
    // The same kind of key as in AddClick: on an object with both a button and a toggle, the later
    // binding silences the earlier one.
    const int key = go->GetInstanceID();
    Bind(key, luafunc);
    toggle->onValueChanged.RemoveAllListeners();
    Handle<LuaBehaviour> self(this);
    Handle<GameObject> object(go);
    toggle->onValueChanged.AddListener([self, object, key, luafunc](bool isOn) {
        LuaBehaviour* owner = self.Get();
        if (!owner || !owner->IsBound(key, luafunc)) return;
        // A second finger on the screen (a pinch over the toggle) changes it without telling the view.
        if (engine::Input::touchCount() > 1) return;
        luafunc->Call(object.Get(), isOn);
    });
}

void LuaBehaviour::AddSliderOnValueChanged(engine::Slider* slider, LuaCallbackPtr luafunc) {
    if (!slider || !luafunc) return;
    // The slider's own id, not its object's, which is what RemoveClick looks up; RemoveKey with
    // this id unbinds it. Earlier listeners are not removed from the slider, so the IsBound test
    // is what keeps a replaced callback quiet.
    const int key = slider->GetInstanceID();
    Bind(key, luafunc);
    Handle<LuaBehaviour> self(this);
    slider->onValueChanged.AddListener([self, key, luafunc](float value) {
        LuaBehaviour* owner = self.Get();
        if (owner && owner->IsBound(key, luafunc)) luafunc->Call(value);
    });
}

void LuaBehaviour::AddInputFieldOnValueChanged(engine::InputField* inputField, LuaCallbackPtr luafunc) {
    if (!inputField || !luafunc) return;
    const int key = inputField->GetInstanceID();
    Bind(key, luafunc);
    inputField->MoveTextEnd(true);
    Handle<LuaBehaviour> self(this);
    inputField->onValueChanged.AddListener([self, key, luafunc](const std::string& text) {
        LuaBehaviour* owner = self.Get();
        if (owner && owner->IsBound(key, luafunc)) luafunc->Call(text);
    });
}

void LuaBehaviour::AddInputFieldOnEndEdit(engine::InputField* inputField, LuaCallbackPtr luafunc) {
    if (!inputField || !luafunc) return;
    // The key that AddInputFieldOnValueChanged uses. For a field with id 57, binding f to changes
    // and then g to the end of editing leaves only g under 57; f's listener still fires but fails
    // IsBound.
    const int key = inputField->GetInstanceID();
    Bind(key, luafunc);
    Handle<LuaBehaviour> self(this);
    inputField->onEndEdit.AddListener([self, key, luafunc](const std::string& text) {
        LuaBehaviour* owner = self.Get();
        if (owner && owner->IsBound(key, luafunc)) luafunc->Call(text);
    });
}

void LuaBehaviour::AddHandleUIInputEvent(GameObject* go, LuaCallbackPtr beganFunc, LuaCallbackPtr movedFunc,
                                         LuaCallbackPtr endedFunc, LuaCallbackPtr clickFunc) {
    if (!go) return;
    auto* touch = go->GetComponent<Utility::HandleTouch>();
    if (!touch) {
        // Pointer events reach only what a ray hits: an element with nothing drawn gets an invisible image.
        const bool hasGraphic = go->GetComponent<engine::Graphic>() != nullptr;
        touch = go->AddComponent<Utility::HandleTouch>();
        if (!hasGraphic) {
            if (auto* image = go->AddComponent<engine::Image>()) image->color = engine::Color{0, 0, 0, 0};
        }
    }
    if (!touch) return;
    // Remembers the latest touch component only, so SetCameraTagAndTarget acts on the object bound
    // last.
    touchHandle = touch;
    // The list takes its copies before the moves below empty these parameters.
    KeepUntilClear(beganFunc);
    KeepUntilClear(movedFunc);
    KeepUntilClear(endedFunc);
    touch->AddTouchScreenBegan(std::move(beganFunc));
    touch->AddTouchScreenMoved(std::move(movedFunc));
    touch->AddTouchScreenEnded(std::move(endedFunc));
    touch->AddClickFunc(std::move(clickFunc));
}

void LuaBehaviour::AddHandleUITopTouchEvent(GameObject* go, LuaCallbackPtr beganFunc, LuaCallbackPtr endedFunc,
                                            LuaCallbackPtr holdFunc) {
    if (!go) return;
    auto* top = go->GetComponent<Utility::HandleUITopTouch>();
    if (!top) top = go->AddComponent<Utility::HandleUITopTouch>();
    if (!top) return;
    mUITopTouchHandle = top;
    KeepUntilClear(beganFunc);
    KeepUntilClear(endedFunc);
    KeepUntilClear(holdFunc);
    top->AddTouchBeganFunc(std::move(beganFunc));
    top->AddTouchEndedFunc(std::move(endedFunc));
    top->AddTouchHoldFunc(std::move(holdFunc));
}

// Does nothing until AddHandleUITopTouchEvent has run, or once that component is gone.
void LuaBehaviour::SetIgnoreUITopTouch(bool bIgnore) {
    if (auto* top = mUITopTouchHandle.Get()) top->SetIgnoreTouch(bIgnore);
}

void LuaBehaviour::SetCameraTagAndTarget(std::string sCamTag, engine::Transform* trans) {
    if (auto* touch = touchHandle.Get()) touch->SetCameraTagAndTarget(std::move(sCamTag), trans);
}

void LuaBehaviour::AddScrollValueChangedEvent(engine::ScrollRect* rect, LuaCallbackPtr scFunc) {
    if (rect) {
        Handle<LuaBehaviour> self(this);
        rect->onValueChanged.AddListener([self](engine::Vector2 vpPos) {
            if (LuaBehaviour* owner = self.Get()) owner->OnScrollViewValueChanged(vpPos);
        });
    }
    // Runs for a null rect as well. The component has one scroll callback, so binding a second
    // rect replaces the callback for the first, whose listener goes through the same
    // OnScrollViewValueChanged.
    SetScrollVauleChangedFunc(std::move(scFunc));
}

// A null scFunc turns scroll reports off. The callback it replaces stays in listLuaFunc until
// ClearClick.
void LuaBehaviour::SetScrollVauleChangedFunc(LuaCallbackPtr scFunc) {
    scVCF = scFunc;
    KeepUntilClear(std::move(scFunc));
}

void LuaBehaviour::OnScrollViewValueChanged(engine::Vector2 vpPos) {
    if (!IsSet(scVCF)) return;
    const LuaCallbackPtr keep = scVCF; // the script may replace it while it runs
    keep->Call(vpPos);
}

void LuaBehaviour::SetLayerMask(const std::string& layerName, bool bIter) {
    const int layer = engine::LayerMask::NameToLayer(layerName);
    // Tested before any object is touched, so an unknown name cannot leave a hierarchy half
    // changed.
    if (layer < 0) {
        engine::Log::Error(std::string(kTypeName) + ".SetLayerMask: no layer is named '" + layerName + "'");
        return;
    }
    if (bIter)
        SetLayerDepthFirst(transform(), layer);
    else
        gameObject()->SetLayer(layer);
}

void LuaBehaviour::RemoveClick(GameObject* go) {
    if (go) RemoveKey(go->GetInstanceID());
}

// The map is emptied before the list, so a callback that script code moves into the list during
// the first loop is still released by this pass. One bound under a key meanwhile goes into the
// emptied map and stays bound.
void LuaBehaviour::ClearClick() {
    // Moved out first: a release can run script code (a collection) that binds again.
    auto stored = std::move(dicLuaFunc);
    // A moved-from container has no guaranteed content; clearing makes it surely empty.
    dicLuaFunc.clear();
    for (auto& [key, func] : stored) binding::ReleaseCallback(func);
    auto kept = std::move(listLuaFunc);
    listLuaFunc.clear();
    for (auto& func : kept) binding::ReleaseCallback(func);
    binding::ReleaseCallback(scVCF);
}

void LuaBehaviour::OnDestroy() { ClearClick(); }

} // namespace Vaskor

// Stands outside the namespace, hence the qualified names. A linker takes an object file from a
// static library only when something refers to a symbol in it, which is what
// RegisterViewComponents provides.
VASKOR_COMPONENT(Vaskor::LuaBehaviour, Vaskor::LuaBehaviour::kTypeName, )

namespace Vaskor {

// Naming this from start-up keeps the declaration above in a program linked from the library.
void RegisterViewComponents() {}

} // namespace Vaskor
