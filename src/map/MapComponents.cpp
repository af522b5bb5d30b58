#include "map/MapComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/ui/Graphic.h"
#include "map/EventTriggerHandler.h"
#include "map/HandleDrag.h"
#include "map/HandleTouch.h"
#include "map/HandleUITopTouch.h"
#include "map/InputHandler.h"

using Vaskor::Utility::HandleDrag;
using Vaskor::Utility::HandleTouch;
using Vaskor::Utility::HandleUITopTouch;

VASKOR_COMPONENT(HandleTouch, HandleTouch::kTypeName,
                 f.Property("interactable", &engine::Selectable::interactable, &engine::Selectable::SetInteractable);
                 f.Enum("transition", &engine::Selectable::transition,
                        {{"None", engine::Selectable::Transition::None},
                         {"ColorTint", engine::Selectable::Transition::ColorTint}});
                 f.Field("targetGraphic", &engine::Selectable::targetGraphic);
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
