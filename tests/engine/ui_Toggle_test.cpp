/*
 * Drives toggles with simulated taps and direct setters, and checks their state, their
 * notifications and their groups. ToggleRow lays out the toggles and records each onValueChanged
 * call as name plus sign, At() gives the point to tap, and States() sums up the row as a string.
 * With a group, a frame has to be stepped before the state is judged, because the group settles
 * which toggle is on when it starts. The last test builds its toggles from a template instead and
 * checks that references stay within each copy.
 */
#include "engine/ui/Toggle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/ObjectTemplate.h"
#include "ui_EventsFixture.h"

using namespace engine;
using namespace uitest;
using ::testing::ElementsAre;

namespace {

using ToggleTest = UiTest;

// Toggles side by side, 100 pixels wide, each with a check graphic; the first at x 0..100.
struct ToggleRow {
    // The listeners capture this, so a row must keep its address for as long as its toggles can
    // fire: use it as a local and don't copy or move it. A toggle gets its listener after its
    // initial state and group are set, which keeps those steps out of calls.
    explicit ToggleRow(int count, ToggleGroup* g = nullptr) {
        GameObject* canvas = MakeOverlayCanvas("Canvas");
        for (int i = 0; i < count; ++i) {
            GameObject* go = MakeRect(canvas, "T" + std::to_string(i), {i * 100.0f, 0, 100, 100});
            auto* t = go->AddComponent<Toggle>();
            t->graphic = MakeRect(go, "Check", {10, 10, 20, 20})->GetComponent<Graphic>();
            t->SetIsOnWithoutNotify(false);
            if (g) t->SetGroup(g);
            const std::string name = go->GetName();
            t->onValueChanged.AddListener([this, name](bool on) { calls.push_back(name + (on ? "+" : "-")); });
            toggles.push_back(t);
        }
    }
    // One digit per toggle in row order: "010" means that only the second is on.
    std::string States() const {
        std::string out;
        for (Toggle* t : toggles) out += t->isOn() ? '1' : '0';
        return out;
    }
    std::vector<Toggle*> toggles;
    std::vector<std::string> calls;
};

// The centre of a toggle: index 1 gives (150, 50), inside x 100..200.
Vector2 At(int index) { return {index * 100.0f + 50, 50}; }

TEST_F(ToggleTest, AClickFlipsItAndTellsTheNewState) {
    ToggleRow row(1);
    Tap(0, At(0));
    Tap(0, At(0));
    EXPECT_THAT(row.calls, ElementsAre("T0+", "T0-"));
    // Sets the state silently, so that the next call passes the value the toggle already has and
    // calls must stay at two entries.
    row.toggles[0]->SetIsOnWithoutNotify(true);
    row.toggles[0]->SetIsOn(true); // no change, nothing to tell
    EXPECT_EQ(row.calls.size(), 2u);
    row.toggles[0]->SetInteractable(false);
    Tap(0, At(0));
    // The toggle was on before the tap, so a tap that got through would have turned it off.
    EXPECT_TRUE(row.toggles[0]->isOn());
}

TEST_F(ToggleTest, TheCheckGraphicShowsTheState) {
    ToggleRow row(1);
    Graphic* check = row.toggles[0]->graphic.Get();
    // Several frames give the fade time to finish, since the alpha is compared exactly.
    Loop::StepFrames(5, kFrame);
    EXPECT_EQ(check->crossFadeColor().a, 0.0f);
    Tap(0, At(0));
    Loop::StepFrames(5, kFrame);
    EXPECT_EQ(check->crossFadeColor().a, 1.0f);
    row.toggles[0]->toggleTransition = Toggle::ToggleTransition::None;
    row.toggles[0]->SetIsOn(false); // no fade: hidden at once
    EXPECT_EQ(check->crossFadeColor().a, 0.0f);
}

TEST_F(ToggleTest, AGroupKeepsOneOnAndAllowSwitchOffLetsTheLastGo) {
    struct Case {
        bool allowSwitchOff;
        std::vector<int> clicks;
        std::string states;
        std::vector<std::string> calls;
    };
    // The calls column starts after the group's first frame, and a toggle being pushed out reports
    // before the one replacing it. For {true, {0, 2}}: the tap on T0 gives T0+, then the tap on T2
    // gives T0- and T2+, which leaves "001".
    const Case cases[] = {
        {false, {}, "100", {}}, // the group turns the first one on when it starts
        {false, {1}, "010", {"T0-", "T1+"}},
        {false, {1, 2}, "001", {"T0-", "T1+", "T1-", "T2+"}},
        {false, {0}, "100", {}}, // the last one on stays on, and nothing changed to tell
        {false, {2, 2}, "001", {"T0-", "T2+"}},
        {true, {}, "000", {}},
        {true, {1, 1}, "000", {"T1+", "T1-"}},
        {true, {0, 2}, "001", {"T0+", "T0-", "T2+"}},
    };
    for (const Case& c : cases) {
        // The rows of all cases lie at the same positions, so each case needs a fresh scene for
        // its taps to reach its own toggles.
        Restart();
        GameObject* groupObject = GameObject::Create("Group");
        auto* group = groupObject->AddComponent<ToggleGroup>();
        group->allowSwitchOff = c.allowSwitchOff;
        ToggleRow row(3, group);
        Loop::Step(kFrame); // the group's first frame
        // Drops whatever was reported while the group started, such as the first toggle being
        // turned on.
        row.calls.clear();
        for (int i : c.clicks) Tap(0, At(i));
        EXPECT_EQ(row.States(), c.states) << c.allowSwitchOff << " " << c.clicks.size();
        EXPECT_EQ(row.calls, c.calls) << c.allowSwitchOff << " " << c.clicks.size();
    }
}

TEST_F(ToggleTest, GroupMembershipFollowsEnableAndTheGroupCanTurnAllOff) {
    GameObject* groupObject = GameObject::Create("Group");
    auto* group = groupObject->AddComponent<ToggleGroup>();
    ToggleRow row(3, group);
    Loop::Step(kFrame);
    EXPECT_EQ(group->toggles().size(), 3u);
    EXPECT_EQ(group->GetFirstActiveToggle(), row.toggles[0]);
    row.toggles[0]->gameObject()->SetActive(false);
    // Deactivating the object takes its toggle out of the group, and activating it below puts it
    // back.
    EXPECT_EQ(group->toggles().size(), 2u);
    row.toggles[2]->SetIsOn(true);
    row.toggles[0]->gameObject()->SetActive(true); // back on while another is on: the group picks one
    EXPECT_EQ(group->ActiveToggles().size(), 1u);
    group->SetAllTogglesOff();
    EXPECT_EQ(row.States(), "000");
    EXPECT_FALSE(group->AnyTogglesOn());
    row.toggles[1]->SetGroup(nullptr);
    // All three were members again by now, so one leaving brings the count to 2.
    EXPECT_EQ(group->toggles().size(), 2u);
}

TEST_F(ToggleTest, TemplatesAndCopiesKeepTheirOwnGroup) {
    std::string error;
    // Component paths start at the template's root, even when written inside a child: the empty
    // path is Tabs itself, and "A" inside A's own toggle leads back to A.
    auto tpl = ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Tabs", "rect": {},
        "components": [{"type": "ToggleGroup", "fields": {"allowSwitchOff": false}}],
        "children": [
          {"name": "A", "rect": {}, "components": [{"type": "RawImage"},
             {"type": "Toggle", "fields": {"isOn": false, "group": {"$component": "", "type": "ToggleGroup"},
                                           "graphic": {"$component": "A", "type": "RawImage"}}}]},
          {"name": "B", "rect": {}, "components": [{"type": "RawImage"},
             {"type": "Toggle", "fields": {"isOn": true, "toggleTransition": "None",
                                           "group": {"$component": "", "type": "ToggleGroup"}}}]}]}})",
                                     "tabs.prefab", &error);
    ASSERT_TRUE(tpl) << error;
    GameObject* first = tpl->Instantiate();
    GameObject* second = tpl->Instantiate();
    Loop::Step(kFrame);
    for (GameObject* tabs : {first, second}) {
        auto* group = tabs->GetComponent<ToggleGroup>();
        auto* a = tabs->transform()->Find("A")->GetComponent<Toggle>();
        auto* b = tabs->transform()->Find("B")->GetComponent<Toggle>();
        EXPECT_EQ(a->group(), group);
        EXPECT_EQ(a->graphic.Get(), a->GetComponent<Graphic>());
        EXPECT_EQ(b->toggleTransition, Toggle::ToggleTransition::None);
        EXPECT_EQ(group->toggles().size(), 2u);
        EXPECT_FALSE(a->isOn());
        EXPECT_TRUE(b->isOn());
    }
    // If both instances had resolved to one shared group, this would also turn off B in the
    // second.
    first->transform()->Find("A")->GetComponent<Toggle>()->SetIsOn(true);
    EXPECT_FALSE(first->transform()->Find("B")->GetComponent<Toggle>()->isOn());
    EXPECT_TRUE(second->transform()->Find("B")->GetComponent<Toggle>()->isOn()); // the other copy's group

    GameObject* third = Instantiate(second);
    auto* copied = third->transform()->Find("A")->GetComponent<Toggle>();
    // Copying a live object must redirect the reference to the copy's own group, not leave it on
    // that of the source.
    EXPECT_EQ(copied->group(), third->GetComponent<ToggleGroup>());
}

} // namespace
