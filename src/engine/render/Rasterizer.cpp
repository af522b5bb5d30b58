// The one rasterizer: clips triangles in clip space, maps them onto the target's viewport with
// 8 bits of sub-pixel precision and fills the pixels whose centres they cover. Edge functions are
// exact integers and a top-left rule decides pixels on an edge, so two triangles sharing an edge
// never both draw (or both miss) a pixel on it: a blended quad shows no seam. Attributes are
// interpolated perspective-correct; depth linearly in screen space, as hardware does.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/render/Camera.h"
#include "engine/render/RenderState.h"

namespace engine::raster {
namespace {

// Attributes carried through clipping and interpolation: colour (0..3), two varyings (4..11), uv
// (12, 13): the groups of four start at multiples of four.
constexpr int kAttributes = 14;
static_assert(std::is_trivially_copyable_v<Color> && sizeof(Color) == 4 * sizeof(float));
static_assert(std::is_trivially_copyable_v<Vector4> && sizeof(Vector4) == 4 * sizeof(float));
static_assert(std::is_trivially_copyable_v<Vector2> && sizeof(Vector2) == 2 * sizeof(float));

struct ClipVertex {
    Vector4 position;
    float a[kAttributes];
};

ClipVertex ToClip(const VertexOutput& v) {
    ClipVertex c{v.clipPosition, {}};
    c.a[0] = v.color.r, c.a[1] = v.color.g, c.a[2] = v.color.b, c.a[3] = v.color.a;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k) c.a[4 + i * 4 + k] = v.varying[i][k];
    c.a[12] = v.uv.x, c.a[13] = v.uv.y;
    return c;
}

ClipVertex Lerp(const ClipVertex& p, const ClipVertex& q, float t) {
    ClipVertex r;
    r.position = p.position + (q.position - p.position) * t;
    for (int k = 0; k < kAttributes; ++k) r.a[k] = p.a[k] + (q.a[k] - p.a[k]) * t;
    return r;
}

// Signed distance to one of the six frustum planes (inside >= 0).
float PlaneDistance(const Vector4& p, int plane) {
    switch (plane) {
    case 0: return p.w + p.x;
    case 1: return p.w - p.x;
    case 2: return p.w + p.y;
    case 3: return p.w - p.y;
    case 4: return p.w + p.z;
    default: return p.w - p.z;
    }
}

// Sutherland-Hodgman against the frustum; a triangle becomes a convex polygon of up to 9 vertices.
int ClipPolygon(ClipVertex* poly, int count, ClipVertex* scratch) {
    for (int plane = 0; plane < 6 && count > 0; ++plane) {
        bool allInside = true;
        for (int i = 0; i < count; ++i) allInside = allInside && PlaneDistance(poly[i].position, plane) >= 0;
        if (allInside) continue;
        int out = 0;
        for (int i = 0; i < count; ++i) {
            const ClipVertex& p = poly[i];
            const ClipVertex& q = poly[(i + 1) % count];
            const float dp = PlaneDistance(p.position, plane), dq = PlaneDistance(q.position, plane);
            if (dp >= 0) scratch[out++] = p;
            if ((dp >= 0) != (dq >= 0)) scratch[out++] = Lerp(p, q, dp / (dp - dq));
        }
        std::copy(scratch, scratch + out, poly);
        count = out;
    }
    return count;
}

// A vertex ready to fill: fixed-point position, device depth and attributes divided by w.
struct ScreenVertex {
    int64_t x, y;             // 1/256 pixel
    float depth;              // 0..1
    float a[kAttributes + 1]; // attributes / w, then 1 / w
};

constexpr int64_t kSub = 256;

bool ToScreen(const ClipVertex& c, const Target& t, ScreenVertex& s) {
    const float w = c.position.w;
    if (!(w > 0)) return false;
    const float invW = 1.0f / w;
    const float nx = c.position.x * invW, ny = c.position.y * invW, nz = c.position.z * invW;
    const double sx = t.viewport.x + (nx * 0.5 + 0.5) * t.viewport.width;
    const double sy = t.viewport.y + (ny * 0.5 + 0.5) * t.viewport.height;
    s.x = std::llround(sx * kSub);
    s.y = std::llround(sy * kSub);
    s.depth = std::clamp(nz * 0.5f + 0.5f, 0.0f, 1.0f);
    for (int k = 0; k < kAttributes; ++k) s.a[k] = c.a[k] * invW;
    s.a[kAttributes] = invW;
    return true;
}

inline Color Blend(BlendMode mode, Color src, Color dst) {
    if (mode == BlendMode::Off) return src;
    const float a = src.a, ia = 1.0f - a;
    return {src.r * a + dst.r * ia, src.g * a + dst.g * ia, src.b * a + dst.b * ia, a + dst.a * ia};
}

// Whether pixels exactly on the edge a->b belong to the triangle: the top and left edges do. The
// rule depends on the edge's direction only, so of two triangles sharing it exactly one takes them.
inline bool IsTopLeft(const ScreenVertex& a, const ScreenVertex& b) {
    const int64_t dx = b.x - a.x, dy = b.y - a.y;
    return dy < 0 || (dy == 0 && dx > 0);
}

void FillTriangle(const Target& t, const ShaderPass& pass, const ShaderContext& ctx, ScreenVertex v0, ScreenVertex v1,
                  ScreenVertex v2) {
    int64_t area = (v1.x - v0.x) * (v2.y - v0.y) - (v1.y - v0.y) * (v2.x - v0.x);
    if (area == 0) return;
    if (area < 0) { // no culling: mirrored sprites draw too
        std::swap(v1, v2);
        area = -area;
    }
    const int64_t minX = std::min({v0.x, v1.x, v2.x}), maxX = std::max({v0.x, v1.x, v2.x});
    const int64_t minY = std::min({v0.y, v1.y, v2.y}), maxY = std::max({v0.y, v1.y, v2.y});
    // Pixels whose centres (x + 0.5) may lie inside.
    const int x0 = std::max<int64_t>(t.clipX0, (minX - kSub / 2 + kSub - 1) / kSub - 1);
    const int x1 = std::min<int64_t>(t.clipX1 - 1, maxX / kSub + 1);
    const int y0 = std::max<int64_t>(t.clipY0, (minY - kSub / 2 + kSub - 1) / kSub - 1);
    const int y1 = std::min<int64_t>(t.clipY1 - 1, maxY / kSub + 1);
    if (x0 > x1 || y0 > y1) return;

    // Edge e is opposite vertex e: E0 over v1->v2, E1 over v2->v0, E2 over v0->v1. For a
    // counter-clockwise triangle each is positive inside, and E_e / area is vertex e's weight.
    const ScreenVertex* v[3] = {&v0, &v1, &v2};
    int64_t stepX[3], stepY[3], rowStart[3], bias[3];
    const int64_t px = int64_t(x0) * kSub + kSub / 2, py = int64_t(y0) * kSub + kSub / 2;
    for (int e = 0; e < 3; ++e) {
        const ScreenVertex& a = *v[(e + 1) % 3];
        const ScreenVertex& b = *v[(e + 2) % 3];
        stepX[e] = -(b.y - a.y) * kSub;
        stepY[e] = (b.x - a.x) * kSub;
        rowStart[e] = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
        bias[e] = IsTopLeft(a, b) ? 0 : -1; // E + bias >= 0: edges that are not top-left need E > 0
    }

    // Attributes (divided by w), 1 / w and depth are affine in screen space: start values at the
    // first pixel centre of the box and steps per pixel in x and y, so each pixel adds, not blends.
    constexpr int kValues = kAttributes + 2; // attributes, 1 / w, depth
    float base[kValues], dx[kValues], dy[kValues];
    {
        const double invArea = 1.0 / static_cast<double>(area);
        double w[3], wx[3], wy[3];
        for (int e = 0; e < 3; ++e) {
            w[e] = static_cast<double>(rowStart[e]) * invArea;
            wx[e] = static_cast<double>(stepX[e]) * invArea;
            wy[e] = static_cast<double>(stepY[e]) * invArea;
        }
        for (int k = 0; k < kValues; ++k) {
            const double a0 = k <= kAttributes ? v0.a[k] : v0.depth;
            const double a1 = k <= kAttributes ? v1.a[k] : v1.depth;
            const double a2 = k <= kAttributes ? v2.a[k] : v2.depth;
            base[k] = static_cast<float>(w[0] * a0 + w[1] * a1 + w[2] * a2);
            dx[k] = static_cast<float>(wx[0] * a0 + wx[1] * a1 + wx[2] * a2);
            dy[k] = static_cast<float>(wy[0] * a0 + wy[1] * a1 + wy[2] * a2);
        }
    }
    // All of w the same (orthographic views, blits): no divide per pixel.
    const bool affine = v0.a[kAttributes] == v1.a[kAttributes] && v1.a[kAttributes] == v2.a[kAttributes];
    const float affineW = 1.0f / v0.a[kAttributes];

    RenderTexture& rt = *t.texture;
    const int width = rt.width();
    Color* color = rt.pixels().data();
    float* depthBuffer = rt.hasDepthBuffer() ? rt.depthPixels().data() : nullptr;
    const bool zTest = pass.zTest && depthBuffer, zWrite = pass.zWrite && depthBuffer;
    const FragmentFunction fragment = pass.fragment;
    const bool blend = pass.blend != BlendMode::Off;

    FragmentInput in;
    for (int y = y0; y <= y1; ++y) {
        int64_t e0 = rowStart[0], e1 = rowStart[1], e2 = rowStart[2];
        const size_t row = size_t(y) * size_t(width);
        in.screenPosition.y = static_cast<float>(y) + 0.5f;
        alignas(16) float a[kValues];
        const float rows = static_cast<float>(y - y0);
        for (int k = 0; k < kValues; ++k) a[k] = base[k] + dy[k] * rows;
        for (int x = x0; x <= x1; ++x, e0 += stepX[0], e1 += stepX[1], e2 += stepX[2]) {
            if ((e0 + bias[0]) < 0 || (e1 + bias[1]) < 0 || (e2 + bias[2]) < 0) {
                for (int k = 0; k < kValues; ++k) a[k] += dx[k];
                continue;
            }
            const float depth = a[kAttributes + 1];
            const size_t index = row + size_t(x);
            if (!(zTest && depth > depthBuffer[index])) {
                const float wInv = affine ? affineW : 1.0f / a[kAttributes];
                // Whole groups of four, multiplied and moved as one: field by field, the fragment's
                // vector reads of them would wait for four separate writes (half again slower).
                alignas(16) float o[kValues];
                for (int k = 0; k < kValues; ++k) o[k] = a[k] * wInv;
                std::memcpy(static_cast<void*>(&in.color), &o[0], sizeof(in.color));
                std::memcpy(static_cast<void*>(&in.varying[0]), &o[4], sizeof(in.varying[0]));
                std::memcpy(static_cast<void*>(&in.varying[1]), &o[8], sizeof(in.varying[1]));
                std::memcpy(static_cast<void*>(&in.uv), &o[12], sizeof(in.uv));
                in.screenPosition.x = static_cast<float>(x) + 0.5f;
                in.depth = depth;

                const Color out = fragment(in, ctx);
                color[index] = blend ? Blend(BlendMode::Alpha, out, color[index]) : out;
                if (zWrite && out.a >= pass.zWriteMinAlpha) depthBuffer[index] = depth;
            }
            for (int k = 0; k < kValues; ++k) a[k] += dx[k];
        }
        for (int e = 0; e < 3; ++e) rowStart[e] += stepY[e];
    }
}

void DrawPolygon(const Target& t, const ShaderPass& pass, const ShaderContext& ctx, ClipVertex* poly, int count) {
    ClipVertex scratch[16];
    count = ClipPolygon(poly, count, scratch);
    if (count < 3) return;
    ScreenVertex s[16];
    for (int i = 0; i < count; ++i)
        if (!ToScreen(poly[i], t, s[i])) return;
    for (int i = 1; i + 1 < count; ++i) FillTriangle(t, pass, ctx, s[0], s[i], s[i + 1]);
}

} // namespace

Target MakeTarget(RenderTexture* texture, Rect viewport) {
    Target t;
    t.texture = texture;
    t.viewport = viewport;
    t.clipX0 = std::clamp(static_cast<int>(std::lround(viewport.xMin())), 0, texture->width());
    t.clipY0 = std::clamp(static_cast<int>(std::lround(viewport.yMin())), 0, texture->height());
    t.clipX1 = std::clamp(static_cast<int>(std::lround(viewport.xMax())), 0, texture->width());
    t.clipY1 = std::clamp(static_cast<int>(std::lround(viewport.yMax())), 0, texture->height());
    return t;
}

void TransformVertices(const ShaderPass& pass, const ShaderContext& ctx, std::span<const VertexInput> in,
                       std::span<VertexOutput> out) {
    const VertexFunction vertex = pass.vertex ? pass.vertex : &DefaultVertex;
    for (size_t i = 0; i < in.size() && i < out.size(); ++i) out[i] = vertex(in[i], ctx);
}

void DrawTriangles(const Target& target, const ShaderPass& pass, const ShaderContext& ctx,
                   std::span<const VertexOutput> vertices) {
    if (!target.texture || !pass.fragment) return;
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
        ClipVertex poly[16] = {ToClip(vertices[i]), ToClip(vertices[i + 1]), ToClip(vertices[i + 2])};
        DrawPolygon(target, pass, ctx, poly, 3);
    }
}

void DrawQuads(const Target& target, const ShaderPass& pass, const ShaderContext& ctx,
               std::span<const VertexOutput> vertices) {
    if (!target.texture || !pass.fragment) return;
    for (size_t i = 0; i + 3 < vertices.size(); i += 4) {
        // Clipped whole, so the diagonal is filled once by the top-left rule.
        ClipVertex poly[16] = {ToClip(vertices[i]), ToClip(vertices[i + 1]), ToClip(vertices[i + 2]),
                               ToClip(vertices[i + 3])};
        DrawPolygon(target, pass, ctx, poly, 4);
    }
}

void FillCameraValues(ShaderContext& ctx) {
    if (const Camera* camera = Camera::current()) {
        ctx.nearClip = camera->nearClipPlane;
        ctx.farClip = camera->farClipPlane;
        ctx.orthographic = camera->orthographic;
    }
}

} // namespace engine::raster
