#pragma once
// A control that shows its chosen option in a caption text and, when clicked, a list of every option
// to choose from. The list is a copy of `templateRect` (a usually inactive child holding a toggle item
// whose text is `itemText`): one item per option placed top-down from the item's own place, the chosen
// one's toggle on. Choosing an item sets `value`, hides the list and calls onValueChanged; a click
// on the control while the list is shown, or Hide(), closes it unchanged. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Dropdown : public Selectable, public IPointerClickHandler {
public:
    struct OptionData {
        std::string text;
        Handle<Sprite> image;
    };

    Dropdown();
    ~Dropdown() override;
    const char* TypeName() const override { return "Dropdown"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    void RemapReferences(const CloneContext& ctx) override;

    Handle<RectTransform> templateRect; // the field "template"
    Handle<Text> captionText;
    Handle<Text> itemText;
    UIEvent<int> onValueChanged;

    std::vector<OptionData>& options() { return tOptions; }
    const std::vector<OptionData>& options() const { return tOptions; }
    void SetOptions(std::vector<OptionData> value);
    void AddOptions(const std::vector<std::string>& texts);
    void AddOptions(const std::vector<OptionData>& value);
    void ClearOptions();

    int value() const { return mValue; }
    // Clamped to the options; calls onValueChanged when it changed.
    void SetValue(int value);
    void SetValueWithoutNotify(int value);
    // Shows the chosen option's text (and sprite, when the caption has an image) in the caption.
    void RefreshShownValue();

    void Show();
    void Hide();
    bool IsExpanded() const { return mList.Get() != nullptr; }
    // The shown list's object (null while hidden) and its item objects in option order.
    GameObject* list() const { return mList.Get(); }
    const std::vector<Handle<GameObject>>& items() const { return tItems; }
    // What a click on item i does.
    void OnSelectItem(int index);

    void OnPointerClick(PointerEventData& eventData) override;

protected:
    void OnDisable() override;

private:
    void Set(int value, bool notify);

    std::vector<OptionData> tOptions;
    int mValue = 0;
    Handle<GameObject> mList;
    std::vector<Handle<GameObject>> tItems;
};

} // namespace engine
