#pragma once
// A one-line or multi-line text entry over a Text child (textComponent), with a placeholder shown
// while it is empty. A click focuses it (and selects it in the event system); while it is focused
// it edits on its update: first the text typed since the last one (InjectTypedText: a window's text
// input, scripted input; "\b" deletes backwards, a line feed is Return), then the keys pressed this
// frame in engine::Input: letters (upper case with shift), digits and space type, Backspace,
// Delete, Left and Right (with shift: extend the selection), Up and Down (start and end of a single
// line), Return, Escape. A source that sends both a key and the text it types (a keyboard) passes
// the typing keys as text only. Return ends the edit on a single-line field and on MultiLineSubmit
// (MultiLineNewline takes a line feed), Escape ends it too, and so does losing the selection. Every
// change of the text calls onValueChanged with the new text; the end of an edit calls onEndEdit
// with the final text.
//
// The caret and the selection are character indices (code points) into the text; anchor ==
// focus means no selection. They are drawn by a child graphic (the caret quad, or one highlight quad
// per selected line) placed over the text component. Main thread only.
#include <memory>
#include <string>

#include "engine/core/ComponentFields.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class InputField;

// Draws an input field's caret or selection over its text (made by the field on a child object).
class InputFieldCaret : public MaskableGraphic {
public:
    const char* TypeName() const override { return "InputFieldCaret"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    void RemapReferences(const CloneContext& ctx) override;
    Handle<InputField> field;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
};

class InputField : public Selectable,
                   public IUpdateSelectedHandler,
                   public IPointerClickHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    enum class ContentType { Standard = 0, IntegerNumber = 2, DecimalNumber = 3, Password = 7 };
    enum class LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };

    InputField();
    ~InputField() override;
    const char* TypeName() const override { return "InputField"; }
    bool ReceivesFrameEvents() const override { return true; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    void RemapReferences(const CloneContext& ctx) override;

    Handle<Text> textComponent;
    Handle<Graphic> placeholder;
    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;

    const std::string& text() const { return mText; }
    // Sets the text (filtered by the content type, cut to the character limit), keeps the caret and
    // selection inside it, and calls onValueChanged when it changed.
    void SetText(const std::string& value);
    void SetTextWithoutNotify(const std::string& value);

    int characterLimit() const { return mCharacterLimit; } // 0: none
    void SetCharacterLimit(int value);
    ContentType contentType() const { return mContentType; }
    void SetContentType(ContentType value);
    LineType lineType() const { return mLineType; }
    void SetLineType(LineType value);
    bool multiLine() const { return mLineType != LineType::SingleLine; }
    char32_t asteriskChar = U'*';
    float caretBlinkRate = 0.85f;
    int caretWidth = 1;
    Color selectionColor{0.66f, 0.81f, 1.0f, 0.75f};
    Color caretColor{0.2f, 0.2f, 0.2f, 1};
    bool readOnly = false;

    int caretPosition() const { return mFocus; }
    void SetCaretPosition(int value);
    int selectionAnchorPosition() const { return mAnchor; }
    void SetSelectionAnchorPosition(int value);
    int selectionFocusPosition() const { return mFocus; }
    void SetSelectionFocusPosition(int value);
    // The caret to the end (start) of the text; with shift the selection grows from its anchor to
    // there, without it the selection is dropped.
    void MoveTextEnd(bool shift);
    void MoveTextStart(bool shift);
    void SelectAll();

    bool isFocused() const { return bFocused; }
    void ActivateInputField();
    void DeactivateInputField();

    // Types text at the caret (replacing the selection), as the frame's typed text would: when
    // focused and not read only; "\b" deletes backwards, a line feed is taken or ends the edit as
    // the line type says, characters the content type refuses are dropped.
    void AppendText(const std::string& typed);
    bool onFocusSelectAll = true; // focusing selects the whole text
    // Text typed anywhere: the focused field takes it on its next update. What waits is dropped
    // when a field is focused anew, and past kMaxQueuedTyping bytes.
    static void InjectTypedText(const std::string& typed);
    static constexpr size_t kMaxQueuedTyping = 4096;

    // The string shown: the text, or asterisks for passwords.
    std::string displayText() const;
    // The caret graphic's object (made on first focus).
    InputFieldCaret* caretGraphic() const { return mCaret.Get(); }

    void OnUpdateSelected(BaseEventData& eventData) override;
    void OnPointerClick(PointerEventData& eventData) override;
    void OnPointerDown(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;

    // The character index nearest to a point in the text component's local space (units).
    int CharacterIndexAt(Vector2 localPoint);

    // Whether the caret shows now (focused, no selection, in the blink's on phase).
    bool caretVisible() const { return bFocused && mAnchor == mFocus && bBlinkOn; }
    static void DeclareFields(FieldList<InputField>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    friend class InputFieldCaret;
    int Length() const;
    // Whether `c` may stand at character position `at` of `current` (the content type's rule).
    bool Accepts(const std::u32string& current, int at, char32_t c) const;
    std::u32string Filtered(const std::u32string& value) const;
    void Insert(char32_t c);
    bool DeleteSelection();
    void Backspace();
    void ForwardDelete();
    void MoveTo(int position, bool shift);
    void Changed();
    void ProcessKeys(BaseEventData& eventData);
    void EndEdit();
    void UpdateLabel();
    void EnsureCaret();
    void CaretDirty();
    bool ScreenToTextLocal(const PointerEventData& eventData, Vector2& local) const;

    std::u32string mChars; // the text, one entry per character
    std::string mText;     // the same as UTF-8
    int mCharacterLimit = 0;
    ContentType mContentType = ContentType::Standard;
    LineType mLineType = LineType::SingleLine;
    int mAnchor = 0;
    int mFocus = 0;
    bool bFocused = false;
    bool bDragging = false;
    bool bBlinkOn = true;
    float mBlinkStart = 0;
    Handle<InputFieldCaret> mCaret;
};

} // namespace engine
