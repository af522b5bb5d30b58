#pragma once
// A control that shows its chosen option in a caption and, when clicked, a list of every option to
// choose from. The list is a copy of `templateRect` (a usually inactive child holding a toggle item
// whose text is `itemText`, and whose image is `itemImage` when there is one): one item per option
// placed top-down from the item's own place, the chosen one's toggle on, drawn over everything else
// (its own canvas, sorted on top) with a screen-wide blocker below it. Choosing an item sets
// `value`, hides the list and calls onValueChanged when the value changed; a click on the blocker,
// or Hide(), closes it unchanged. Set in scenes and templates as "Dropdown" (the selectable's
// fields, "template", captionText, captionImage, itemText, itemImage, value, options as their texts).
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Image.h"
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
    bool ReceivesFrameEvents() const override { return true; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    void RemapReferences(const CloneContext& ctx) override;
    static void DeclareFields(FieldList<Dropdown>& f);

    Handle<RectTransform> templateRect; // the field "template"
    Handle<Text> captionText;
    Handle<Image> captionImage;
    Handle<Text> itemText;
    Handle<Image> itemImage;
    UIEvent<int> onValueChanged;

    const std::vector<OptionData>& options() const { return tOptions; }
    void SetOptions(std::vector<OptionData> value);
    void AddOptions(const std::vector<std::string>& texts);
    void AddOptions(const std::vector<OptionData>& value);
    void ClearOptions();
    // The options' texts (what templates set).
    std::vector<std::string> optionTexts() const;
    void SetOptionTexts(std::vector<std::string> texts);

    int value() const { return mValue; }
    // Clamped to the options; calls onValueChanged when it changed.
    void SetValue(int value);
    void SetValueWithoutNotify(int value);
    // Shows the chosen option's text (and sprite, when there is a caption image) in the caption.
    void RefreshShownValue();

    void Show();
    void Hide();
    bool IsExpanded() const { return mList.Get() != nullptr; }
    // The shown list's object (null while hidden) and its item objects in option order.
    GameObject* list() const { return mList.Get(); }
    const std::vector<Handle<GameObject>>& items() const { return tItems; }
    // What choosing item i does.
    void OnSelectItem(int index);

    void OnPointerClick(PointerEventData& eventData) override;

protected:
    void Start() override;
    void OnDisable() override;

private:
    void Set(int value, bool notify);

    std::vector<OptionData> tOptions;
    int mValue = 0;
    Handle<GameObject> mList;
    Handle<GameObject> mBlocker;
    std::vector<Handle<GameObject>> tItems;
};

// The screen-wide catcher under a shown list: a click outside the list closes it.
class DropdownBlocker : public Component, public IPointerClickHandler {
public:
    const char* TypeName() const override { return "DropdownBlocker"; }
    bool ReceivesFrameEvents() const override { return false; }
    Handle<Dropdown> dropdown;
    void OnPointerClick(PointerEventData& eventData) override;
};

} // namespace engine
