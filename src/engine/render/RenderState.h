#pragma once
// Inside the renderer: the state its parts share (the engine reset they join, the current draw
// target) and the rasterizer every drawing path ends in. Not for code outside engine/render.
#include <span>

#include "engine/core/Math.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace engine {

// Joins Engine::Reset (temporaries, the screen buffer, globals, GL state, the camera hook) on first
// use of any render state. Again is harmless.
void JoinRenderReset();
// GL's viewport follows the active target: called when it changes.
void OnActiveTargetChanged();
// Engine::Reset dropped the loop's hooks: cameras join the Render phase again when next made.
void CameraResetLoop();

class Material;
// The shader a material draws with: its own, or the magenta error shader when its name is unknown
// (logged once per name).
const Shader& ShaderToDraw(const Material& material);

namespace raster {

// One draw: where it goes, which pass, with what context.
struct Target {
    RenderTexture* texture = nullptr;
    Rect viewport;              // pixels: normalised device coordinates -1..1 map onto it
    int clipX0 = 0, clipY0 = 0; // pixels drawn: [clipX0, clipX1) x [clipY0, clipY1), inside the texture
    int clipX1 = 0, clipY1 = 0;
};

// A target covering `viewport` of the texture, clipped to it and to the texture.
Target MakeTarget(RenderTexture* texture, Rect viewport);

// Runs the pass's vertex function (or the default one) over the vertices.
void TransformVertices(const ShaderPass& pass, const ShaderContext& ctx, std::span<const VertexInput> in,
                       std::span<VertexOutput> out);

// Rasterizes triangles (three vertices each) or quads (four each, split along 0-2).
void DrawTriangles(const Target& target, const ShaderPass& pass, const ShaderContext& ctx,
                   std::span<const VertexOutput> vertices);
void DrawQuads(const Target& target, const ShaderPass& pass, const ShaderContext& ctx,
               std::span<const VertexOutput> vertices);

// The context's camera values (clip planes, projection kind) from the camera rendering now.
void FillCameraValues(ShaderContext& ctx);

} // namespace raster
} // namespace engine
