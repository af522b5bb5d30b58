/*
 * Draws on the CPU by three routes: blits, indexed meshes and an immediate mode. A shaded draw
 * resolves the material's shader with ShaderToDraw, fills a ShaderContext with matrices and the
 * target size, runs a pass over the vertices and hands the result to the rasteriser with a clipped
 * target; a plain blit between equal sizes skips all that and copies pixels. The immediate mode
 * keeps its matrices, viewport, vertex attributes and selected pass in one shared GLState, so they
 * carry over from batch to batch. Begin has to come before the vertices, and a pass has to be
 * selected before End.
 */
#include "engine/render/Graphics.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/RenderState.h"

namespace engine {
namespace {

struct GLState {
    const Material* material = nullptr;
    ObjectRef materialRef; // the selected material may be gone by End
    int pass = -1;
    Matrix4x4 modelview;
    Matrix4x4 projection;
    std::vector<std::pair<Matrix4x4, Matrix4x4>> stack;
    bool hasViewport = false;
    Rect viewport;
    int mode = -1;
    // Attributes the next vertex takes. Begin leaves them alone, so a colour set once also applies
    // to later batches until it is changed or reset.
    VertexInput current;
    std::vector<VertexInput> vertices;
    std::vector<VertexOutput> transformed;
    bool warnedNoPass = false;
};

// The one state behind the GL calls, built on first use. The reference stays valid across
// GL::Reset, which assigns to this object instead of replacing it.
GLState& GLNow() {
    JoinRenderReset();
    static GLState state;
    return state;
}

Rect WholeTarget(const RenderTexture* t) {
    return {0, 0, static_cast<float>(t->width()), static_cast<float>(t->height())};
}

// "Hidden/BlitCopy" for plain copies between textures of different sizes.
Material& CopyMaterial() {
    // Made once and never deleted, so its destruction cannot clash with other statics at exit.
    // Each scaled Blit overwrites its "_MainTex".
    static Material* material = new Material(std::string("Hidden/BlitCopy"), "BlitCopy");
    return *material;
}

// Runs one pass over a quad covering all of dest; a pass out of range draws nothing. The
// projection maps 0..1 to clip space -1..1, so corner (1, 0) lands at clip (1, -1) and carries uv
// (1, 0).
void DrawFullScreenQuad(RenderTexture* dest, const Material& material, int pass) {
    const Shader* shader = &ShaderToDraw(material);
    if (pass < 0 || pass >= shader->passCount()) return;
    const ShaderPass& p = shader->passes()[static_cast<size_t>(pass)];
    ShaderContext ctx(&material);
    ctx.projectionMatrix = Matrix4x4::Ortho(0, 1, 0, 1, -100, 100);
    ctx.mvp = ctx.projectionMatrix;
    ctx.targetSize = {static_cast<float>(dest->width()), static_cast<float>(dest->height())};
    raster::FillCameraValues(ctx);
    const VertexInput corners[4] = {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{1, 1, 0}, {1, 1}}, {{0, 1, 0}, {0, 1}}};
    VertexOutput out[4];
    raster::TransformVertices(p, ctx, corners, out);
    raster::DrawQuads(raster::MakeTarget(dest, WholeTarget(dest)), p, ctx, out);
}

} // namespace

// A viewport is in pixels of one target, so it is dropped on a switch: drawing and clearing then
// cover the whole new target until Viewport is called again.
void OnActiveTargetChanged() { GLNow().hasViewport = false; }

void Graphics::Blit(Texture* source, RenderTexture* dest) {
    if (!dest) dest = RenderTexture::screen();
    // Tested after a null dest has become the screen buffer, so blitting the screen to null also
    // counts as a copy onto itself and does nothing.
    if (!source || source == dest) return;
    if (source->width() == dest->width() && source->height() == dest->height()) {
        // Same size: a straight copy, texel for texel.
        if (auto* rt = dynamic_cast<RenderTexture*>(source)) {
            // Copies colour only; dest keeps its own depth values. The equal sizes checked above
            // keep the copy inside dest's pixels.
            std::copy(rt->pixels().begin(), rt->pixels().end(), dest->pixels().begin());
        } else {
            std::span<Color> out = dest->pixels();
            const int w = dest->width(), h = dest->height();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) out[size_t(y) * size_t(w) + size_t(x)] = source->GetPixel(x, y);
        }
        return;
    }
    Blit(source, dest, &CopyMaterial(), 0);
}

void Graphics::Blit(Texture* source, RenderTexture* dest, Material* material, int pass) {
    if (!material) {
        Blit(source, dest);
        return;
    }
    if (!dest) dest = RenderTexture::screen();
    static const int mainTex = Shader::PropertyToID("_MainTex");
    // The material still holds source as "_MainTex" after the blit, and its revision rises with
    // each call.
    material->SetTexture(mainTex, source);
    if (pass >= 0) {
        DrawFullScreenQuad(dest, *material, pass);
        return;
    }
    // The passes run in order over the same dest, so a later one works on top of what an earlier
    // one left, while source stays the input of them all.
    const int count = ShaderToDraw(*material).passCount();
    for (int i = 0; i < count; ++i) DrawFullScreenQuad(dest, *material, i);
}

void Graphics::DrawMesh(const MeshDraw& draw, std::span<const VertexInput> vertices, std::span<const int> indices) {
    if (!draw.material || vertices.empty() || indices.size() < 3) return;
    RenderTexture* dest = draw.target ? draw.target : RenderTexture::screen();
    raster::Target target = raster::MakeTarget(dest, draw.viewport);
    if (draw.hasScissor) {
        // Whole pixels whose centres lie inside the scissor rect.
        const auto edge = [](float v) { return static_cast<int>(std::ceil(v - 0.5f)); };
        // Pixel i has its centre at i + 0.5, so ceil(v - 0.5) is the first pixel at or past an
        // edge: inclusive as the lower bound, exclusive as the upper. A scissor from x 10.2 to
        // 13.6 gives 10 and 14, hence pixels 10 to 13. Two scissors sharing an edge neither
        // overlap nor leave a gap.
        target.clipX0 = std::max(target.clipX0, edge(draw.scissor.xMin()));
        target.clipY0 = std::max(target.clipY0, edge(draw.scissor.yMin()));
        target.clipX1 = std::min(target.clipX1, edge(draw.scissor.xMax()));
        target.clipY1 = std::min(target.clipY1, edge(draw.scissor.yMax()));
        if (target.clipX0 >= target.clipX1 || target.clipY0 >= target.clipY1) return;
    }

    ShaderContext ctx(draw.material);
    ctx.SetOverrides(draw.overrides);
    ctx.modelMatrix = draw.model;
    ctx.viewMatrix = draw.view;
    ctx.projectionMatrix = draw.projection;
    // Applied right to left: model to world, world to view, view to clip. The order of the factors
    // matters.
    ctx.mvp = draw.projection * draw.view * draw.model;
    ctx.targetSize = {static_cast<float>(dest->width()), static_cast<float>(dest->height())};
    raster::FillCameraValues(ctx);

    // Transformed once per pass; the triangles are gathered by index. The buffers are kept between
    // draws (the UI draws hundreds of small meshes a frame).
    static std::vector<VertexOutput> transformed, triangles;
    // Sized like vertices, so an index that passes the range test against vertices.size() is valid
    // here too. The static buffers serve all DrawMesh calls; one started from inside a pass would
    // overwrite them.
    transformed.resize(vertices.size());
    const Shader& shader = ShaderToDraw(*draw.material);
    for (const ShaderPass& pass : shader.passes()) {
        raster::TransformVertices(pass, ctx, vertices, transformed);
        triangles.clear();
        // Trailing indices that make no full triangle are ignored: with 7 indices, i takes 0 and 3
        // and the last index is left over.
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
            const int n = static_cast<int>(vertices.size());
            if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
            triangles.push_back(transformed[size_t(a)]);
            triangles.push_back(transformed[size_t(b)]);
            triangles.push_back(transformed[size_t(c)]);
        }
        raster::DrawTriangles(target, pass, ctx, triangles);
    }
}

// Saves copies and leaves the current matrices in place, so later changes build on them until
// PopMatrix brings the saved pair back.
void GL::PushMatrix() {
    GLState& s = GLNow();
    s.stack.emplace_back(s.modelview, s.projection);
}

void GL::PopMatrix() {
    GLState& s = GLNow();
    if (s.stack.empty()) {
        Log::Warning("GL.PopMatrix: the matrix stack is empty");
        return;
    }
    s.modelview = s.stack.back().first;
    s.projection = s.stack.back().second;
    s.stack.pop_back();
}

void GL::LoadOrtho() {
    GLState& s = GLNow();
    // z from -100 to 100 stays inside, so callers may put small indices into z.
    s.projection = Matrix4x4::Ortho(0, 1, 0, 1, -100, 100);
    s.modelview = Matrix4x4::identity;
}

void GL::LoadIdentity() { GLNow().modelview = Matrix4x4::identity; }
void GL::LoadProjectionMatrix(const Matrix4x4& projection) { GLNow().projection = projection; }
// m goes on the right, so it acts on vertices before what is already loaded: a rotation multiplied
// in after a translation turns the shape first, then moves it.
void GL::MultMatrix(const Matrix4x4& m) { GLNow().modelview = GLNow().modelview * m; }
Matrix4x4 GL::modelview() { return GLNow().modelview; }
Matrix4x4 GL::projection() { return GLNow().projection; }

// Kept as given; MakeTarget derives the clip bounds from it at each Clear and End, against the
// target active at that moment.
void GL::Viewport(Rect pixelRect) {
    GLState& s = GLNow();
    s.hasViewport = true;
    s.viewport = pixelRect;
}

void GL::Clear(bool clearDepth, bool clearColor, engine::Color backgroundColor, float depth) {
    RenderTexture* target = RenderTexture::activeOrScreen();
    GLState& s = GLNow();
    if (!s.hasViewport) {
        target->Clear(clearDepth, clearColor, backgroundColor, depth);
        return;
    }
    const raster::Target t = raster::MakeTarget(target, s.viewport);
    const size_t w = size_t(target->width());
    for (int y = t.clipY0; y < t.clipY1; ++y) {
        // Pixels are stored row by row, with the end exclusive. For width 100, row 2 and clip x 10
        // to 20, this fills indices 210 to 219.
        const size_t from = size_t(y) * w + size_t(t.clipX0), to = size_t(y) * w + size_t(t.clipX1);
        if (clearColor) std::fill(target->pixels().begin() + from, target->pixels().begin() + to, backgroundColor);
        if (clearDepth && target->hasDepthBuffer())
            std::fill(target->depthPixels().begin() + from, target->depthPixels().begin() + to, depth);
    }
}

// Discards vertices left by a batch that was never drawn. The mode is not checked until End.
void GL::Begin(int mode) {
    GLState& s = GLNow();
    s.mode = mode;
    s.vertices.clear();
}

void GL::TexCoord2(float u, float v) { GLNow().current.uv = {u, v}; }

void GL::MultiTexCoord2(int unit, float u, float v) {
    VertexInput& c = GLNow().current;
    switch (unit) {
    case 0: c.uv = {u, v}; break;
    case 1: c.uv1 = {u, v}; break;
    case 2: c.uv2 = {u, v}; break;
    case 3: c.uv3 = {u, v}; break;
    default: break; // units past 3 have no place in the vertex
    }
}

void GL::Color(engine::Color color) { GLNow().current.color = color; }

void GL::Vertex3(float x, float y, float z) {
    GLState& s = GLNow();
    // A copy, so attributes set after this call affect only later vertices.
    VertexInput v = s.current;
    v.position = {x, y, z};
    s.vertices.push_back(v);
}

void GL::End() {
    GLState& s = GLNow();
    const int mode = s.mode;
    // Cleared ahead of the early returns, so a second End without a new Begin warns instead of
    // drawing again.
    s.mode = -1;
    if (mode != QUADS && mode != TRIANGLES) {
        Log::Warning("GL.End: no GL.Begin with QUADS or TRIANGLES before it");
        return;
    }
    const auto* material = static_cast<const Material*>(s.materialRef.Get());
    // The weak reference must still lead to the pointer SetPass stored; a material gone since then
    // counts as none selected. The warning is not repeated until Reset.
    if (!material || material != s.material || s.pass < 0) {
        if (!s.warnedNoPass) Log::Warning("GL.End: no material pass selected (Material.SetPass); nothing drawn");
        s.warnedNoPass = true;
        return;
    }
    const Shader* shader = &ShaderToDraw(*material);
    // SetShader may have given the material a shader with fewer passes since Material::SetPass
    // checked the range, so the index is tested again before use.
    if (s.pass >= shader->passCount()) return;
    const ShaderPass& pass = shader->passes()[static_cast<size_t>(s.pass)];

    RenderTexture* target = RenderTexture::activeOrScreen();
    ShaderContext ctx(material);
    ctx.modelMatrix = s.modelview;
    ctx.projectionMatrix = s.projection;
    ctx.mvp = s.projection * s.modelview;
    ctx.targetSize = {static_cast<float>(target->width()), static_cast<float>(target->height())};
    raster::FillCameraValues(ctx);

    s.transformed.resize(s.vertices.size());
    raster::TransformVertices(pass, ctx, s.vertices, s.transformed);
    const raster::Target t = raster::MakeTarget(target, s.hasViewport ? s.viewport : WholeTarget(target));
    if (mode == QUADS)
        raster::DrawQuads(t, pass, ctx, s.transformed);
    else
        raster::DrawTriangles(t, pass, ctx, s.transformed);
    s.vertices.clear();
}

// Stores the choice unchecked, since Material::SetPass tests the range first. It holds for every
// later batch until another SetPass or Reset.
void GL::SetPass(const Material* material, int pass) {
    GLState& s = GLNow();
    s.material = material;
    s.materialRef = ObjectRef(material);
    s.pass = pass;
}

void GL::Reset() {
    GLState& s = GLNow();
    // A fresh state also drops the viewport, pending vertices and current attributes, and lets the
    // missing-pass warning appear again.
    s = GLState{};
}

} // namespace engine
