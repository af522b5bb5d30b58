#pragma once
// Inside engine/ui: how canvases rebuild and draw. Not for code outside engine/ui.
#include "engine/core/Math.h"

namespace engine {

class Camera;
class Canvas;
class RenderTexture;

// Normalised device coordinates (-1..1) to pixels of `viewport`.
Matrix4x4 NdcToPixels(Rect viewport);
// Looks for changed layout inputs, rebuilds marked layouts, then dirty meshes (once per frame).
void RebuildUi();
// Draws a canvas's graphics (those under nested canvases without overrideSorting too) into target
// over viewport: through camera's view and projection, or as an overlay in pixels when camera is null.
void DrawCanvas(Canvas& canvas, RenderTexture* target, Rect viewport, Camera* camera);
// Joins Engine::Reset (the canvases' loop membership, the default material, the drawing's buffers)
// on first use of any UI state. Again is harmless.
void JoinUiReset();

} // namespace engine
