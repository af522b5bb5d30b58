/*
 * Checks the axis-aligned box against answers worked out by hand: how it is built and grown, what
 * it contains or meets, and where rays and nearest points fall on it. The box is given by its
 * centre and full size but keeps half sizes in extents, so the expected corners are the centre
 * minus and plus half the size.
 */
#include "engine/physics/Bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
using namespace engine;

constexpr float kTol = 1e-5f;

bool Near(Vector3 a, Vector3 b) {
    return std::abs(a.x - b.x) < kTol && std::abs(a.y - b.y) < kTol && std::abs(a.z - b.z) < kTol;
}

TEST(BoundsTest, CornersSizeAndNegativeSizes) {
    // Half of (4, 6, 8) is (2, 3, 4), so the corners are (1, 2, 3) minus and plus that.
    Bounds b({1, 2, 3}, {4, 6, 8});
    EXPECT_TRUE(Near(b.extents, {2, 3, 4}));
    EXPECT_TRUE(Near(b.size(), {4, 6, 8}));
    EXPECT_TRUE(Near(b.min(), {-1, -1, -1}));
    EXPECT_TRUE(Near(b.max(), {3, 5, 7}));

    Bounds flipped({0, 0, 0}, {-2, 4, -6});
    EXPECT_TRUE(Near(flipped.min(), {-1, -2, -3})) << "min stays below max";

    Bounds m;
    m.SetMinMax({5, 1, -2}, {1, 3, 2}); // corners given in any order
    EXPECT_TRUE(Near(m.center, {3, 2, 0}));
    EXPECT_TRUE(Near(m.extents, {2, 1, 2}));

    // The amount is added to the full size, not to the extents: (4, 2, 4) becomes (6, 4, 6).
    m.Expand(2);
    EXPECT_TRUE(Near(m.size(), {6, 4, 6}));
    m.Expand(-100);
    EXPECT_TRUE(Near(m.size(), {0, 0, 0})) << "shrinking stops at nothing";
}

TEST(BoundsTest, ContainsEncapsulateAndIntersects) {
    Bounds b({0, 0, 0}, {2, 2, 2});
    struct Case {
        Vector3 p;
        bool inside;
    };
    const std::vector<Case> points = {{{0, 0, 0}, true},      {{1, 1, 1}, true},       {{-1, 0.5f, -1}, true},
                                      {{1.01f, 0, 0}, false}, {{0, -1.01f, 0}, false}, {{0, 0, 1.5f}, false}};
    for (const Case& c : points) EXPECT_EQ(b.Contains(c.p), c.inside) << c.p;

    Bounds grown = b;
    grown.Encapsulate(Vector3{3, -2, 0});
    EXPECT_TRUE(Near(grown.min(), {-1, -2, -1}));
    EXPECT_TRUE(Near(grown.max(), {3, 1, 1}));
    // This box spans z 9.5 to 10.5 and lies within the grown box on x and y, so only the upper z
    // may move.
    grown.Encapsulate(Bounds({0, 0, 10}, {1, 1, 1}));
    EXPECT_TRUE(Near(grown.max(), {3, 1, 10.5f}));
    EXPECT_TRUE(Near(grown.min(), {-1, -2, -1}));

    struct Pair {
        Bounds other;
        bool meets;
    };
    const std::vector<Pair> pairs = {
        {Bounds({1.5f, 0, 0}, {1, 1, 1}), true},                                                    // overlapping
        {Bounds({2, 0, 0}, {2, 2, 2}), true},                                                       // touching faces
        {Bounds({2.01f, 0, 0}, {2, 2, 2}), false},   {Bounds({0, 0, 0}, {0.5f, 0.5f, 0.5f}), true}, // inside
        {Bounds({1.5f, 1.5f, 5}, {1, 1, 1}), false}, // apart on one axis only
    };
    // Asked both ways round, because the answer must not depend on which box is the caller.
    for (const Pair& p : pairs) {
        EXPECT_EQ(b.Intersects(p.other), p.meets) << p.other.center;
        EXPECT_EQ(p.other.Intersects(b), p.meets) << p.other.center;
    }
}

TEST(BoundsTest, RaysAndClosestPoints) {
    Bounds b({0, 0, 10}, {2, 4, 2});
    struct Case {
        std::string name;
        Ray ray;
        bool meets;
        float distance;
    };
    // The box spans y -2 to 2 and z 9 to 11. The slanted ray reaches z = 9 after 9/5 of (0, 1, 5),
    // at y = 1.8, so it meets the near face; the distance is that share of the length sqrt(26).
    const std::vector<Case> cases = {
        {"straight on", Ray({0, 0, 0}, {0, 0, 1}), true, 9},
        {"slanted", Ray({0, 0, 0}, {0, 1, 5}), true, std::sqrt(26.0f) * 9 / 5},
        {"passing above", Ray({0, 2.5f, 0}, {0, 0, 1}), false, 0},
        {"pointing away", Ray({0, 0, 0}, {0, 0, -1}), false, 0},
        {"parallel inside the slab", Ray({0, 1.5f, 0}, {0, 0, 1}), true, 9},
        {"starts inside", Ray({0, 0, 10}, {1, 0, 0}), true, 0},
        {"box behind a slanted ray", Ray({0, 0, 20}, {0, 1, 1}), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that no hit can give, so a hit that leaves d unset fails, even where 0 is
        // expected. After a miss d is not checked.
        float d = -1;
        EXPECT_EQ(b.IntersectRay(c.ray, d), c.meets);
        EXPECT_EQ(b.IntersectRay(c.ray), c.meets);
        if (c.meets) {
            EXPECT_NEAR(d, c.distance, 1e-4f);
        }
    }
    EXPECT_TRUE(Near(b.ClosestPoint({5, -5, 10}), {1, -2, 10}));
    EXPECT_TRUE(Near(b.ClosestPoint({0.5f, 0.5f, 9.5f}), {0.5f, 0.5f, 9.5f}));
    // The nearest point of the box is (1, 0, 11), which is 3 away on x and 3 on z.
    EXPECT_NEAR(b.SqrDistance({4, 0, 14}), 9 + 9, kTol);
}

} // namespace
