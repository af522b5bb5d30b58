/*
 * Exercises a Dropdown the way a player would: taps open the list, pick an item or hit the area
 * outside, and the tests then read the value, the caption and the item copies. The fixture builds
 * the button, caption and hidden template at screen positions that ItemPoint mirrors, and its
 * listener records reported values in a shared vector. The last test adds dropdowns that come from
 * template text.
 */
#include "engine/ui/Dropdown.h"

#include <gtest/gtest.h>

#include "engine/core/ObjectTemplate.h"
#include "engine/ui/Toggle.h"
#include "ui_EventsFixture.h"

namespace {
using namespace engine;
using namespace uitest;

// A dropdown at (100, 500) 200x40 whose template hangs 150 below it: items 30 high, the first at the
// template's top, so item i covers screen y 470 - 30i .. 500 - 30i.
class DropdownTest : public UiTest {
protected:
    void SetUp() override {
        canvasGo = MakeOverlayCanvas("Canvas");
        dropGo = MakeRect(canvasGo, "Dropdown", {100, 500, 200, 40});
        dropdown = dropGo->AddComponent<Dropdown>();
        caption = MakeRect(dropGo, "Label", {0, 0, 200, 40}, false)->AddComponent<Text>();
        GameObject* templ = MakeRect(dropGo, "Template", {0, -150, 200, 150});
        GameObject* content = MakeRect(templ, "Content", {0, 0, 200, 150}, false);
        GameObject* item = MakeRect(content, "Item", {0, 120, 200, 30});
        item->AddComponent<Toggle>();
        Text* label = MakeRect(item, "Item Label", {0, 0, 200, 30}, false)->AddComponent<Text>();
        // A label that caught raycasts would cover the toggle behind it and be hit in its place.
        label->raycastTarget = false;
        templ->SetActive(false);
        dropdown->templateRect = Handle<RectTransform>(RectOf(templ));
        dropdown->captionText = Handle<Text>(caption);
        dropdown->itemText = Handle<Text>(label);
        dropdown->onValueChanged.AddListener([this](int v) { values.push_back(v); });
        // The listener is already attached, and tests later expect values to be empty, so filling
        // the options must not be reported as a change.
        dropdown->AddOptions(std::vector<std::string>{"Red", "Green", "Blue"});
        Loop::Step(kFrame);
    }
    // The listener captures this and writes to values, so it is removed while the fixture is still
    // whole.
    void TearDown() override { dropdown->onValueChanged.RemoveAllListeners(); }
    // Centre height of item i, at an x inside the list: item 2 is hit at y = 425, within 410 ..
    // 440.
    static Vector2 ItemPoint(int i) { return {150, 485 - 30.0f * float(i)}; }

    GameObject* canvasGo = nullptr;
    GameObject* dropGo = nullptr;
    Dropdown* dropdown = nullptr;
    Text* caption = nullptr;
    std::vector<int> values;
};

// The quiet setter picks Green before the list opens, so its copy must show as on with nothing
// reported. The tap at y = 520 lies in the button's 500 .. 540. The first copy keeps the template
// item's y and the next ones go down by its height of 30: 120, 90, 60.
TEST_F(DropdownTest, AClickShowsOneItemPerOptionTopDownWithTheChosenOneOn) {
    EXPECT_EQ(caption->text(), "Red");
    dropdown->SetValueWithoutNotify(1);
    Tap(0, {150, 520});
    ASSERT_TRUE(dropdown->IsExpanded());
    ASSERT_EQ(dropdown->items().size(), 3u);
    const char* names[] = {"Red", "Green", "Blue"};
    for (size_t i = 0; i < 3; ++i) {
        GameObject* item = dropdown->items()[i].Get();
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->activeInHierarchy());
        EXPECT_EQ(item->GetComponentInChildren<Text>()->text(), names[i]);
        EXPECT_EQ(item->GetComponent<Toggle>()->isOn(), i == 1) << i;
        EXPECT_FLOAT_EQ(RectOf(item)->anchoredPosition().y, 120 - 30.0f * float(i)) << i;
    }
    // The template itself stays hidden; what shows is its copy.
    EXPECT_FALSE(dropdown->templateRect->gameObject()->activeSelf());
    EXPECT_EQ(dropdown->list()->GetName(), "Dropdown List");
    EXPECT_TRUE(values.empty());
}

TEST_F(DropdownTest, ChoosingAnItemSetsTheValueCaptionAndHidesTheList) {
    Tap(0, {150, 520});
    ASSERT_TRUE(dropdown->IsExpanded());
    // A Handle and not a pointer, because the list is destroyed during the test and the handle
    // then yields null. Hiding comes first: IsExpanded is false right after the tap, and the
    // object is gone after the next frame.
    Handle<GameObject> list(dropdown->list());
    Tap(0, ItemPoint(2));
    EXPECT_EQ(dropdown->value(), 2);
    EXPECT_EQ(values, std::vector<int>{2});
    EXPECT_EQ(caption->text(), "Blue");
    EXPECT_FALSE(dropdown->IsExpanded());
    Loop::Step(kFrame);
    EXPECT_EQ(list.Get(), nullptr) << "the list goes once it is hidden";
    // The chosen item again: hidden, no change reported.
    Tap(0, {150, 520});
    // This tap lands on a toggle that is already on; it must still close the list, and values
    // keeps its single 2.
    Tap(0, ItemPoint(2));
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(values, std::vector<int>{2});
}

TEST_F(DropdownTest, AClickOutsideTheListHidesItUnchanged) {
    Tap(0, {150, 520});
    ASSERT_TRUE(dropdown->IsExpanded());
    Tap(0, {1000, 100});
    EXPECT_FALSE(dropdown->IsExpanded());
    // The dropdown's own rect is under the blocker while the list shows: that click hides too.
    Tap(0, {150, 520});
    Tap(0, {150, 520});
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->value(), 0);
    EXPECT_TRUE(values.empty());
}

TEST_F(DropdownTest, ValuesAreClampedAndOnlyChangesAreReported) {
    struct Case {
        int set;
        bool notify;
        int value;
        std::vector<int> reported;
        const char* caption;
    };
    // The rows run in order on one dropdown, so a row starts from the value the one above left.
    // With three options the range is 0 .. 2: 9 becomes 2 and -3 becomes 0.
    const std::vector<Case> cases = {
        {1, true, 1, {1}, "Green"}, {1, true, 1, {}, "Green"}, {9, true, 2, {2}, "Blue"},
        {-3, false, 0, {}, "Red"},  {2, false, 2, {}, "Blue"},
    };
    for (const Case& c : cases) {
        values.clear();
        if (c.notify)
            dropdown->SetValue(c.set);
        else
            dropdown->SetValueWithoutNotify(c.set);
        EXPECT_EQ(dropdown->value(), c.value) << c.set;
        EXPECT_EQ(values, c.reported) << c.set;
        EXPECT_EQ(caption->text(), c.caption) << c.set;
    }
    // The value falls back from 2 to 0 even though no option is left to stand for it.
    dropdown->ClearOptions();
    EXPECT_EQ(dropdown->value(), 0);
    EXPECT_EQ(caption->text(), "");
    dropdown->Show(); // nothing to choose from: an empty list
    EXPECT_TRUE(dropdown->items().empty());
}

TEST_F(DropdownTest, OptionSpritesShowInTheCaptionAndTheItems) {
    Texture2D texture(4, 4);
    std::unique_ptr<Sprite> flag = Sprite::Create(&texture, {0, 0, 4, 4}, {0.5f, 0.5f}, 100, {});
    Image* captionImage = MakeRect(dropGo, "Caption Image", {160, 0, 40, 40}, false)->AddComponent<Image>();
    Transform* item = dropdown->templateRect->Find("Content/Item");
    ASSERT_NE(item, nullptr);
    // The picture has to be in the template before the list is shown, as the items are copies of
    // it.
    Image* itemImage = MakeRect(item->gameObject(), "Item Image", {170, 0, 30, 30}, false)->AddComponent<Image>();
    dropdown->captionImage = Handle<Image>(captionImage);
    dropdown->itemImage = Handle<Image>(itemImage);
    dropdown->ClearOptions();
    dropdown->AddOptions(std::vector<Dropdown::OptionData>{{"Plain", {}}, {"Flagged", Handle<Sprite>(flag.get())}});
    EXPECT_FALSE(captionImage->enabled()) << "no sprite for the chosen option";
    dropdown->SetValue(1);
    EXPECT_EQ(captionImage->sprite.Get(), flag.get());
    EXPECT_TRUE(captionImage->enabled());
    dropdown->Show();
    ASSERT_EQ(dropdown->items().size(), 2u);
    const Image* first = dropdown->items()[0]->transform()->Find("Item Image")->gameObject()->GetComponent<Image>();
    const Image* second = dropdown->items()[1]->transform()->Find("Item Image")->gameObject()->GetComponent<Image>();
    EXPECT_FALSE(first->enabled());
    EXPECT_EQ(second->sprite.Get(), flag.get());
    EXPECT_TRUE(second->enabled());
    dropdown->Hide();
}

TEST_F(DropdownTest, TemplatesSetTheOptionsValueAndReferences) {
    std::string error;
    auto t = ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Drop", "rect": {"sizeDelta": [200, 40]},
        "components": [{"type": "Dropdown", "fields": {"options": ["one", "two", "three"], "value": 1,
          "captionText": {"$component": "Label", "type": "Text"},
          "template": {"$component": "Template", "type": "RectTransform"}}}],
        "children": [{"name": "Label", "rect": {}, "components": [{"type": "Text"}]},
                     {"name": "Template", "active": false, "rect": {}}]}})",
                                   "Drop.prefab", &error);
    ASSERT_NE(t, nullptr) << error;
    GameObject* go = t->Instantiate(canvasGo->transform());
    // One object comes from the template text, the other is cloned from the first. In both, the
    // references must lead to the object's own children; a clone still pointing at the source's
    // would fail the parent checks below. The caption reads "two" because value 1 counts from 0.
    GameObject* copy = engine::Instantiate(go, canvasGo->transform());
    Loop::Step(kFrame);
    for (GameObject* o : {go, copy}) {
        auto* d = o->GetComponent<Dropdown>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->optionTexts(), (std::vector<std::string>{"one", "two", "three"}));
        EXPECT_EQ(d->value(), 1);
        ASSERT_NE(d->captionText.Get(), nullptr);
        EXPECT_EQ(d->captionText->transform()->parent(), o->transform());
        EXPECT_EQ(d->captionText->text(), "two");
        ASSERT_NE(d->templateRect.Get(), nullptr);
        EXPECT_EQ(d->templateRect->parent(), o->transform());
    }
}

} // namespace
