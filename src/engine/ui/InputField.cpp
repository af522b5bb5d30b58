/*
 * Edits the text shown by a Text. Typing from the shared queue and the pressed keys goes through
 * ProcessKeys and AppendText to Insert or Backspace, and Changed then publishes the result.
 * mChars, one entry per code point, is what gets edited; mText is its UTF-8 form and must be
 * encoded again after an edit. mAnchor and mFocus are places between characters, 0 to Length(),
 * equal when nothing is selected. InputFieldCaret reads them with the Text's layout to draw the
 * caret or highlight. Keys count only while bFocused, which ActivateInputField sets and
 * DeactivateInputField clears.
 */
#include "engine/ui/InputField.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Subsystems.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/SelectableFields.h"

namespace engine {
namespace {

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

void ResetTyping();

// One queue of UTF-8 typing shared by the fields, made on first use and never freed. The static
// `joined` lets the first call, and no later one, register ResetTyping with Subsystems.
std::string& Typed() {
    static auto* typed = new std::string;
    static const bool joined = (Subsystems::Register({"UiTyping", &ResetTyping, nullptr, nullptr}), true);
    (void)joined;
    return *typed;
}

void ResetTyping() { Typed().clear(); }

// What a key press types (0: nothing): the keys a keyboard types with, no layout beyond shift.
char32_t KeyText(KeyCode key, bool shift) {
    const int k = static_cast<int>(key);
    // Relies on the letter codes being consecutive: C with shift gives 'A' + 2 = 'C'.
    if (k >= static_cast<int>(KeyCode::A) && k <= static_cast<int>(KeyCode::Z))
        return char32_t((shift ? 'A' : 'a') + (k - static_cast<int>(KeyCode::A)));
    if (k >= static_cast<int>(KeyCode::Alpha0) && k <= static_cast<int>(KeyCode::Alpha9))
        return char32_t('0' + (k - static_cast<int>(KeyCode::Alpha0)));
    if (key == KeyCode::Space) return ' ';
    return 0;
}

} // namespace

void InputField::InjectTypedText(const std::string& typed) {
    std::string& queue = Typed();
    // Typing that would overflow the queue is dropped whole, since taking part of it could cut a
    // UTF-8 sequence. The limit counts bytes, not characters.
    if (queue.size() + typed.size() > kMaxQueuedTyping) return;
    queue += typed;
}

// ---- caret and selection -------------------------------------------------------------------------

void InputFieldCaret::OnPopulateMesh(VertexHelper& vh) {
    // Cleared before the checks, so a field that lost focus ends up with an empty mesh: neither
    // caret nor highlight.
    vh.Clear();
    InputField* f = field.Get();
    if (!f || !f->isFocused()) return;
    Text* text = f->textComponent.Get();
    if (!text) return;
    TextGenerator& g = text->cachedTextGenerator();
    const auto& chars = g.characters();
    const auto& lines = g.lines();
    if (chars.empty() || lines.empty()) return;
    // The generator's positions are in pixels; times upp they are in the text's local units. At 2
    // pixels per unit a cursor at 30 is drawn at x = 15.
    const float upp = 1 / text->pixelsPerUnit();
    auto lineOf = [&](int index) {
        int li = 0;
        for (int k = 0; k < int(lines.size()); ++k)
            if (lines[size_t(k)].startCharIdx <= index) li = k;
        return li;
    };
    auto quad = [&](float l, float b, float r, float t, Color c) {
        UIVertex q[4];
        const Vector3 p[4] = {{l, b, 0}, {l, t, 0}, {r, t, 0}, {r, b, 0}};
        for (int k = 0; k < 4; ++k) {
            q[k].position = p[k];
            q[k].color = c;
        }
        vh.AddUIVertexQuad(q);
    };
    // The last entry serves as the caret place at the end of the text. Both positions are held to
    // it, so a layout with fewer characters than the field is not read past its end.
    const int last = int(chars.size()) - 1;
    const int anchor = std::clamp(f->selectionAnchorPosition(), 0, last);
    const int focus = std::clamp(f->selectionFocusPosition(), 0, last);
    if (anchor == focus) {
        if (!f->caretVisible()) return;
        const UICharInfo& c = chars[size_t(focus)];
        const UILineInfo& line = lines[size_t(lineOf(focus))];
        const float x = c.cursorPos.x * upp, top = line.topY * upp;
        // caretWidth is not scaled by upp: it is already in local units.
        quad(x, top - float(line.height) * upp, x + float(f->caretWidth), top, f->caretColor);
        return;
    }
    // One highlight per line the selection touches.
    const int from = std::min(anchor, focus), to = std::max(anchor, focus);
    for (int li = lineOf(from); li <= lineOf(to); ++li) {
        const UILineInfo& line = lines[size_t(li)];
        // Where another line follows, this one ends at that line's first index; the last line ends
        // at the last caret place.
        const int lineEnd = li + 1 < int(lines.size()) ? lines[size_t(li) + 1].startCharIdx : last;
        const int a = std::max(from, line.startCharIdx), b = std::min(to, lineEnd);
        const float l = chars[size_t(a)].cursorPos.x * upp;
        const float r = b > a && b == lineEnd && li + 1 < int(lines.size())
                            ? (chars[size_t(b - 1)].cursorPos.x + chars[size_t(b - 1)].charWidth) * upp
                            : chars[size_t(b)].cursorPos.x * upp;
        const float top = line.topY * upp;
        quad(l, top - float(line.height) * upp, r, top, f->selectionColor);
    }
}

std::unique_ptr<Component> InputFieldCaret::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<InputFieldCaret>();
    CopyGraphicFields(*copy);
    // Still the source's field; RemapReferences turns it to the copied one.
    copy->field = field;
    return copy;
}

void InputFieldCaret::RemapReferences(const CloneContext& ctx) { field = Handle<InputField>(ctx.MapAs(field.Get())); }

// ---- the field -----------------------------------------------------------------------------------

InputField::InputField() = default;
InputField::~InputField() = default;

// Copies the content and settings but not the edit under way: focus, selection and drag state are
// left out. The handles still name the source's objects until RemapReferences runs. mChars and
// mText are copied together because each must match the other.
std::unique_ptr<Component> InputField::Clone(CloneContext& ctx) const {
    auto copy = std::make_unique<InputField>();
    CopySelectableFields(*copy, ctx);
    copy->textComponent = textComponent;
    copy->placeholder = placeholder;
    copy->mChars = mChars;
    copy->mText = mText;
    copy->mCharacterLimit = mCharacterLimit;
    copy->mContentType = mContentType;
    copy->mLineType = mLineType;
    copy->asteriskChar = asteriskChar;
    copy->caretBlinkRate = caretBlinkRate;
    copy->caretWidth = caretWidth;
    copy->selectionColor = selectionColor;
    copy->caretColor = caretColor;
    copy->readOnly = readOnly;
    copy->onFocusSelectAll = onFocusSelectAll;
    copy->mCaret = mCaret; // the copy's own caret, once remapped
    return copy;
}

void InputField::RemapReferences(const CloneContext& ctx) {
    RemapSelectableReferences(ctx);
    textComponent = Handle<Text>(ctx.MapAs(textComponent.Get()));
    placeholder = Handle<Graphic>(ctx.MapAs(placeholder.Get()));
    // MapAs giving back the same caret means it was not copied. The handle is then emptied, and
    // EnsureCaret makes a new caret when the copy is first activated.
    InputFieldCaret* caret = mCaret.Get() ? ctx.MapAs(mCaret.Get()) : nullptr;
    // A caret outside the copied tree belongs to the original.
    mCaret = Handle<InputFieldCaret>(caret != mCaret.Get() ? caret : nullptr);
}

int InputField::Length() const { return static_cast<int>(mChars.size()); }

// Tells whether c may go in at index `at` of `current`, the text without any selection about to be
// replaced. Filtered and Insert both ask here, so set and typed text obey the same rules. Newlines
// pass only in MultiLineNewline, and the number types refuse them even there.
bool InputField::Accepts(const std::u32string& current, int at, char32_t c) const {
    if (c < 0x20 && c != '\n' && c != '\t') return false;
    if (c == 0x7F) return false;
    if (c == '\n' && mLineType != LineType::MultiLineNewline) return false;
    switch (mContentType) {
    case ContentType::IntegerNumber:
        // Nothing may go before a leading minus: with "-5", a 3 at index 0 is refused, as "3-5" is
        // no number, while at index 1 it gives "-35".
        if (IsDigit(c)) return !(at == 0 && !current.empty() && current[0] == '-');
        return c == '-' && at == 0 && current.find(U'-') == std::u32string::npos;
    case ContentType::DecimalNumber:
        if (IsDigit(c)) return !(at == 0 && !current.empty() && current[0] == '-');
        if (c == '-') return at == 0 && current.find(U'-') == std::u32string::npos;
        // One point at most, and not before the minus. "." or "-" alone passes, since a number is
        // typed one character at a time.
        return c == '.' && current.find(U'.') == std::u32string::npos &&
               !(at == 0 && !current.empty() && current[0] == '-');
    case ContentType::Standard:
    case ContentType::Password: return true;
    }
    return true;
}

// Builds the text as if typed from the start, so each character is judged against those already
// kept. As an IntegerNumber "-5-3a" becomes "-53". The limit counts kept characters, so refused
// ones use up none of it.
std::u32string InputField::Filtered(const std::u32string& value) const {
    std::u32string out;
    for (char32_t c : value) {
        if (mCharacterLimit > 0 && int(out.size()) >= mCharacterLimit) break;
        if (Accepts(out, int(out.size()), c)) out.push_back(c);
    }
    return out;
}

// Compares after filtering, so a value that filters back to the present text raises no event: with
// a limit of 3 and "abc" shown, setting "abcd" stays silent.
void InputField::SetText(const std::string& value) {
    const std::string before = mText;
    SetTextWithoutNotify(value);
    if (mText != before) onValueChanged.Invoke(mText);
}

void InputField::SetTextWithoutNotify(const std::string& value) {
    std::u32string chars;
    // Decoded in full before mText is written, because `value` may be mText itself, as when the
    // limit or type setters call SetText(mText).
    DecodeUtf8(value, chars);
    mChars = Filtered(chars);
    mText = EncodeUtf8(mChars);
    // The new text may be shorter than the old one; both ends must lie within it before the caret
    // is drawn again.
    mAnchor = std::clamp(mAnchor, 0, Length());
    mFocus = std::clamp(mFocus, 0, Length());
    UpdateLabel();
}

void InputField::SetCharacterLimit(int value) {
    // 0 means no limit, and negative values count as 0. The present text is then filtered again:
    // "hello" under a new limit of 3 becomes "hel", and onValueChanged fires.
    mCharacterLimit = std::max(0, value);
    SetText(mText);
}
void InputField::SetContentType(ContentType value) {
    mContentType = value;
    SetText(mText);
}
void InputField::SetLineType(LineType value) {
    mLineType = value;
    SetText(mText);
}

void InputField::SetCaretPosition(int value) {
    mAnchor = mFocus = std::clamp(value, 0, Length());
    CaretDirty();
}
void InputField::SetSelectionAnchorPosition(int value) {
    mAnchor = std::clamp(value, 0, Length());
    CaretDirty();
}
void InputField::SetSelectionFocusPosition(int value) {
    mFocus = std::clamp(value, 0, Length());
    CaretDirty();
}

// Moves the focus end. With shift the anchor stays and the selection grows or shrinks: from 3, a
// shifted step right selects 3 to 4. Without it the anchor follows and the selection is gone.
// Out-of-range positions stop at the ends, so callers may pass mFocus - 1 at 0.
void InputField::MoveTo(int position, bool shift) {
    mFocus = std::clamp(position, 0, Length());
    if (!shift) mAnchor = mFocus;
    CaretDirty();
}
void InputField::MoveTextEnd(bool shift) { MoveTo(Length(), shift); }
void InputField::MoveTextStart(bool shift) { MoveTo(0, shift); }
void InputField::SelectAll() {
    mAnchor = 0;
    mFocus = Length();
    CaretDirty();
}

// Starts an edit, or only restarts the blink and makes sure of the caret and selected object when
// one is under way. An existing selection is therefore kept on a repeated call.
void InputField::ActivateInputField() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    const bool wasFocused = bFocused;
    bFocused = true;
    if (!wasFocused) {
        Typed().clear(); // typed while nothing was being edited: meant for no field
        if (onFocusSelectAll)
            SelectAll();
        else
            MoveTextEnd(false);
    }
    EnsureCaret();
    // Done after bFocused is set, so a select handler that calls back here finds the edit begun
    // and does not reset the selection.
    if (EventSystem::current()->currentSelectedGameObject() != gameObject())
        EventSystem::current()->SetSelectedGameObject(gameObject());
    bBlinkOn = true;
    mBlinkStart = Time::unscaledTime();
    CaretDirty();
}

void InputField::DeactivateInputField() {
    if (!bFocused) return;
    // Cleared before onEndEdit fires, so a listener that deselects or disables the field does not
    // end the same edit twice.
    bFocused = false;
    mAnchor = mFocus;
    CaretDirty();
    onEndEdit.Invoke(mText);
}

void InputField::EndEdit() { DeactivateInputField(); }

// Changes mChars and the positions only; the caller must run Changed() to bring mText and the
// label in line. Returns false, with nothing touched, when the selection is empty.
bool InputField::DeleteSelection() {
    if (mAnchor == mFocus) return false;
    const int from = std::min(mAnchor, mFocus), to = std::max(mAnchor, mFocus);
    mChars.erase(size_t(from), size_t(to - from));
    mAnchor = mFocus = from;
    return true;
}

// Works on a copy with the selection already removed, so a refused character leaves the selected
// text in place. It also lets typing replace text at a full limit: with limit 3 and "abc",
// selecting "b" and typing x gives "axc".
void InputField::Insert(char32_t c) {
    std::u32string without = mChars;
    int at = mFocus;
    if (mAnchor != mFocus) {
        const int from = std::min(mAnchor, mFocus), to = std::max(mAnchor, mFocus);
        without.erase(size_t(from), size_t(to - from));
        at = from;
    }
    if (mCharacterLimit > 0 && int(without.size()) >= mCharacterLimit) return;
    if (!Accepts(without, at, c)) return;
    without.insert(size_t(at), 1, c);
    mChars = std::move(without);
    mAnchor = mFocus = at + 1;
    Changed();
}

void InputField::Backspace() {
    if (DeleteSelection()) {
        Changed();
    } else if (mFocus > 0) {
        mChars.erase(size_t(mFocus - 1), 1);
        mAnchor = --mFocus;
        Changed();
    }
}

void InputField::ForwardDelete() {
    if (DeleteSelection()) {
        Changed();
    } else if (mFocus < Length()) {
        mChars.erase(size_t(mFocus), 1);
        Changed();
    }
}

// Has to follow each direct edit of mChars. The event comes last, so listeners see the text, label
// and caret already up to date and may set the text themselves.
void InputField::Changed() {
    mText = EncodeUtf8(mChars);
    UpdateLabel();
    bBlinkOn = true;
    mBlinkStart = Time::unscaledTime();
    onValueChanged.Invoke(mText);
}

// Applies the characters one by one, with an event for each change. Outside MultiLineNewline a
// Return ends the edit and drops the rest: "ab\ncd" types "ab" and stops.
void InputField::AppendText(const std::string& typed) {
    if (!bFocused || readOnly) return;
    std::u32string chars;
    DecodeUtf8(typed, chars);
    for (char32_t c : chars) {
        if (!bFocused) return; // a listener or Return ended the edit
        if (c == '\b') {
            Backspace();
        } else if (c == '\n' || c == '\r') {
            if (mLineType == LineType::MultiLineNewline)
                Insert('\n');
            else
                EndEdit();
        } else {
            Insert(c);
        }
    }
}

void InputField::ProcessKeys(BaseEventData& eventData) {
    // The field uses the event so the event system does not also navigate or submit with the same
    // keys.
    eventData.Use();
    std::string typed;
    // Swapping empties the queue even for a read-only field, so old typing does not pile up and
    // appear later.
    typed.swap(Typed());
    const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
    for (int k = static_cast<int>(KeyCode::A); k <= static_cast<int>(KeyCode::Z); ++k)
        if (Input::GetKeyDown(static_cast<KeyCode>(k)))
            typed += EncodeUtf8(std::u32string(1, KeyText(KeyCode(k), shift)));
    for (int k = static_cast<int>(KeyCode::Alpha0); k <= static_cast<int>(KeyCode::Alpha9); ++k)
        if (Input::GetKeyDown(static_cast<KeyCode>(k))) typed += char('0' + (k - static_cast<int>(KeyCode::Alpha0)));
    if (Input::GetKeyDown(KeyCode::Space)) typed += ' ';
    // Backspace and Return travel as characters after the letters, digits and space, so within one
    // frame the order is this fixed one, not that of the presses.
    if (Input::GetKeyDown(KeyCode::Backspace)) typed += '\b';
    if (Input::GetKeyDown(KeyCode::Return)) typed += '\n';
    if (!typed.empty()) {
        if (readOnly) {
            // Read-only text takes no characters, but Return still ends the edit as it would in an
            // editable field.
            if (typed.find('\n') != std::string::npos && mLineType != LineType::MultiLineNewline) EndEdit();
        } else {
            AppendText(typed);
        }
    }
    // Return or a listener may have ended the edit above; the remaining keys must not act on it.
    if (!bFocused) return;
    if (Input::GetKeyDown(KeyCode::Delete) && !readOnly) ForwardDelete();
    if (Input::GetKeyDown(KeyCode::LeftArrow)) {
        // An arrow without shift first collapses a selection to its near end: with 2 to 5
        // selected, left goes to 2 and right to 5, not one step beyond.
        if (mAnchor != mFocus && !shift)
            MoveTo(std::min(mAnchor, mFocus), false);
        else
            MoveTo(mFocus - 1, shift);
    }
    if (Input::GetKeyDown(KeyCode::RightArrow)) {
        if (mAnchor != mFocus && !shift)
            MoveTo(std::max(mAnchor, mFocus), false);
        else
            MoveTo(mFocus + 1, shift);
    }
    if (!multiLine()) {
        if (Input::GetKeyDown(KeyCode::UpArrow)) MoveTextStart(shift);
        if (Input::GetKeyDown(KeyCode::DownArrow)) MoveTextEnd(shift);
    }
    // Ends the edit like Return does, with the text kept as it stands.
    if (Input::GetKeyDown(KeyCode::Escape)) EndEdit();
}

void InputField::OnUpdateSelected(BaseEventData& eventData) {
    // After Return or Escape the object can still be selected. The event is then left unused, free
    // for navigation.
    if (!bFocused) return;
    ProcessKeys(eventData);
}

void InputField::OnPointerDown(PointerEventData& eventData) {
    Selectable::OnPointerDown(eventData);
    // In a field being edited the press sets both ends, which gives a following drag its anchor. A
    // field not yet in focus waits for the click.
    if (!bFocused || !IsInteractable()) return;
    Vector2 local;
    if (ScreenToTextLocal(eventData, local)) MoveTo(CharacterIndexAt(local), false);
}

void InputField::OnPointerClick(PointerEventData& eventData) {
    if (!IsInteractable()) return;
    // Read before activating, since the first click only starts the edit and leaves the selection
    // ActivateInputField chose.
    const bool wasFocused = bFocused;
    ActivateInputField();
    // A click into a field already being edited places the caret where it landed.
    Vector2 local;
    // The bDragging test keeps a click that arrives before the drag's end from collapsing the
    // selection just dragged.
    if (wasFocused && !bDragging && ScreenToTextLocal(eventData, local)) MoveTo(CharacterIndexAt(local), false);
}

void InputField::OnBeginDrag(PointerEventData& eventData) {
    // A drag begun on an unfocused field stays ignored to its end, even if the field gains focus
    // meanwhile.
    bDragging = bFocused && IsInteractable();
    (void)eventData;
}

void InputField::OnDrag(PointerEventData& eventData) {
    if (!bDragging) return;
    Vector2 local;
    if (ScreenToTextLocal(eventData, local)) MoveTo(CharacterIndexAt(local), true);
}

void InputField::OnEndDrag(PointerEventData& eventData) {
    (void)eventData;
    bDragging = false;
}

void InputField::OnDeselect(BaseEventData& eventData) {
    DeactivateInputField();
    Selectable::OnDeselect(eventData);
}

bool InputField::ScreenToTextLocal(const PointerEventData& eventData, Vector2& local) const {
    Text* text = textComponent.Get();
    if (!text || !text->rectTransform()) return false;
    return RectTransformUtility::ScreenPointToLocalPointInRectangle(text->rectTransform(), eventData.position,
                                                                    eventData.pressEventCamera(), local);
}

// Maps a point in the text's local space to the nearest caret place on the line under it. Without
// a Text that is the end of the text, with an empty layout 0.
int InputField::CharacterIndexAt(Vector2 localPoint) {
    Text* text = textComponent.Get();
    if (!text) return Length();
    text->Rebuild(); // the layout of what is shown now
    const TextGenerator& g = text->cachedTextGenerator();
    const auto& chars = g.characters();
    const auto& lines = g.lines();
    if (lines.empty() || chars.empty()) return 0;
    const float ppu = text->pixelsPerUnit();
    const Vector2 p = localPoint * ppu;
    // The line under the point (the first or last when above or below them all).
    size_t li = 0;
    while (li + 1 < lines.size() && p.y < lines[li].topY - float(lines[li].height)) ++li;
    const int start = lines[li].startCharIdx;
    // A line that is followed by another ends before its last character, as the place after it
    // belongs to the next line; a click far right thus stays on the line clicked.
    const int end = li + 1 < lines.size() ? lines[li + 1].startCharIdx - 1 : int(chars.size()) - 1;
    int best = start;
    for (int i = start; i <= end; ++i) {
        const UICharInfo& c = chars[size_t(i)];
        // Past a character's middle the caret goes behind it. With characters 10 wide from x = 0,
        // a point at 14 gives index 1 and one at 16 gives 2.
        if (p.x >= c.cursorPos.x + c.charWidth * 0.5f) best = i + 1;
    }
    return std::clamp(std::min(best, end), 0, Length());
}

std::string InputField::displayText() const {
    if (mContentType != ContentType::Password) return mText;
    // One mask character per code point, so caret and selection indices fit the shown text as well
    // as the real one.
    return EncodeUtf8(std::u32string(mChars.size(), asteriskChar));
}

void InputField::UpdateLabel() {
    if (Text* text = textComponent.Get()) {
        // The caret's places are the shown characters': markup would shift them.
        text->SetSupportRichText(false);
        text->SetText(displayText());
    }
    if (Graphic* ph = placeholder.Get()) ph->SetEnabled(mChars.empty());
    CaretDirty();
}

// Makes the caret once, on first activation, and does nothing while there is no Text to hold it.
void InputField::EnsureCaret() {
    if (mCaret.Get()) return;
    Text* text = textComponent.Get();
    if (!text) return;
    // A child of the text over its whole rect, so its local space is the text's own.
    GameObject* go = GameObject::Create(GetName() + " Input Caret", true);
    go->transform()->SetParent(text->transform(), false);
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    // The text's pivot, because local coordinates start there; another one would shift the caret
    // against the characters.
    rt->SetPivot(text->rectTransform() ? text->rectTransform()->pivot() : Vector2{0.5f, 0.5f});
    rt->SetSizeDelta({0, 0});
    rt->SetAnchoredPosition({0, 0});
    auto* caret = go->AddComponent<InputFieldCaret>();
    // The caret lies over the text and must not take pointer hits from the field.
    caret->raycastTarget = false;
    caret->field = Handle<InputField>(this);
    mCaret = Handle<InputFieldCaret>(caret);
}

void InputField::CaretDirty() {
    if (InputFieldCaret* c = mCaret.Get()) c->SetVerticesDirty();
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    UpdateLabel();
}

void InputField::OnDisable() {
    // Ends the edit first, so onEndEdit still fires for a field disabled while being edited.
    DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::Update() {
    if (!bFocused || caretBlinkRate <= 0) return;
    // On for the first half of each blink period.
    const float period = 1 / caretBlinkRate;
    const float t = Time::unscaledTime() - mBlinkStart;
    // At a rate of 2 the period is 0.5 s: on for 0.25 s, off for 0.25 s. Counting from
    // mBlinkStart, which typing resets, keeps the caret visible just after each change.
    const bool on = std::fmod(t, period) < period * 0.5f;
    if (on != bBlinkOn) {
        bBlinkOn = on;
        CaretDirty();
    }
}

void InputField::DeclareFields(FieldList<InputField>& f) {
    Selectable::DeclareSelectableFields(f);
    f.Field("textComponent", &InputField::textComponent);
    f.Field("placeholder", &InputField::placeholder);
    // Goes through the setter, so a stored text is filtered and shown in the label without raising
    // onValueChanged.
    f.Property("text", &InputField::text, &InputField::SetTextWithoutNotify);
    f.Property("characterLimit", &InputField::characterLimit, &InputField::SetCharacterLimit);
    f.EnumProperty("contentType", &InputField::contentType, &InputField::SetContentType,
                   {{"Standard", ContentType::Standard},
                    {"IntegerNumber", ContentType::IntegerNumber},
                    {"DecimalNumber", ContentType::DecimalNumber},
                    {"Password", ContentType::Password}});
    f.EnumProperty("lineType", &InputField::lineType, &InputField::SetLineType,
                   {{"SingleLine", LineType::SingleLine},
                    {"MultiLineSubmit", LineType::MultiLineSubmit},
                    {"MultiLineNewline", LineType::MultiLineNewline}});
    f.Field("caretBlinkRate", &InputField::caretBlinkRate);
    f.Field("caretWidth", &InputField::caretWidth);
    f.Field("selectionColor", &InputField::selectionColor);
    f.Field("caretColor", &InputField::caretColor);
    f.Field("readOnly", &InputField::readOnly);
}

} // namespace engine
