// Script glue of the pointer-down and click forwarder (a global class: EventTriggerHandler).
#include "binding/LuaClass.h"
#include "binding/LuaState.h"
#include "binding/LuaTypes.h"
#include "map/EventTriggerHandler.h"

namespace Vaskor {

void RegisterEventTriggerHandler(binding::LuaState& state) {
    binding::LuaClass<::EventTriggerHandler>(state, ::EventTriggerHandler::kTypeName)
        .Base<engine::Component>()
        .Method<&::EventTriggerHandler::SetLuaTouchFunc>("SetLuaTouchFunc");
}

} // namespace Vaskor
