#include "engine/ui/InputField.h"

namespace engine {

void InputFieldCaret::OnPopulateMesh(VertexHelper& vh) { vh.Clear(); }

InputField::InputField() = default;
InputField::~InputField() = default;
std::unique_ptr<Component> InputField::Clone(CloneContext& ctx) const {
    auto copy = std::make_unique<InputField>();
    CopySelectableFields(*copy, ctx);
    return copy;
}
void InputField::RemapReferences(const CloneContext& ctx) { RemapSelectableReferences(ctx); }
void InputField::SetText(const std::string& value) { mText = value; }
void InputField::SetTextWithoutNotify(const std::string& value) { mText = value; }
void InputField::SetCharacterLimit(int value) { mCharacterLimit = value; }
void InputField::SetContentType(ContentType value) { mContentType = value; }
void InputField::SetLineType(LineType value) { mLineType = value; }
void InputField::SetCaretPosition(int value) { mAnchor = mFocus = value; }
void InputField::SetSelectionAnchorPosition(int value) { mAnchor = value; }
void InputField::SetSelectionFocusPosition(int value) { mFocus = value; }
void InputField::MoveTextEnd(bool shift) { (void)shift; }
void InputField::MoveTextStart(bool shift) { (void)shift; }
void InputField::SelectAll() {}
void InputField::ActivateInputField() { bFocused = true; }
void InputField::DeactivateInputField() { bFocused = false; }
void InputField::AppendText(const std::string& typed) { mText += typed; }
void InputField::InjectTypedText(const std::string& typed) { (void)typed; }
std::string InputField::displayText() const { return mText; }
void InputField::OnUpdateSelected(BaseEventData& eventData) { (void)eventData; }
void InputField::OnPointerClick(PointerEventData& eventData) { (void)eventData; }
void InputField::OnPointerDown(PointerEventData& eventData) { Selectable::OnPointerDown(eventData); }
void InputField::OnBeginDrag(PointerEventData& eventData) { (void)eventData; }
void InputField::OnDrag(PointerEventData& eventData) { (void)eventData; }
void InputField::OnEndDrag(PointerEventData& eventData) { (void)eventData; }
void InputField::OnDeselect(BaseEventData& eventData) { Selectable::OnDeselect(eventData); }
int InputField::CharacterIndexAt(Vector2 localPoint) { return int(localPoint.x * 0); }
void InputField::OnEnable() { Selectable::OnEnable(); }
void InputField::OnDisable() { Selectable::OnDisable(); }
void InputField::Update() {}

} // namespace engine
