/*
 * Tests a text input field end to end: touches, key presses and typed text are injected, the frame
 * loop is stepped, and then the field's text, caret, selection and events are checked. The fixture
 * wires a field to a text and a placeholder and records its change and end-of-edit events in two
 * lists. Tests that tap go through Focus, which selects all the text; those that need a known
 * caret turn onFocusSelectAll off and activate the field directly. SetTextWithoutNotify prepares a
 * starting text without adding to the recorded changes.
 */
#include "engine/ui/InputField.h"

#include <gtest/gtest.h>

#include "engine/core/ObjectTemplate.h"
#include "engine/ui/Button.h"
#include "ui_EventsFixture.h"

namespace {
using namespace engine;
using namespace uitest;

class InputFieldTest : public UiTest {
protected:
    // The field covers screen x 100..500 and y 100..140, and its text has the same size with the
    // pivot at the bottom-left corner. Tests can therefore turn a character's local x into a
    // screen x by adding 100.
    void SetUp() override {
        canvasGo = MakeOverlayCanvas("Canvas");
        fieldGo = MakeRect(canvasGo, "Field", {100, 100, 400, 40});
        field = fieldGo->AddComponent<InputField>();
        GameObject* label = MakeRect(fieldGo, "Text", {0, 0, 400, 40}, false);
        text = label->AddComponent<Text>();
        text->SetFontSize(20);
        // The text covers the whole field, so it is taken out of hit testing to keep taps from
        // landing on it.
        text->raycastTarget = false;
        GameObject* hint = MakeRect(fieldGo, "Placeholder", {0, 0, 400, 40}, false);
        hint->AddComponent<Text>()->SetText("Enter a name");
        field->textComponent = Handle<Text>(text);
        field->placeholder = Handle<Graphic>(hint->GetComponent<Text>());
        field->onValueChanged.AddListener([this](const std::string& s) { changes.push_back(s); });
        field->onEndEdit.AddListener([this](const std::string& s) { ends.push_back(s); });
        Loop::Step(kFrame);
    }
    // The engine's reset disables the field after this fixture's lists are gone.
    void TearDown() override {
        // Both listeners capture this fixture, and its members are destroyed before the engine
        // scope held by the base class.
        field->onValueChanged.RemoveAllListeners();
        field->onEndEdit.RemoveAllListeners();
    }
    // The point lies 10 units inside the left edge at half height. Tap takes two frames, one for
    // the press and one for the release.
    void Focus() {
        Tap(0, {110, 120});
        ASSERT_TRUE(field->isFocused());
    }
    // One frame with these key presses (and releases).
    static void Keys(std::initializer_list<KeyCode> keys, bool shift = false) {
        // Shift goes down before the other keys and comes up after them, so it is held for as long
        // as they are.
        if (shift) Input::InjectKeyDown(KeyCode::LeftShift);
        for (KeyCode k : keys) Input::InjectKeyDown(k);
        Loop::Step(kFrame);
        // The release gets a frame of its own, so a following call with the same key counts as a
        // new press.
        for (KeyCode k : keys) Input::InjectKeyUp(k);
        if (shift) Input::InjectKeyUp(KeyCode::LeftShift);
        Loop::Step(kFrame);
    }
    // The text is not addressed to a particular field; the focused one picks it up in the frame
    // stepped here.
    static void Type(const std::string& s) {
        InputField::InjectTypedText(s);
        Loop::Step(kFrame);
    }
    GameObject* canvasGo = nullptr;
    GameObject* fieldGo = nullptr;
    InputField* field = nullptr;
    Text* text = nullptr;
    std::vector<std::string> changes, ends;
};

TEST_F(InputFieldTest, ATapFocusesAndSelectsAllAndTypingReplacesTheSelection) {
    field->SetTextWithoutNotify("old");
    Focus();
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), fieldGo);
    EXPECT_EQ(field->selectionAnchorPosition(), 0);
    EXPECT_EQ(field->selectionFocusPosition(), 3);
    Type("新x");
    EXPECT_EQ(field->text(), "新x");
    EXPECT_EQ(field->caretPosition(), 2);
    EXPECT_EQ(text->text(), "新x");
    // The change event fires once per character, and the first one replaces the selected "old".
    // Positions count characters and not bytes: the caret is at 2 although the first character
    // takes three bytes in UTF-8.
    EXPECT_EQ(changes, (std::vector<std::string>{"新", "新x"}));
    EXPECT_TRUE(ends.empty());
}

// A case starts with the selection between anchor and caret, and equal values mean a plain caret.
// Afterwards the anchor must match the caret, so no edit leaves anything selected.
TEST_F(InputFieldTest, EditsFromTypedTextAndKeys) {
    struct Case {
        const char* name;
        std::string start;
        int anchor, caret;
        std::function<void()> edit;
        std::string text;
        int caretAfter;
    };
    const std::vector<Case> cases = {
        {"letters and digits from keys", "", 0, 0,
         [] {
             // Both keys go down in the same frame and both characters arrive, h before 4.
             Keys({KeyCode::H, KeyCode::Alpha4});
         },
         "h4", 2},
        {"shift makes capitals", "", 0, 0, [] { Keys({KeyCode::Q}, true); }, "Q", 1},
        {"backspace key", "abc", 3, 3, [] { Keys({KeyCode::Backspace}); }, "ab", 2},
        {"backspace typed", "abc", 1, 1, [] { Type("\b"); }, "bc", 0},
        {"backspace at the start", "abc", 0, 0, [] { Keys({KeyCode::Backspace}); }, "abc", 0},
        {"delete", "abc", 1, 1, [] { Keys({KeyCode::Delete}); }, "ac", 1},
        {"delete a selection", "abcd", 1, 3, [] { Keys({KeyCode::Delete}); }, "ad", 1},
        {"left then type", "abc", 3, 3, [] { Keys({KeyCode::LeftArrow}), Type("X"); }, "abXc", 3},
        {"right past the end", "ab", 2, 2, [] { Keys({KeyCode::RightArrow}); }, "ab", 2},
        {"up to the start", "abc", 2, 2, [] { Keys({KeyCode::UpArrow}), Type("0"); }, "0abc", 1},
        {"typing in the middle", "你好", 1, 1, [] { Type("们"); }, "你们好", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing the field first gives the case a fresh activation. The anchor and caret are set
        // after activating, with select-all off, so that taking focus does not disturb them.
        field->DeactivateInputField();
        field->SetTextWithoutNotify(c.start);
        field->onFocusSelectAll = false;
        field->ActivateInputField();
        field->SetSelectionAnchorPosition(c.anchor);
        field->SetSelectionFocusPosition(c.caret);
        c.edit();
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(field->caretPosition(), c.caretAfter);
        EXPECT_EQ(field->selectionAnchorPosition(), c.caretAfter);
    }
}

// SetCaretPosition puts both ends of the selection at 1. With shift held the arrows move only the
// focus, to 2 and then 3, while the anchor stays.
TEST_F(InputFieldTest, ShiftArrowsExtendTheSelection) {
    field->SetTextWithoutNotify("abcd");
    field->onFocusSelectAll = false;
    field->ActivateInputField();
    field->SetCaretPosition(1);
    Keys({KeyCode::RightArrow}, true);
    Keys({KeyCode::RightArrow}, true);
    EXPECT_EQ(field->selectionAnchorPosition(), 1);
    EXPECT_EQ(field->selectionFocusPosition(), 3);
    Keys({KeyCode::LeftArrow}); // without shift: to the selection's start
    EXPECT_EQ(field->selectionAnchorPosition(), 1);
    EXPECT_EQ(field->selectionFocusPosition(), 1);
}

// These calls work without the field being focused. Without shift both ends move together; with
// shift the anchor stays, so going from 4 to the start leaves the focus at 0, before the anchor.
TEST_F(InputFieldTest, MoveTextEndAndStartWithAndWithoutShift) {
    field->SetTextWithoutNotify("hello");
    struct Case {
        int caret;
        bool end, shift;
        int anchor, focus;
    };
    for (const Case& c : {Case{0, true, true, 0, 5}, Case{2, true, false, 5, 5}, Case{4, false, true, 4, 0},
                          Case{3, false, false, 0, 0}}) {
        field->SetCaretPosition(c.caret);
        if (c.end)
            field->MoveTextEnd(c.shift);
        else
            field->MoveTextStart(c.shift);
        EXPECT_EQ(field->selectionAnchorPosition(), c.anchor) << c.caret << c.end << c.shift;
        EXPECT_EQ(field->selectionFocusPosition(), c.focus) << c.caret << c.end << c.shift;
    }
}

// The line type decides what Return does: single line and multi-line submit end the edit and add
// no line break, while multi-line newline inserts one and keeps the focus.
TEST_F(InputFieldTest, ReturnEndsASingleLineEditAndAddsALineOtherwise) {
    struct Case {
        InputField::LineType type;
        std::string text;
        bool focused;
        size_t ends;
    };
    for (const Case& c : {Case{InputField::LineType::SingleLine, "ab", false, 1},
                          Case{InputField::LineType::MultiLineSubmit, "ab", false, 1},
                          Case{InputField::LineType::MultiLineNewline, "ab\n", true, 0}}) {
        ends.clear();
        field->DeactivateInputField();
        // Closing an open edit can report an end of its own, so the list is emptied after it and
        // counts only what Return causes.
        ends.clear();
        field->SetLineType(c.type);
        field->SetTextWithoutNotify("ab");
        field->onFocusSelectAll = false;
        field->ActivateInputField();
        Keys({KeyCode::Return});
        EXPECT_EQ(field->text(), c.text) << int(c.type);
        EXPECT_EQ(field->isFocused(), c.focused) << int(c.type);
        // Asserted rather than expected, because the next check reads the first entry.
        ASSERT_EQ(ends.size(), c.ends) << int(c.type);
        if (c.ends) {
            EXPECT_EQ(ends[0], "ab");
        }
    }
}

TEST_F(InputFieldTest, EscapeAndTappingElsewhereEndTheEditOnce) {
    Focus();
    Type("hi");
    Keys({KeyCode::Escape});
    EXPECT_FALSE(field->isFocused());
    // Escape keeps what was typed: the event carries "hi", not the empty text the edit began with.
    EXPECT_EQ(ends, (std::vector<std::string>{"hi"}));
    Focus();
    MakeRect(canvasGo, "Elsewhere", {600, 400, 100, 100})->AddComponent<Button>();
    Tap(0, {650, 450});
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"hi", "hi"}));
    // Typing with nothing focused changes nothing, and is not saved for the next focus.
    Type("lost");
    // Focusing selects all of "hi", so any text held back from before would replace it and show in
    // the check below.
    Focus();
    Loop::Step(kFrame);
    EXPECT_EQ(field->text(), "hi");
}

// Characters that do not fit are dropped one by one and the rest is kept. An integer takes a minus
// only at the start, so "1a2-3" becomes "123"; a decimal takes one point, so "-1.2.3x" becomes
// "-1.23". The limit counts characters, not bytes.
TEST_F(InputFieldTest, ContentTypesAndTheCharacterLimitFilterWhatIsTyped) {
    struct Case {
        InputField::ContentType type;
        int limit;
        std::string typed;
        std::string text;
    };
    const std::vector<Case> cases = {
        {InputField::ContentType::Standard, 0, "a b\tc", "a b\tc"},
        {InputField::ContentType::Standard, 3, "abcdef", "abc"},
        {InputField::ContentType::Standard, 2, "你好世界", "你好"},
        {InputField::ContentType::IntegerNumber, 0, "1a2-3", "123"},
        {InputField::ContentType::IntegerNumber, 0, "-12", "-12"},
        {InputField::ContentType::DecimalNumber, 0, "-1.2.3x", "-1.23"},
        {InputField::ContentType::Password, 0, "pw", "pw"},
    };
    for (const Case& c : cases) {
        field->DeactivateInputField();
        field->SetContentType(c.type);
        field->SetCharacterLimit(c.limit);
        field->SetTextWithoutNotify("");
        field->ActivateInputField();
        Type(c.typed);
        EXPECT_EQ(field->text(), c.text) << c.typed;
        // Setting the text filters the same way.
        field->SetText(c.typed);
        EXPECT_EQ(field->text(), c.text) << c.typed;
    }
    // This relies on the password case being the last in the table: the field still holds "pw" and
    // shows one asterisk per character.
    EXPECT_EQ(field->displayText(), "**");
    EXPECT_EQ(text->text(), "**");
}

// The placeholder is switched through its enabled flag within SetText itself, so no frame is
// stepped between the checks.
TEST_F(InputFieldTest, ThePlaceholderShowsWhileTheFieldIsEmpty) {
    Graphic* hint = field->placeholder.Get();
    EXPECT_TRUE(hint->enabled());
    field->SetText("x");
    EXPECT_FALSE(hint->enabled());
    field->SetText("");
    EXPECT_TRUE(hint->enabled());
}

// The caret and the selection share one mesh, and either is a single quad here. Boundary i lies at
// the cursor position of character i, so a selection from 1 to 4 runs from the start of "b" to the
// start of "e", read from opposite corners 0 and 2.
TEST_F(InputFieldTest, TheCaretAndTheSelectionAreDrawnWhereTheCharactersAre) {
    field->SetTextWithoutNotify("abcdef");
    field->onFocusSelectAll = false;
    field->ActivateInputField();
    field->SetCaretPosition(2);
    Loop::Step(kFrame);
    InputFieldCaret* caret = field->caretGraphic();
    ASSERT_NE(caret, nullptr);
    caret->Rebuild();
    const TextGenerator& g = text->cachedTextGenerator();
    ASSERT_EQ(caret->mesh().currentVertCount(), 4);
    EXPECT_FLOAT_EQ(caret->mesh().vertices()[0].position.x, g.characters()[2].cursorPos.x);
    field->SetSelectionAnchorPosition(1);
    field->SetSelectionFocusPosition(4);
    caret->Rebuild();
    ASSERT_EQ(caret->mesh().currentVertCount(), 4);
    EXPECT_FLOAT_EQ(caret->mesh().vertices()[0].position.x, g.characters()[1].cursorPos.x);
    EXPECT_FLOAT_EQ(caret->mesh().vertices()[2].position.x, g.characters()[4].cursorPos.x);
    // Emptied, the caret goes back to the start of the line, not where the last text ended.
    field->SetCaretPosition(6);
    field->SetText("");
    Loop::Step(kFrame);
    caret->Rebuild();
    ASSERT_EQ(caret->mesh().currentVertCount(), 4);
    EXPECT_FLOAT_EQ(caret->mesh().vertices()[0].position.x, 0);
    field->DeactivateInputField();
    // Without focus there is neither caret nor selection to draw, so the mesh ends up empty.
    caret->Rebuild();
    EXPECT_EQ(caret->mesh().currentVertCount(), 0);
}

TEST_F(InputFieldTest, ATapInAFocusedFieldPutsTheCaretAtTheNearestCharacterBoundary) {
    field->SetTextWithoutNotify("abcdef");
    Focus();
    // Lays out the current text before its character positions are read.
    text->Rebuild();
    const TextGenerator& g = text->cachedTextGenerator();
    // The text's pivot is its rect's bottom-left corner, at screen x 100.
    const float boundary = g.characters()[3].cursorPos.x;
    // The first tap, in Focus, selected everything; this second one places the caret. One unit to
    // the right of the boundary is still nearer to 3 than to 4.
    Tap(0, {100 + boundary + 1, 120});
    EXPECT_EQ(field->caretPosition(), 3);
    EXPECT_EQ(field->selectionAnchorPosition(), 3);
}

// The anchor comes from the press at boundary 2, not from a later move, and the focus follows the
// finger to 6. Typing then replaces characters 2 to 5, "cdef", which leaves "abXgh".
TEST_F(InputFieldTest, DraggingAcrossAFocusedFieldSelectsFromWhereThePressWas) {
    field->SetTextWithoutNotify("abcdefgh");
    Focus();
    text->Rebuild();
    const TextGenerator& g = text->cachedTextGenerator();
    auto at = [&](int boundary) { return Vector2{100 + g.characters()[size_t(boundary)].cursorPos.x + 1, 120}; };
    Down(0, at(2));
    Move(0, at(4));
    Move(0, at(6));
    Up(0, at(6));
    EXPECT_EQ(field->selectionAnchorPosition(), 2);
    EXPECT_EQ(field->selectionFocusPosition(), 6);
    Type("X");
    EXPECT_EQ(field->text(), "abXgh");
}

// The label in the template has no text of its own, so finding "12" in it shows that the field
// passed its text on.
TEST_F(InputFieldTest, TemplatesSetTheFieldsAndCopiesPointAtTheirOwnText) {
    std::string error;
    auto t = ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Field", "rect": {"sizeDelta": [200, 40]},
        "components": [{"type": "InputField", "fields": {"text": "12", "characterLimit": 4,
          "contentType": "IntegerNumber", "lineType": "MultiLineNewline", "readOnly": true,
          "textComponent": {"$component": "Label", "type": "Text"}}}],
        "children": [{"name": "Label", "rect": {}, "components": [{"type": "Text"}]}]}})",
                                   "Field.prefab", &error);
    ASSERT_NE(t, nullptr) << error;
    GameObject* go = t->Instantiate();
    GameObject* copy = engine::Instantiate(go);
    for (GameObject* o : {go, copy}) {
        auto* f = o->GetComponent<InputField>();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->text(), "12");
        EXPECT_EQ(f->characterLimit(), 4);
        EXPECT_EQ(f->contentType(), InputField::ContentType::IntegerNumber);
        EXPECT_EQ(f->lineType(), InputField::LineType::MultiLineNewline);
        EXPECT_TRUE(f->readOnly);
        ASSERT_NE(f->textComponent.Get(), nullptr);
        // In the copy, the reference must lead to the copy's own label and not to that of the
        // object it was copied from, so the label's parent is compared with the object at hand.
        EXPECT_EQ(f->textComponent->gameObject()->transform()->parent(), o->transform());
        EXPECT_EQ(f->textComponent->text(), "12");
    }
}

} // namespace
