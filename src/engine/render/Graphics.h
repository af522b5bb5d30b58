#pragma once
// Drawing without a camera: blits between textures and an immediate mode (GL) for quads in the
// active render target. Both draw with a material's shader pass; everything runs on the CPU.
// Main thread only.
#include <span>

#include "engine/core/Math.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace engine {

class Material;

// One mesh draw: where it goes and how its vertices reach it.
struct MeshDraw {
    RenderTexture* target = nullptr; // null: the screen buffer
    Rect viewport;                   // pixels of the target that clip space -1..1 maps onto
    Matrix4x4 model, view, projection;
    const Material* material = nullptr; // required: its shader's passes draw, in order
    // Properties that win over the material's for this draw (a texture as "_MainTex"); may be null.
    const Material* overrides = nullptr;
    // Pixels drawn at most (intersected with the viewport and the target); none: the viewport.
    bool hasScissor = false;
    Rect scissor;
};

class Graphics {
public:
    // Draws triangles (three indices each, into vertices) with every pass of the material's shader.
    // Indices out of range drop their triangle. Leaves the active target as it was.
    static void DrawMesh(const MeshDraw& draw, std::span<const VertexInput> vertices, std::span<const int> indices);

    // Copies source into dest (null: the screen buffer), scaled with the source's filter when the
    // sizes differ. Leaves the active target as it was.
    static void Blit(Texture* source, RenderTexture* dest);
    // Sets "_MainTex" = source on the material and draws a full-screen quad into dest (null: the
    // screen buffer) with pass `pass`, or with every pass in order when pass is -1. The quad's uv
    // runs 0..1 over dest. Leaves the active target as it was.
    static void Blit(Texture* source, RenderTexture* dest, Material* material, int pass = -1);
};

class GL {
public:
    enum Mode { TRIANGLES = 4, QUADS = 7 };

    // The model-view and projection matrices, saved and restored together.
    static void PushMatrix();
    static void PopMatrix();
    // Projection over [0, 1] in x and y (z -1..1 passes through), model-view identity.
    static void LoadOrtho();
    // Model-view identity.
    static void LoadIdentity();
    static void LoadProjectionMatrix(const Matrix4x4& projection);
    static void MultMatrix(const Matrix4x4& m);
    static Matrix4x4 modelview();
    static Matrix4x4 projection();

    // Pixel rectangle of the active target drawing is mapped to and clipped by (GL::Viewport); reset to
    // the whole target when the active target changes.
    static void Viewport(Rect pixelRect);
    // Clears the active target.
    static void Clear(bool clearDepth, bool clearColor, engine::Color backgroundColor, float depth = 1.0f);

    // Vertices between Begin and End form quads (four at a time) or triangles (three at a time);
    // End rasterizes them into RenderTexture::active() with the pass Material::SetPass selected last
    // (nothing is drawn, and it is logged once, when no pass was selected).
    static void Begin(int mode);
    static void TexCoord2(float u, float v);
    static void TexCoord(Vector3 uv) { TexCoord2(uv.x, uv.y); }
    static void MultiTexCoord2(int unit, float u, float v);
    static void Color(engine::Color color);
    // Emits a vertex with the current texture coordinates and colour; z reaches the vertex
    // function as position.z.
    static void Vertex3(float x, float y, float z);
    static void Vertex(Vector3 v) { Vertex3(v.x, v.y, v.z); }
    static void End();

    // Selected by Material::SetPass; the draw after it uses this material and pass.
    static void SetPass(const Material* material, int pass);
    // Forgets the matrix stack and pass (Engine::Reset).
    static void Reset();
};

} // namespace engine
