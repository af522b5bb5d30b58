/*
 * Checks that components can be made from a registered type name, that an unknown name gives null,
 * and that a registered name stays known across Engine::Reset.
 */
#include "engine/core/ComponentRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/RectTransform.h"

using namespace engine;
using ::testing::Contains;

namespace {

class Widget : public Component {
public:
    const char* TypeName() const override { return "Test.Widget"; }
};

TEST(ComponentRegistryTest, CreatesRegisteredTypesByName) {
    // Registrations last for the process: a fresh name each run keeps the test repeatable.
    static int run = 0;
    const std::string name = "Test.Widget" + std::to_string(++run);
    EXPECT_TRUE(ComponentRegistry::IsRegistered("Transform"));
    // The built-in names work without a registration in this test.
    EXPECT_NE(dynamic_cast<RectTransform*>(ComponentRegistry::Create("RectTransform").get()), nullptr);
    EXPECT_EQ(ComponentRegistry::Create(name), nullptr);

    ComponentRegistry::Register<Widget>(name);
    std::unique_ptr<Component> w = ComponentRegistry::Create(name);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->TypeName(), "Test.Widget");
    // A component fresh from the registry belongs to no object yet; the caller owns it through the
    // unique_ptr.
    EXPECT_EQ(w->gameObject(), nullptr);
    EXPECT_THAT(ComponentRegistry::Names(), Contains(name));

    Engine::Reset(); // registrations survive a reset
    EXPECT_TRUE(ComponentRegistry::IsRegistered(name));
}

} // namespace
