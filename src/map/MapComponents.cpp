#include "map/MapComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/ui/SelectableFields.h"
#include "map/EventTriggerHandler.h"
#include "map/HandleDrag.h"
#include "map/HandleTouch.h"
#include "map/HandleUITopTouch.h"
#include "map/InputHandler.h"

using Vaskor::Utility::HandleDrag;
using Vaskor::Utility::HandleTouch;
using Vaskor::Utility::HandleUITopTouch;

// A touch area is set in scenes like any control (interactable, colours, target graphic) plus its own
// switches; callbacks come from scripts.
VASKOR_COMPONENT(HandleTouch, HandleTouch::kTypeName, engine::Selectable::DeclareSelectableFields(f);
                 f.Field("bIgnore", &HandleTouch::bIgnore); f.Field("sCamTag", &HandleTouch::sCamTag);
                 f.Field("mTargetTrans", &HandleTouch::mTargetTrans);)
VASKOR_COMPONENT(HandleUITopTouch, HandleUITopTouch::kTypeName, f.Field("holdTime", &HandleUITopTouch::holdTime);
                 f.Field("bIgnore", &HandleUITopTouch::bIgnore);)
VASKOR_COMPONENT(HandleDrag, HandleDrag::kTypeName, )
VASKOR_COMPONENT(InputHandler, InputHandler::kTypeName, )
VASKOR_COMPONENT(EventTriggerHandler, EventTriggerHandler::kTypeName, )

namespace Vaskor {

// The declarations above run when this file's static objects are made; naming this function from
// start-up is what keeps the file in a program linked from the static library.
void RegisterMapComponents() {}

} // namespace Vaskor
