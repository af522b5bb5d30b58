#pragma once
// A touch area: a touch that goes down on this UI element is followed frame by frame until it lifts,
// and the scripts hear of it as a begin, moves (or the distance of a pinch) and either a click or the
// end of a drag. The end point may be turned into a point of the 3D scene: a ray from the camera of
// the object tagged sCamTag, through the finger, hit point given in mTargetTrans's local space.
//
// It is a selectable (so the event system hands it pointer-downs) whose own pointer-down reaction
// replaces the selectable's: pressing it changes no visual state. Main thread only.
#include <string>

#include "binding/LuaCallback.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/ui/Selectable.h"

namespace Vaskor::Utility {

class HandleTouch : public engine::Selectable {
public:
    static constexpr const char* kTypeName = "Vaskor.Utility.HandleTouch";
    // Farther than this from where it went down, in either axis (screen pixels), a touch is a drag.
    static constexpr float kClickSlop = 2.0f;

    HandleTouch() = default;
    ~HandleTouch() override;
    const char* TypeName() const override { return kTypeName; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;
    void RemapReferences(const engine::CloneContext& ctx) override;

    // Each replaces the stored callback (the old one is released).
    void AddTouchScreenBegan(binding::LuaCallbackPtr luafunc);
    void AddTouchScreenMoved(binding::LuaCallbackPtr luafunc);
    void AddTouchScreenEnded(binding::LuaCallbackPtr luafunc);
    void AddClickFunc(binding::LuaCallbackPtr luafunc);
    void SetIgnoreTouchEvent(bool ignore) { bIgnore = ignore; }
    void SetCameraTagAndTarget(std::string camTag, engine::Transform* trans);

    void OnPointerDown(engine::PointerEventData& eventData) override;

    // A touch that began here is being followed.
    bool OnTouch() const { return bOnTouch; }

    bool bOnTouch = false;
    engine::Vector3 beginPos;
    engine::Vector3 movedPos;
    engine::Vector3 endedPos;
    binding::LuaCallbackPtr touchBeganFunc;
    binding::LuaCallbackPtr touchMovedFunc;
    binding::LuaCallbackPtr touchEndedFunc;
    binding::LuaCallbackPtr clickFunc;
    bool bIgnore = false;
    bool bDoMoved = false;
    std::string sCamTag;
    engine::Handle<engine::Transform> mTargetTrans;
    bool bRayHit = false;

    // The end point as the end callbacks receive it: the screen point itself without a camera tag,
    // else the ray's hit in mTargetTrans's local space, or zero when nothing is hit. Sets bRayHit.
    engine::Vector3 ConvertEndPoint(engine::Vector3 screenPos);

protected:
    void Update() override;
    void OnDestroy() override;

private:
    // Calls `func` (when set) with the converted end point and the hit flag.
    void ReportEnd(const binding::LuaCallbackPtr& func);
    void EndWithoutPosition();
};

} // namespace Vaskor::Utility
