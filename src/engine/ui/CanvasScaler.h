#pragma once
// Sets the scale factor of the canvas on its object (a root canvas) before the canvases are placed
// each frame:
//   ConstantPixelSize     scaleFactor as set
//   ScaleWithScreenSize   from the screen size against referenceResolution: MatchWidthOrHeight blends
//                         the width and height ratios in log space by matchWidthOrHeight (0 width,
//                         1 height); Expand takes the smaller ratio, Shrink the larger
//   ConstantPhysicalSize  the screen's dpi over 96 (96 when unknown), times scaleFactor
// Its own referencePixelsPerUnit becomes the canvas's. Main thread only.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    const char* TypeName() const override { return "CanvasScaler"; }
    bool ReceivesFrameEvents() const override { return false; }
    bool AllowMultiple() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1;
    Vector2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0;
    float referencePixelsPerUnit = 100;

    // The factor this scaler gives for a screen of that size (pixels).
    float ScaleFactorFor(Vector2 screenSize) const;
    // The screen-size rule alone (a reference size of 0 on an axis counts as ratio 1).
    static float ScreenSizeFactor(Vector2 screenSize, Vector2 referenceResolution, ScreenMatchMode mode,
                                  float matchWidthOrHeight);

    // Sets the canvas's scaleFactor and referencePixelsPerUnit from the current screen (the canvases
    // call it once per frame; nothing without a root canvas on the object).
    void Handle();
};

} // namespace engine
