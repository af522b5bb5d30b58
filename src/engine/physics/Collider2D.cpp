/*
 * Runs all 2D shape queries on one cached world shape, which derived classes build through
 * BuildShape. Each query calls Shape(), which asks ShapeChanged whether to rebuild, and then
 * branches into circle or polygon work. Rebuilding also fits the reach circle that lets CastRay
 * drop distant polygons before walking their edges. A collider without an object or shape gives
 * empty answers.
 */
#include "engine/physics/Collider2D.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {

std::vector<Collider2D*>& Registry() {
    static std::vector<Collider2D*> colliders;
    return colliders;
}

float Cross(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }

Vector2 ClosestOnSegment(Vector2 a, Vector2 b, Vector2 p) {
    Vector2 e = b - a;
    float len2 = e.sqrMagnitude();
    // Two equal points make an edge of no length, which would divide by zero below.
    if (len2 == 0) return a;
    // For a = (0, 0), b = (4, 0) and p = (6, 3) this is 24 / 16 = 1.5, clamped to 1, so the end b
    // is nearest.
    float t = std::clamp(Vector2::Dot(p - a, e) / len2, 0.0f, 1.0f);
    return a + e * t;
}

// Even-odd rule, which is right for concave outlines too; points on an edge count as inside.
bool InsidePolygon(const std::vector<Vector2>& pts, Vector2 p) {
    bool inside = false;
    size_t n = pts.size();
    // Starting j at the last point includes the closing edge.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        Vector2 a = pts[j], b = pts[i];
        // The tolerance grows with the coordinates, as float rounding does: 0.01 at 1000.
        float tol = 1e-5f * std::max({1.0f, std::abs(a.x), std::abs(a.y)});
        if ((ClosestOnSegment(a, b, p) - p).sqrMagnitude() <= tol * tol) return true;
        // A corner level with p counts as not above it, so a ray through it is not counted twice.
        // Horizontal edges fail the test, which keeps the division below from meeting zero.
        if ((a.y > p.y) != (b.y > p.y)) {
            float x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < x) inside = !inside;
        }
    }
    return inside;
}

} // namespace

Collider2D::Collider2D() { Registry().push_back(this); }

Collider2D::~Collider2D() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

const std::vector<Collider2D*>& Collider2D::All() { return Registry(); }

Vector2 Collider2D::ToWorld(Vector2 local) const {
    Vector3 w = transform()->TransformPoint({local.x, local.y, 0});
    return {w.x, w.y};
}

float Collider2D::RadiusScale() const {
    Vector3 s = transform()->lossyScale();
    return std::max(std::abs(s.x), std::abs(s.y));
}

const WorldShape2D* Collider2D::Shape() const {
    const GameObject* go = gameObject();
    if (!go) return nullptr;
    if (ShapeChanged(mCache, go->transform()->worldStamp())) RebuildShape();
    return bHasShape ? &mShape : nullptr;
}

// Apart from the check above, which stays small enough to inline into every cast.
void Collider2D::RebuildShape() const {
    // BuildShape appends, so corners of the previous build must go first.
    mShape.points.clear();
    bHasShape = BuildShape(mShape);
    if (bHasShape && mShape.circle) {
        mShape.reachCenter = mShape.center;
        mShape.reach = mShape.radius;
    } else if (bHasShape) {
        // Relies on BuildShape returning true for a polygon only when it has points.
        Vector2 lo = mShape.points[0], hi = mShape.points[0];
        for (Vector2 p : mShape.points) {
            lo = Vector2::Min(lo, p);
            hi = Vector2::Max(hi, p);
        }
        mShape.reachCenter = (lo + hi) * 0.5f;
        float r2 = 0;
        for (Vector2 p : mShape.points) r2 = std::max(r2, (p - mShape.reachCenter).sqrMagnitude());
        // The farthest corner sets the reach: an upright 2 by 4 box gets sqrt(1 + 4), about 2.24.
        mShape.reach = std::sqrt(r2);
    }
}

Bounds Collider2D::bounds() const {
    const WorldShape2D* s = Shape();
    float z = gameObject() ? transform()->position().z : 0;
    Bounds b;
    if (!s) return b;
    if (s->circle) return Bounds({s->center.x, s->center.y, z}, {s->radius * 2, s->radius * 2, 0});
    Vector2 lo = s->points[0], hi = s->points[0];
    for (Vector2 p : s->points) {
        lo = Vector2::Min(lo, p);
        hi = Vector2::Max(hi, p);
    }
    b.SetMinMax({lo.x, lo.y, z}, {hi.x, hi.y, z});
    return b;
}

bool Collider2D::OverlapPoint(Vector2 point) const {
    const WorldShape2D* s = Shape();
    if (!s) return false;
    if (s->circle) return (point - s->center).sqrMagnitude() <= s->radius * s->radius;
    return InsidePolygon(s->points, point);
}

Vector2 Collider2D::ClosestPoint(Vector2 point) const {
    const WorldShape2D* s = Shape();
    if (!s) return point;
    if (s->circle) {
        Vector2 d = point - s->center;
        float len = d.magnitude();
        // The division runs only when len exceeds the radius, so len is not zero there.
        return len <= s->radius ? point : s->center + d * (s->radius / len);
    }
    if (InsidePolygon(s->points, point)) return point;
    Vector2 best = s->points[0];
    float bestD = INFINITY;
    for (size_t i = 0, n = s->points.size(); i < n; ++i) {
        // The modulo joins the last point back to the first.
        Vector2 c = ClosestOnSegment(s->points[i], s->points[(i + 1) % n], point);
        float d = (c - point).sqrMagnitude();
        if (d < bestD) {
            bestD = d;
            best = c;
        }
    }
    return best;
}

bool Collider2D::CastRay(Vector2 o, Vector2 d, float maxDistance, float& distance, Vector2& normal) const {
    const WorldShape2D* s = Shape();
    if (!s) return false;
    if (!s->circle) {
        // Outside the reach circle the origin is outside the shape; a ray that misses the circle,
        // or meets it beyond the cast's length, misses the shape.
        Vector2 f = o - s->reachCenter;
        float k = f.sqrMagnitude() - s->reach * s->reach * (1 + 1e-5f) - 1e-6f;
        if (k > 0) {
            float b = Vector2::Dot(f, d);
            float disc = b * b - k;
            float beyond = -b - maxDistance; // entry beyond the length: -b - sqrt(disc) > maxDistance
            // Compares squares to avoid a root. From 10 away, heading at a reach of 2 with length
            // 5, disc is about 4 and beyond is 5; 25 > 4 rejects, as entry lies near 8.
            if (b > 0 || disc < 0 || (beyond > 0 && beyond * beyond > disc)) return false;
        }
    }
    if (s->circle) {
        Vector2 f = o - s->center;
        float c = f.sqrMagnitude() - s->radius * s->radius;
        if (c <= 0) {
            distance = 0;
            normal = -d;
            return true;
        }
        float b = Vector2::Dot(f, d);
        float disc = b * b - c;
        if (disc < 0) return false;
        float t = -b - std::sqrt(disc);
        // The origin is outside here, so a negative t means the circle lies behind.
        if (t < 0 || t > maxDistance) return false;
        distance = t;
        normal = (f + d * t).normalized();
        return true;
    }
    // Must come before the edge walk, which would report the far side as the hit for an origin
    // inside.
    if (InsidePolygon(s->points, o)) {
        distance = 0;
        normal = -d;
        return true;
    }
    float best = INFINITY;
    Vector2 bestEdge{};
    for (size_t i = 0, n = s->points.size(); i < n; ++i) {
        Vector2 a = s->points[i];
        Vector2 e = s->points[(i + 1) % n] - a;
        float denom = Cross(d, e);
        if (std::abs(denom) < 1e-12f) continue; // parallel: the neighbouring edges decide
        Vector2 ao = a - o;
        // Solves o + d * t = a + e * u. With o = (0, 0), d = (1, 0), a = (3, -1) and e = (0, 2),
        // denom is 2, t is 6 / 2 = 3 and u is 1 / 2, so the edge is met halfway along.
        float t = Cross(ao, e) / denom;
        float u = Cross(ao, d) / denom;
        if (t >= 0 && u >= 0 && u <= 1 && t < best) {
            best = t;
            bestEdge = e;
        }
    }
    if (!std::isfinite(best) || best > maxDistance) return false; // no edge met, or met too far
    distance = best;
    Vector2 n{bestEdge.y, -bestEdge.x};
    n = n.normalized();
    // Choosing the sign by the ray makes the result independent of winding, which a mirroring
    // scale reverses.
    normal = Vector2::Dot(n, d) > 0 ? -n : n; // the face the ray meets looks back at it
    return true;
}

} // namespace engine
