/*
 * Keeps a list of options and a chosen index, shows the choice in a caption, and builds a pop-up
 * list on demand. Show copies the template, clones its toggle item once per option and puts a
 * transparent blocker under the list. A click on an item goes through OnSelectItem, which sets the
 * value and then hides the list, while a click on the blocker only hides it. The handles to the
 * list and blocker are the open state: Hide clears them, and Show does nothing while the list's
 * handle still resolves.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/core/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/SelectableFields.h"
#include "engine/ui/Toggle.h"

namespace engine {
namespace {

// Lists sort above the rest of the UI; their blockers just below them.
constexpr int kListSortingOrder = 30000;

// The names from `root` down to `target` ("" for root itself); false when target is not below it.
bool PathBelow(const Transform* root, const Transform* target, std::string& path) {
    // Names are collected from the target upwards and joined in reverse: Label, Item, Content
    // becomes "Content/Item/Label". Since the path is made of names alone, it can be followed in a
    // copy of the same hierarchy.
    std::vector<std::string> names;
    for (const Transform* t = target; t; t = t->parent()) {
        if (t == root) {
            path.clear();
            for (size_t i = names.size(); i-- > 0;) path += (path.empty() ? "" : "/") + names[i];
            return true;
        }
        names.push_back(t->GetName());
    }
    return false;
}

Transform* Follow(Transform* root, const std::string& path) { return path.empty() ? root : root->Find(path); }

RectTransform* RectOf(GameObject* go) { return go ? dynamic_cast<RectTransform*>(go->transform()) : nullptr; }

void DrawOnTop(GameObject* go, int order) {
    // Reuses a canvas the template already has, since an object may hold only one.
    Canvas* canvas = go->GetComponent<Canvas>();
    if (!canvas) canvas = go->AddComponent<Canvas>();
    canvas->overrideSorting = true;
    canvas->sortingOrder = order;
    if (!go->GetComponent<GraphicRaycaster>()) go->AddComponent<GraphicRaycaster>();
}

} // namespace

Dropdown::Dropdown() = default;
Dropdown::~Dropdown() = default;

std::unique_ptr<Component> Dropdown::Clone(CloneContext& ctx) const {
    auto copy = std::make_unique<Dropdown>();
    CopySelectableFields(*copy, ctx);
    // These handles still point at the original's objects until RemapReferences maps them. The
    // listeners of onValueChanged and any open list are not carried over.
    copy->templateRect = templateRect;
    copy->captionText = captionText;
    copy->captionImage = captionImage;
    copy->itemText = itemText;
    copy->itemImage = itemImage;
    copy->tOptions = tOptions;
    copy->mValue = mValue;
    return copy;
}

void Dropdown::RemapReferences(const CloneContext& ctx) {
    RemapSelectableReferences(ctx);
    templateRect = Handle<RectTransform>(ctx.MapAs(templateRect.Get()));
    captionText = Handle<Text>(ctx.MapAs(captionText.Get()));
    captionImage = Handle<Image>(ctx.MapAs(captionImage.Get()));
    itemText = Handle<Text>(ctx.MapAs(itemText.Get()));
    itemImage = Handle<Image>(ctx.MapAs(itemImage.Get()));
}

void Dropdown::SetOptions(std::vector<OptionData> value) {
    // The chosen index is kept as it is. If the new list is too short for it, the caption goes
    // blank until a value is set.
    tOptions = std::move(value);
    RefreshShownValue();
}
void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts) tOptions.push_back({t, {}});
    RefreshShownValue();
}
void Dropdown::AddOptions(const std::vector<OptionData>& value) {
    tOptions.insert(tOptions.end(), value.begin(), value.end());
    RefreshShownValue();
}
void Dropdown::ClearOptions() {
    tOptions.clear();
    // The value returns to 0 without a call to onValueChanged.
    mValue = 0;
    RefreshShownValue();
}
std::vector<std::string> Dropdown::optionTexts() const {
    std::vector<std::string> out;
    for (const auto& o : tOptions) out.push_back(o.text);
    return out;
}
void Dropdown::SetOptionTexts(std::vector<std::string> texts) {
    // Clears the vector directly instead of calling ClearOptions, which would also reset the
    // chosen index. Images of the old options are dropped.
    tOptions.clear();
    AddOptions(texts);
}

void Dropdown::SetValue(int value) { Set(value, true); }
void Dropdown::SetValueWithoutNotify(int value) { Set(value, false); }

void Dropdown::Set(int value, bool notify) {
    // With three options, 7 becomes 2 and -1 becomes 0; with none, any value becomes 0. The
    // comparison below uses the clamped value, so asking for 7 while 2 is chosen notifies nobody.
    value = tOptions.empty() ? 0 : std::clamp(value, 0, int(tOptions.size()) - 1);
    if (value == mValue) return;
    mValue = value;
    // The caption and mValue are both updated before listeners run, so a listener reads the new
    // state.
    RefreshShownValue();
    if (notify) onValueChanged.Invoke(mValue);
}

void Dropdown::RefreshShownValue() {
    const OptionData* shown = mValue >= 0 && mValue < int(tOptions.size()) ? &tOptions[size_t(mValue)] : nullptr;
    if (Text* caption = captionText.Get()) caption->SetText(shown ? shown->text : std::string());
    if (Image* image = captionImage.Get()) {
        image->sprite = shown ? shown->image : Handle<Sprite>();
        // With no sprite the image is disabled, so that it does not draw as an empty box.
        image->SetEnabled(image->sprite.Get() != nullptr);
        image->SetVerticesDirty();
    }
}

void Dropdown::Show() {
    if (IsExpanded() || !isActiveAndEnabled() || !IsInteractable()) return;
    RectTransform* templ = templateRect.Get();
    if (!templ) return;
    Toggle* templateToggle = templ->gameObject()->GetComponentInChildren<Toggle>(true);
    if (!templateToggle) return;
    // itemText and itemImage point into the template, not into the copies made from it. Their
    // paths are taken here, relative to the toggle, and followed again inside each copied item.
    std::string itemPath, textPath, imagePath;
    PathBelow(templ, templateToggle->transform(), itemPath);
    const bool hasText = itemText.Get() && PathBelow(templateToggle->transform(), itemText->transform(), textPath);
    const bool hasImage = itemImage.Get() && PathBelow(templateToggle->transform(), itemImage->transform(), imagePath);

    // The list: a copy of the template beside it, drawn over everything.
    GameObject* list = engine::Instantiate(templ->gameObject(), templ->parent(), false);
    list->SetName("Dropdown List");
    list->SetActive(true);
    DrawOnTop(list, kListSortingOrder);
    // From here on IsExpanded is true, so a second Show returns early.
    mList = Handle<GameObject>(list);

    Transform* item = Follow(list->transform(), itemPath);
    RectTransform* itemRect = RectOf(item->gameObject());
    Transform* content = item->parent() ? item->parent() : list->transform();
    const float itemHeight = itemRect ? itemRect->rect().height : 0;
    // Read from the copied item before any clones are placed; every clone is offset from this
    // spot.
    const Vector2 firstPlace = itemRect ? itemRect->anchoredPosition() : Vector2{};
    tItems.clear();
    for (size_t i = 0; i < tOptions.size(); ++i) {
        GameObject* go = engine::Instantiate(item->gameObject(), content, false);
        go->SetName("Item " + std::to_string(i) + ": " + tOptions[i].text);
        go->SetActive(true);
        // Y falls as the list goes down: with a first place of -10 and a height of 20, item 2
        // lands at -50.
        if (RectTransform* r = RectOf(go)) r->SetAnchoredPosition({firstPlace.x, firstPlace.y - itemHeight * float(i)});
        if (hasText)
            if (Transform* t = Follow(go->transform(), textPath))
                if (Text* label = t->gameObject()->GetComponent<Text>()) label->SetText(tOptions[i].text);
        if (hasImage)
            if (Transform* t = Follow(go->transform(), imagePath))
                if (Image* image = t->gameObject()->GetComponent<Image>()) {
                    image->sprite = tOptions[i].image;
                    image->SetEnabled(image->sprite.Get() != nullptr);
                }
        if (Toggle* toggle = go->GetComponent<Toggle>()) {
            // Set without notifying and before the listener is added, so building the list never
            // counts as a choice.
            toggle->SetIsOnWithoutNotify(int(i) == mValue);
            const int index = int(i);
            // The listener holds a handle instead of a raw pointer, so it does nothing if the
            // dropdown is gone by the time the toggle changes.
            Handle<Dropdown> self(this);
            // The new toggle state is ignored: a change in either direction picks this item, so
            // choosing the current one again still closes the list.
            toggle->onValueChanged.AddListener([self, index](bool) {
                if (Dropdown* d = self.Get()) d->OnSelectItem(index);
            });
        }
        tItems.emplace_back(go);
    }
    // The copied item served as the pattern for the clones and is hidden, or it would show as an
    // extra entry.
    item->gameObject()->SetActive(false);
    // The content grows to hold every item, keeping the room the template gave around its one.
    if (RectTransform* c = RectOf(content->gameObject()); c && c != RectOf(list) && itemRect) {
        // With an item height of 20, a content height of 28 and three options, the padding is 8
        // and the target 68, so sizeDelta.y grows by 40. The change is added to sizeDelta because
        // that equals the height only when the anchors are together.
        const float padding = c->rect().height - itemHeight;
        c->SetSizeDelta(
            {c->sizeDelta().x, c->sizeDelta().y + (itemHeight * float(tOptions.size()) + padding) - c->rect().height});
    }

    // The blocker covers the root canvas just under the list.
    Canvas* own = GetComponentInParent<Canvas>();
    // The dropdown may sit in a nested canvas, and a blocker there would cover only that part of
    // the screen. Without any canvas above, the list opens with no blocker.
    Canvas* root = own ? own->rootCanvas() : nullptr;
    if (root) {
        GameObject* blocker = GameObject::Create("Blocker", true);
        blocker->transform()->SetParent(root->transform(), false);
        RectTransform* b = RectOf(blocker);
        // Anchors at opposite corners with no size delta stretch the blocker over its whole
        // parent, and it follows when the parent is resized.
        b->SetAnchorMin({0, 0});
        b->SetAnchorMax({1, 1});
        b->SetSizeDelta({0, 0});
        b->SetAnchoredPosition({0, 0});
        auto* catcher = blocker->AddComponent<RawImage>();
        // Fully transparent: it is there to catch clicks, not to be seen.
        catcher->color = Color{0, 0, 0, 0};
        DrawOnTop(blocker, kListSortingOrder - 1);
        blocker->AddComponent<DropdownBlocker>()->dropdown = Handle<Dropdown>(this);
        mBlocker = Handle<GameObject>(blocker);
    }
}

void Dropdown::Hide() {
    // Hidden at once so no further event reaches it; destroyed after the frame, since this may run
    // inside the click of one of its own items.
    for (GameObject* go : {mList.Get(), mBlocker.Get()}) {
        if (!go) continue;
        go->SetActive(false);
        Object::Destroy(go);
    }
    // Cleared at once although the objects live until the frame ends, so IsExpanded is already
    // false and Show may build a new list straight away.
    mList = {};
    mBlocker = {};
    tItems.clear();
}

void Dropdown::OnSelectItem(int index) {
    // Listeners run from this call while the list is still open; it is hidden only afterwards.
    SetValue(index);
    Hide();
}

void Dropdown::OnPointerClick(PointerEventData& eventData) {
    (void)eventData;
    if (IsExpanded())
        Hide();
    else
        Show();
}

void Dropdown::Start() { RefreshShownValue(); }

void Dropdown::OnDisable() {
    // The list sits beside the template and the blocker under the root canvas, so neither is sure
    // to go inactive along with the dropdown.
    Hide();
    Selectable::OnDisable();
}

void DropdownBlocker::OnPointerClick(PointerEventData& eventData) {
    (void)eventData;
    if (Dropdown* d = dropdown.Get()) d->Hide();
}

void Dropdown::DeclareFields(FieldList<Dropdown>& f) {
    Selectable::DeclareSelectableFields(f);
    f.Field("template", &Dropdown::templateRect);
    f.Field("captionText", &Dropdown::captionText);
    f.Field("captionImage", &Dropdown::captionImage);
    f.Field("itemText", &Dropdown::itemText);
    f.Field("itemImage", &Dropdown::itemImage);
    f.Property("options", &Dropdown::optionTexts, &Dropdown::SetOptionTexts);
    // The value is clamped to the options present when it is applied, so options must be set
    // first: a 2 applied to an empty list becomes 0. Loading it this way does not call
    // onValueChanged.
    f.Property("value", &Dropdown::value, &Dropdown::SetValueWithoutNotify);
}

} // namespace engine
