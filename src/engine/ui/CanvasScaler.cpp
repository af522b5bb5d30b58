/*
 * Works out a scale factor from the screen and the chosen mode, and writes it to the root canvas
 * on the same object. Handle reads the current screen, ScaleFactorFor picks the rule for the mode,
 * and ScreenSizeFactor holds the arithmetic for scaling with the screen size.
 */
#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"

namespace engine {

std::unique_ptr<Component> CanvasScaler::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<CanvasScaler>();
    copy->uiScaleMode = uiScaleMode;
    copy->scaleFactor = scaleFactor;
    copy->referenceResolution = referenceResolution;
    copy->screenMatchMode = screenMatchMode;
    copy->matchWidthOrHeight = matchWidthOrHeight;
    copy->referencePixelsPerUnit = referencePixelsPerUnit;
    return copy;
}

float CanvasScaler::ScreenSizeFactor(Vector2 screenSize, Vector2 reference, ScreenMatchMode mode, float match) {
    const float rx = reference.x > 0 ? screenSize.x / reference.x : 1;
    const float ry = reference.y > 0 ? screenSize.y / reference.y : 1;
    // A ratio of zero or less has no usable logarithm, and would give a scale of zero or below in
    // the other modes.
    if (rx <= 0 || ry <= 0) return 1;
    switch (mode) {
    case ScreenMatchMode::Expand: return std::min(rx, ry);
    case ScreenMatchMode::Shrink: return std::max(rx, ry);
    case ScreenMatchMode::MatchWidthOrHeight: break;
    }
    // Blending in log space makes a screen twice as wide and half as high come out at 1 for 0.5.
    const float w = std::clamp(match, 0.0f, 1.0f);
    // For 1600x600 against 800x600 the ratios are 2 and 1: match 0 gives 2, match 1 gives 1, and
    // 0.5 gives about 1.41.
    return std::exp2(std::log2(rx) * (1 - w) + std::log2(ry) * w);
}

float CanvasScaler::ScaleFactorFor(Vector2 screenSize) const {
    switch (uiScaleMode) {
    case ScaleMode::ConstantPixelSize: return scaleFactor;
    case ScaleMode::ScaleWithScreenSize:
        return ScreenSizeFactor(screenSize, referenceResolution, screenMatchMode, matchWidthOrHeight);
    case ScaleMode::ConstantPhysicalSize: {
        const float dpi = Screen::dpi() > 0 ? Screen::dpi() : 96;
        return dpi / 96 * scaleFactor;
    }
    }
    return 1;
}

void CanvasScaler::Handle() {
    Canvas* canvas = gameObject() ? gameObject()->GetComponent<Canvas>() : nullptr;
    // A nested canvas is left untouched, whatever this scaler is set to.
    if (!canvas || !canvas->isRootCanvas()) return;
    const float factor = ScaleFactorFor({static_cast<float>(Screen::width()), static_cast<float>(Screen::height())});
    // The canvas size is the screen size divided by this factor, so it must stay above zero even
    // when scaleFactor is set to 0.
    canvas->scaleFactor = factor > 0 ? factor : 1;
    canvas->referencePixelsPerUnit = referencePixelsPerUnit;
}

} // namespace engine
