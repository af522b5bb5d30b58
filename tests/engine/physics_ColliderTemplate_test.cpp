/*
 * Checks that a JSON template becomes working colliders: the text is parsed into an
 * ObjectTemplate, instantiated as game objects and then met by 2D and 3D casts. The component
 * types are registered by the fixture ahead of each test body, before the parsing that names them.
 * The expected distances follow from the numbers in the JSON, so editing a field there means
 * working out the casts again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/physics/SphereCollider.h"

namespace {
using namespace engine;

// mScope is built with the fixture, so it exists before SetUp registers the types and lasts until
// the test is over.
class ColliderTemplateTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterPhysicsComponents(); }
    EngineScope mScope;
};

TEST_F(ColliderTemplateTest, TemplatesSetEveryColliderFieldAndCastsSeeThem) {
    std::string error;
    auto t = ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Map", "children": [
        {"name": "Wall", "layer": 8, "components": [
            {"type": "BoxCollider2D", "fields": {"size": [2, 4], "offset": [0, 1]}}]},
        {"name": "Tower", "components": [
            {"type": "CircleCollider2D", "fields": {"radius": 1.5, "offset": [10, 0]}}]},
        {"name": "Gate", "components": [
            {"type": "PolygonCollider2D", "fields": {"points": [[20, -1], [22, 0], [20, 1]], "offset": [0, 0]}},
            {"type": "CircleCollider2D", "enabled": false, "fields": {"radius": 5}}]},
        {"name": "Rock", "components": [
            {"type": "BoxCollider", "fields": {"center": [0, 0, 10], "size": [2, 2, 4]}},
            {"type": "SphereCollider", "fields": {"center": [0, 0, 30], "radius": 2}}]}
    ]}})",
                                   "Map.prefab", &error);
    ASSERT_TRUE(t) << error;
    GameObject* map = t->Instantiate();
    ASSERT_NE(map, nullptr);

    auto* wall = map->transform()->Find("Wall")->gameObject()->GetComponent<BoxCollider2D>();
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->size, (Vector2{2, 4}));
    EXPECT_EQ(wall->offset, (Vector2{0, 1}));
    auto* gate = map->transform()->Find("Gate")->gameObject()->GetComponent<PolygonCollider2D>();
    ASSERT_NE(gate, nullptr);
    ASSERT_EQ(gate->points.size(), 3u);
    EXPECT_EQ(gate->points[1], (Vector2{22, 0}));

    // The wall spans y -1..3 on layer 8; a mask without layer 8 passes it and meets the tower.
    RaycastHit2D up = Physics2D::Raycast({0, -5}, {0, 1});
    ASSERT_TRUE(up);
    EXPECT_EQ(up.collider, wall);
    // Offset 1 and height 4 put the bottom edge at 1 - 2 = -1, which is 4 above the start at -5.
    EXPECT_NEAR(up.distance, 4, 1e-4f);
    RaycastHit2D right = Physics2D::Raycast({-5, 0}, {1, 0}, INFINITY, ~(1 << 8));
    ASSERT_TRUE(right);
    EXPECT_EQ(right.collider->gameObject()->GetName(), "Tower");
    // The circle's near side is at 10 - 1.5 = 8.5, and the ray starts at -5.
    EXPECT_NEAR(right.distance, 13.5f, 1e-4f);
    EXPECT_EQ(Physics2D::RaycastAll({-5, 0}, {1, 0}).size(), 3u) << "the disabled circle stays out";
    // At x = 21 the triangle reaches half a unit up and down, so the point is well inside it.
    EXPECT_EQ(Physics2D::OverlapPoint({21, 0}), gate);

    std::vector<RaycastHit> hits = Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}));
    ASSERT_EQ(hits.size(), 2u);
    // The box's front is at 10 - 4 / 2 = 8 and the sphere's at 30 - 2 = 28; the nearer one must
    // come first.
    EXPECT_NEAR(hits[0].distance, 8, 1e-4f);
    EXPECT_NEAR(hits[1].distance, 28, 1e-4f);

    // The copy stands in the same place as its source, so queries that met one collider there now
    // meet two.
    GameObject* copy = Instantiate(map);
    auto* copiedGate = copy->transform()->Find("Gate")->gameObject()->GetComponent<PolygonCollider2D>();
    ASSERT_NE(copiedGate, nullptr);
    EXPECT_NE(copiedGate, gate);
    EXPECT_EQ(copiedGate->points.size(), 3u);
    EXPECT_EQ(Physics2D::OverlapPointAll({21, 0}).size(), 2u) << "the copy's gate takes part too";
    EXPECT_EQ(Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1})).size(), 4u);
}

TEST_F(ColliderTemplateTest, EachColliderDeclaresItsFields) {
    struct Case {
        const char* type;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {{"BoxCollider2D", {"size", "offset"}},
                                     {"CircleCollider2D", {"radius", "offset"}},
                                     {"PolygonCollider2D", {"points", "offset"}},
                                     {"BoxCollider", {"center", "size"}},
                                     {"SphereCollider", {"center", "radius"}}};
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const FieldInfo& f : ComponentRegistry::Fields(c.type)) names.push_back(f.name);
        // Comparing whole vectors checks the order and number of the fields too, so adding or
        // moving a declared field means changing the table above.
        EXPECT_EQ(names, c.fields) << c.type;
    }
}

} // namespace
