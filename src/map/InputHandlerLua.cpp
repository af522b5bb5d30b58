// Script glue of the pointer forwarder (a global class: InputHandler).
#include <stdexcept>
#include <string>

#include "binding/LuaClass.h"
#include "binding/LuaState.h"
#include "binding/LuaTypes.h"
#include "map/InputHandler.h"

namespace Vaskor {
namespace {

// A pointer event is needed: a nil would otherwise arrive as null.
engine::PointerEventData& Need(engine::PointerEventData* eventData, const char* operation) {
    // A nil given to OnDrag is reported as "invalid arguments to method: InputHandler.OnDrag";
    // throwing here keeps the next line from dereferencing null.
    if (!eventData) throw std::invalid_argument(std::string("invalid arguments to method: InputHandler.") + operation);
    return *eventData;
}

// These wrappers take a pointer so that a nil event can be tested; the handlers themselves take a
// reference.
void OnPointerClick(InputHandler* h, engine::PointerEventData* e) { h->OnPointerClick(Need(e, "OnPointerClick")); }
void OnPointerUp(InputHandler* h, engine::PointerEventData* e) { h->OnPointerUp(Need(e, "OnPointerUp")); }
void OnPointerDown(InputHandler* h, engine::PointerEventData* e) { h->OnPointerDown(Need(e, "OnPointerDown")); }
void OnDrag(InputHandler* h, engine::PointerEventData* e) { h->OnDrag(Need(e, "OnDrag")); }

binding::LuaCallbackPtr GetOnPointerEvent(InputHandler* h) { return h->onPointerEvent; }
void SetOnPointerEvent(InputHandler* h, binding::LuaCallbackPtr f) {
    // Writing back the callback just read must change nothing: releasing it would leave the
    // property holding a released function.
    if (h->onPointerEvent == f) return;
    binding::ReleaseCallback(h->onPointerEvent);
    h->onPointerEvent = std::move(f);
}

} // namespace

void RegisterInputHandler(binding::LuaState& state) {
    // The four event methods are marked because each can reach Dispatch and so run the script
    // callback while the script's own call is still in progress. The property accessors read or
    // swap the holder without calling it.
    binding::LuaClass<::InputHandler>(state, ::InputHandler::kTypeName)
        .Base<engine::Component>()
        .Method<&OnPointerClick>("OnPointerClick", binding::kMayCallLua)
        .Method<&OnPointerUp>("OnPointerUp", binding::kMayCallLua)
        .Method<&OnPointerDown>("OnPointerDown", binding::kMayCallLua)
        .Method<&OnDrag>("OnDrag", binding::kMayCallLua)
        .Property<&GetOnPointerEvent, &SetOnPointerEvent>("onPointerEvent");
}

} // namespace Vaskor
