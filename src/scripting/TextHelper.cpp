#include "scripting/TextHelper.h"

#include <stdexcept>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"

namespace Vaskor {

std::unique_ptr<engine::Component> TextHelper::Clone(engine::CloneContext& ctx) const {
    (void)ctx;
    return std::make_unique<TextHelper>();
}

engine::Text* TextHelper::GetText() const { return GetComponent<engine::Text>(); }

engine::Text& TextHelper::Target() const {
    engine::Text* text = GetText();
    if (!text) throw std::runtime_error("Vaskor.TextHelper: no text control on " + GetName());
    return *text;
}

const std::string& TextHelper::text() const { return Target().text(); }
void TextHelper::SetText(const std::string& value) { Target().SetText(value); }
float TextHelper::preferredWidth() const { return Target().preferredWidth(); }
float TextHelper::preferredHeight() const { return Target().preferredHeight(); }
int TextHelper::fontSize() const { return Target().fontSize(); }
void TextHelper::SetFontSize(int value) { Target().SetFontSize(value); }
engine::Color TextHelper::color() const { return Target().color; }
void TextHelper::SetColor(engine::Color value) { Target().color = value; }
bool TextHelper::raycastTarget() const { return Target().raycastTarget; }
void TextHelper::SetRaycastTarget(bool value) { Target().raycastTarget = value; }
bool TextHelper::supportRichText() const { return Target().supportRichText(); }
void TextHelper::SetSupportRichText(bool value) { Target().SetSupportRichText(value); }
float TextHelper::lineSpacing() const { return Target().lineSpacing(); }
void TextHelper::SetLineSpacing(float value) { Target().SetLineSpacing(value); }
engine::RectTransform* TextHelper::rectTransform() const { return Target().rectTransform(); }

void TextHelper::KeepDeclared() {}

VASKOR_COMPONENT(TextHelper, "Vaskor.TextHelper", )

} // namespace Vaskor
