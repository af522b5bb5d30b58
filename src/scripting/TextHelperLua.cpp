#include "binding/LuaClass.h"
#include "engine/core/RectTransform.h"
#include "scripting/TextHelper.h"

namespace Vaskor {

// A text's setters mark it for a rebuild; a text control that rewrites its string on the way (rich
// text) may ask the scripts for images, so they are not called from the fast path.
void RegisterTextHelper(binding::LuaState& state) {
    using binding::kMayCallLua;
    binding::LuaClass<TextHelper>(state, "Vaskor.TextHelper")
        .Base<engine::Component>()
        .Property<&TextHelper::text, &TextHelper::SetText>("text", kMayCallLua)
        .ReadOnly<&TextHelper::preferredWidth>("preferredWidth", kMayCallLua)
        .ReadOnly<&TextHelper::preferredHeight>("preferredHeight", kMayCallLua)
        .Property<&TextHelper::fontSize, &TextHelper::SetFontSize>("fontSize", kMayCallLua)
        .Property<&TextHelper::color, &TextHelper::SetColor>("color")
        .Property<&TextHelper::raycastTarget, &TextHelper::SetRaycastTarget>("raycastTarget")
        .Property<&TextHelper::supportRichText, &TextHelper::SetSupportRichText>("supportRichText", kMayCallLua)
        .Property<&TextHelper::lineSpacing, &TextHelper::SetLineSpacing>("lineSpacing", kMayCallLua)
        .ReadOnly<&TextHelper::rectTransform>("rectTransform");
}

} // namespace Vaskor
