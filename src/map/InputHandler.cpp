/*
 * Sends four pointer events down one path: each handler passes its type number to Dispatch, which
 * projects the pointer onto the root canvas and calls the script. An event whose point cannot be
 * placed is dropped, whatever its type, so a script may get a press without its release.
 */
#include "map/InputHandler.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransformUtility.h"

InputHandler::~InputHandler() = default;

std::unique_ptr<engine::Component> InputHandler::Clone(engine::CloneContext& ctx) const {
    (void)ctx; // the callback belongs to the script that set it
    return std::make_unique<InputHandler>();
}

void InputHandler::OnPointerDown(engine::PointerEventData& eventData) { Dispatch(kPointerDown, eventData); }
void InputHandler::OnDrag(engine::PointerEventData& eventData) { Dispatch(kDrag, eventData); }
void InputHandler::OnPointerUp(engine::PointerEventData& eventData) { Dispatch(kPointerUp, eventData); }
void InputHandler::OnPointerClick(engine::PointerEventData& eventData) { Dispatch(kPointerClick, eventData); }

bool InputHandler::PointerWorldPoint(engine::Vector2 screenPosition, engine::Vector3& worldPoint) const {
    engine::Canvas* canvas = GetComponentInParent<engine::Canvas>();
    // The root canvas is used rather than the nearest one, so elements in canvases nested under
    // one root report points on the same plane.
    engine::Canvas* root = canvas ? canvas->rootCanvas() : nullptr;
    if (!root) return false;
    auto* rect = dynamic_cast<engine::RectTransform*>(root->transform());
    if (!rect) return false;
    // An overlay canvas has no camera: its plane is the screen itself.
    return engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(rect, screenPosition, root->eventCamera(),
                                                                            worldPoint);
}

void InputHandler::Dispatch(int type, const engine::PointerEventData& eventData) {
    // Tested first so that no canvas is looked up while nobody listens.
    if (!onPointerEvent || onPointerEvent->IsNull()) return;
    engine::Vector3 worldPoint;
    if (!PointerWorldPoint(eventData.position, worldPoint)) return;
    const binding::LuaCallbackPtr keep = onPointerEvent; // the script may replace it while it runs
    keep->Call(type, worldPoint, eventData.delta);
}

void InputHandler::OnDestroy() { binding::ReleaseCallback(onPointerEvent); }
