#pragma once
// The mesh a UI graphic builds for itself: vertices (position in the graphic's local space, colour,
// texture coordinates) and triangles by vertex index. A graphic fills one in OnPopulateMesh; its
// mesh modifiers (outlines, gradients) may rewrite it before it is drawn. Main thread only.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

struct UIVertex {
    Vector3 position;
    Color color{1, 1, 1, 1};
    Vector2 uv0;
    Vector2 uv1;
    Vector3 normal{0, 0, -1};
    Vector4 tangent{1, 0, 0, -1};

    static const UIVertex simpleVert;
};

class VertexHelper {
public:
    void Clear();
    int currentVertCount() const { return static_cast<int>(tVerts.size()); }
    int currentIndexCount() const { return static_cast<int>(tIndices.size()); }

    void AddVert(Vector3 position, Color color, Vector2 uv0, Vector2 uv1 = {});
    void AddVert(const UIVertex& v);
    void AddTriangle(int idx0, int idx1, int idx2);
    // Four vertices in order (bottom-left, top-left, top-right, bottom-right) and two triangles
    // 0-1-2, 2-3-0.
    void AddUIVertexQuad(const UIVertex quad[4]);

    void PopulateUIVertex(UIVertex& vertex, int i) const { vertex = tVerts[static_cast<size_t>(i)]; }
    void SetUIVertex(const UIVertex& vertex, int i) { tVerts[static_cast<size_t>(i)] = vertex; }

    const std::vector<UIVertex>& vertices() const { return tVerts; }
    const std::vector<int>& indices() const { return tIndices; }
    std::vector<UIVertex>& vertices() { return tVerts; }
    std::vector<int>& indices() { return tIndices; }

private:
    std::vector<UIVertex> tVerts;
    std::vector<int> tIndices;
};

} // namespace engine
