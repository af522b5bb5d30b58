/*
 * Collects a graphic's vertices and triangle indices in two lists, which Clear empties together
 * because the indices are positions in the vertex list.
 */
#include "engine/ui/VertexHelper.h"

namespace engine {

const UIVertex UIVertex::simpleVert{};

void VertexHelper::Clear() {
    tVerts.clear();
    tIndices.clear();
}

void VertexHelper::AddVert(Vector3 position, Color color, Vector2 uv0, Vector2 uv1) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    v.uv1 = uv1;
    tVerts.push_back(v);
}

void VertexHelper::AddVert(const UIVertex& v) { tVerts.push_back(v); }

void VertexHelper::AddTriangle(int idx0, int idx1, int idx2) {
    tIndices.push_back(idx0);
    tIndices.push_back(idx1);
    tIndices.push_back(idx2);
}

void VertexHelper::AddUIVertexQuad(const UIVertex quad[4]) {
    // Taken before the vertices go in, so the indices start past those already there: with 4
    // present, the triangles are 4-5-6 and 6-7-4.
    const int start = currentVertCount();
    for (int i = 0; i < 4; ++i) AddVert(quad[i]);
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

} // namespace engine
