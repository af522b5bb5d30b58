#pragma once
// A value between minValue and maxValue set by dragging or pressing: the pointer's position across
// the handle's parent rect (else the fill's parent rect) along the slider's direction gives the
// normalised value. The fill rect's anchors stretch from the start to the value; the handle rect's
// anchors sit at the value. With wholeNumbers the value is rounded. A change runs onValueChanged.
// Set in scenes and templates as "Slider" (the selectable's fields, fillRect, handleRect, direction,
// minValue, maxValue, wholeNumbers, value). Main thread only.
#include "engine/core/ComponentFields.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    // Its fields as templates set them (inside the class, so they reach the stored values).
    static void DeclareFields(FieldList<Slider>& f);

    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    const char* TypeName() const override { return "Slider"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    void RemapReferences(const CloneContext& ctx) override;

    UIEvent<float> onValueChanged;

    Handle<RectTransform> fillRect() const { return mFillRect; }
    void SetFillRect(Handle<RectTransform> rect);
    Handle<RectTransform> handleRect() const { return mHandleRect; }
    void SetHandleRect(Handle<RectTransform> rect);

    Direction direction() const { return mDirection; }
    void SetDirection(Direction value);
    float minValue() const { return mMinValue; }
    void SetMinValue(float value);
    float maxValue() const { return mMaxValue; }
    void SetMaxValue(float value);
    bool wholeNumbers() const { return bWholeNumbers; }
    void SetWholeNumbers(bool value);

    // Clamped to the range (and rounded with wholeNumbers).
    float value() const;
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    // 0..1 over the range (0 when the range is empty).
    float normalizedValue() const;
    void SetNormalizedValue(float value);

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;

protected:
    void OnEnable() override;

private:
    void Set(float value, bool sendCallback);
    float ClampValue(float value) const;
    // Places the fill and handle anchors for the current value.
    void UpdateVisuals();
    // Sets the value from the pointer's position across the drag rect.
    void UpdateDrag(const PointerEventData& eventData, Camera* camera);
    RectTransform* DragRect() const;
    int axis() const { return (mDirection == Direction::LeftToRight || mDirection == Direction::RightToLeft) ? 0 : 1; }
    bool reverseValue() const { return mDirection == Direction::RightToLeft || mDirection == Direction::TopToBottom; }
    bool MayDrag(const PointerEventData& eventData) const;

    Handle<RectTransform> mFillRect;
    Handle<RectTransform> mHandleRect;
    Direction mDirection = Direction::LeftToRight;
    float mMinValue = 0;
    float mMaxValue = 1;
    bool bWholeNumbers = false;
    float mValue = 0;
    Vector2 mOffset; // where in the handle the press took it, so the handle does not jump
};

} // namespace engine
