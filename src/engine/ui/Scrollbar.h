#pragma once
// A scrollbar: a handle (handleRect, a child of the bar's sliding area) whose length is `size` of the
// area and whose place along it is `value` (0..1, in `direction`). Dragging the handle, or pressing
// the bar beside it (one page, `size`, towards the press per press), changes the value;
// numberOfSteps > 1 snaps it to that many even steps. onValueChanged reports every change made by
// the user or by SetValue; SetValueWithoutNotify (what a scroll view uses to show its position)
// reports nothing.
// Main thread only.
#include "engine/core/ComponentFields.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Scrollbar : public Selectable,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IInitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    const char* TypeName() const override { return "Scrollbar"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    void RemapReferences(const CloneContext& ctx) override;
    static void DeclareFields(FieldList<Scrollbar>& f);

    RectTransform* handleRect() const { return mHandleRect.Get(); }
    void SetHandleRect(Handle<RectTransform> rect);
    Direction direction() const { return mDirection; }
    void SetDirection(Direction value);

    float value() const;
    // Clamped to 0..1 and snapped to the steps; reports a change.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    // The handle's share of the area, 0..1.
    float size() const { return mSize; }
    void SetSize(float value);
    // 0 or 1: continuous.
    int numberOfSteps() const { return mNumberOfSteps; }
    void SetNumberOfSteps(int value);

    UIEvent<float> onValueChanged;

    // 0 for the left-right directions, 1 for the others.
    int axis() const;
    bool reverseValue() const { return mDirection == Direction::RightToLeft || mDirection == Direction::TopToBottom; }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;

protected:
    void OnEnable() override;
    void OnRectTransformDimensionsChange() override;
    // Puts the handle's anchors where value and size say.
    void UpdateVisuals();

private:
    void Set(float value, bool notify);
    RectTransform* containerRect() const;
    // The handle's start corner from the pointer, as a value.
    void UpdateDrag(const PointerEventData& eventData);
    bool MayDrag(const PointerEventData& eventData) const;

    Handle<RectTransform> mHandleRect;
    Direction mDirection = Direction::LeftToRight;
    float mValue = 0;
    float mSize = 0.2f;
    int mNumberOfSteps = 0;
    Vector2 mOffset; // pointer from the handle's centre when the drag began
};

} // namespace engine
