#include "engine/ui/Dropdown.h"

namespace engine {

Dropdown::Dropdown() = default;
Dropdown::~Dropdown() = default;

std::unique_ptr<Component> Dropdown::Clone(CloneContext& ctx) const {
    auto copy = std::make_unique<Dropdown>();
    CopySelectableFields(*copy, ctx);
    copy->templateRect = templateRect;
    copy->captionText = captionText;
    copy->itemText = itemText;
    copy->tOptions = tOptions;
    copy->mValue = mValue;
    return copy;
}
void Dropdown::RemapReferences(const CloneContext& ctx) {
    RemapSelectableReferences(ctx);
    templateRect = Handle<RectTransform>(ctx.MapAs(templateRect.Get()));
    captionText = Handle<Text>(ctx.MapAs(captionText.Get()));
    itemText = Handle<Text>(ctx.MapAs(itemText.Get()));
}
void Dropdown::SetOptions(std::vector<OptionData> value) { tOptions = std::move(value); }
void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts) tOptions.push_back({t, {}});
}
void Dropdown::AddOptions(const std::vector<OptionData>& value) {
    tOptions.insert(tOptions.end(), value.begin(), value.end());
}
void Dropdown::ClearOptions() { tOptions.clear(); }
void Dropdown::SetValue(int value) { Set(value, true); }
void Dropdown::SetValueWithoutNotify(int value) { Set(value, false); }
void Dropdown::Set(int value, bool notify) {
    if (value == mValue) return;
    mValue = value;
    if (notify) onValueChanged.Invoke(mValue);
}
void Dropdown::RefreshShownValue() {}
void Dropdown::Show() {}
void Dropdown::Hide() {}
void Dropdown::OnSelectItem(int index) { SetValue(index); }
void Dropdown::OnPointerClick(PointerEventData& eventData) { (void)eventData; }
void Dropdown::OnDisable() { Selectable::OnDisable(); }

} // namespace engine
