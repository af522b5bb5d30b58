/*
 * Builds small object trees and checks what game objects report about themselves: creation
 * defaults, tags and layers, component lookup, search by name, path or tag, and copying with
 * Instantiate. Each test runs inside the fixture's EngineScope and works in the active scene, so
 * searches and root counts see just the objects that the test made. Small marker types serve as
 * lookup targets, while a copyable component holding a Transform pointer shows how references are
 * remapped and whether that happens before Awake. Refused calls are checked through LogCapture,
 * which has to be constructed before the call whose message is expected.
 */
#include "engine/core/GameObject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"

using namespace engine;
using namespace enginetest;
using ::testing::ElementsAre;

namespace {

// A copyable component pointing at another object of its tree, to check copying and remapping.
class Link : public Component {
public:
    const char* TypeName() const override { return "Test.Link"; }
    int value = 0;
    // May point inside or outside the tree being copied; the two cases must come out differently
    // after Instantiate.
    Transform* target = nullptr;
    // Snapshot from Awake. Checking target alone after Instantiate could not tell whether it was
    // remapped before or after the component woke.
    Transform* targetAtAwake = nullptr;

    // The pointer is copied raw, so right after Clone it still refers to the original's tree and
    // RemapReferences has to correct it. targetAtAwake is left out, so it stays null in the copy
    // until the copy's own Awake runs.
    std::unique_ptr<Component> Clone(CloneContext&) const override {
        auto copy = std::make_unique<Link>();
        copy->value = value;
        copy->target = target;
        return copy;
    }
    // For a transform within the copied tree MapAs yields its counterpart in the copy; for one
    // outside, the same pointer comes back.
    void RemapReferences(const CloneContext& ctx) override { target = ctx.MapAs(target); }

protected:
    void Awake() override { targetAtAwake = target; }
};

class Marker : public Component {
public:
    const char* TypeName() const override { return "Test.Marker"; }
};

// Derives from Marker so that a lookup by the base type matches both classes, while the type name
// still tells them apart.
class SpecialMarker : public Marker {
public:
    const char* TypeName() const override { return "Test.SpecialMarker"; }
};

class GameObjectTest : public ::testing::Test {
protected:
    // Declared before scope and therefore destroyed after it: recorders hold a pointer to this
    // log, and anything they write while the engine shuts down still needs a live object.
    EventLog log;
    EngineScope scope;
};

TEST_F(GameObjectTest, NewObjectIsAnActiveUntaggedRootWithATransform) {
    GameObject* go = GameObject::Create("Hero");
    EXPECT_EQ(go->GetName(), "Hero");
    EXPECT_EQ(go->tag(), "Untagged");
    EXPECT_EQ(go->layer(), 0);
    EXPECT_TRUE(go->activeSelf());
    EXPECT_TRUE(go->activeInHierarchy());
    ASSERT_NE(go->transform(), nullptr);
    EXPECT_STREQ(go->transform()->TypeName(), "Transform");
    EXPECT_EQ(go->transform()->gameObject(), go);
    // The transform takes component index 0, so components added later count from 1.
    EXPECT_EQ(go->GetComponentAt(0), go->transform());
    EXPECT_EQ(go->scene(), &SceneManager::GetActiveScene());
    EXPECT_THAT(SceneManager::GetActiveScene().GetRootGameObjects(), ElementsAre(go));

    // With true as the second argument the object gets a RectTransform in place of the plain
    // Transform, starting at a size of 100 by 100.
    GameObject* ui = GameObject::Create("Panel", true);
    EXPECT_NE(dynamic_cast<RectTransform*>(ui->transform()), nullptr);
    EXPECT_EQ(static_cast<RectTransform*>(ui->transform())->sizeDelta(), (Vector2{100, 100}));
}

TEST_F(GameObjectTest, TagsMustBeDefined) {
    GameObject* go = GameObject::Create("A");
    go->SetTag("Player");
    EXPECT_TRUE(go->CompareTag("Player"));
    EXPECT_FALSE(go->CompareTag("Finish"));

    LogCapture capture;
    go->SetTag("Nonexistent");
    // A refused tag leaves the previous one in place and logs a message instead of throwing.
    EXPECT_EQ(go->tag(), "Player");
    EXPECT_TRUE(capture.Contains("Tag \"Nonexistent\" is not defined"));

    Tags::AddTag("Enemy");
    go->SetTag("Enemy");
    EXPECT_EQ(go->tag(), "Enemy");
}

TEST_F(GameObjectTest, LayersAreZeroToThirtyOne) {
    GameObject* go = GameObject::Create("A");
    go->SetLayer(LayerMask::NameToLayer("UI"));
    EXPECT_EQ(go->layer(), 5);
    LogCapture capture;
    // 32 and -1 lie just past either end of the valid range. Each call logs its own message, hence
    // the count of 2, and the layer stays at 5.
    go->SetLayer(32);
    go->SetLayer(-1);
    EXPECT_EQ(go->layer(), 5);
    EXPECT_EQ(capture.Count("outside 0..31"), 2u);
}

TEST_F(GameObjectTest, ComponentLookups) {
    GameObject* root = GameObject::Create("Root");
    GameObject* child = GameObject::Create("Child");
    GameObject* hidden = GameObject::Create("Hidden");
    // The tree becomes Root > Child > Hidden with just the lowest object inactive, so lookups that
    // skip inactive objects stop seeing Hidden's components while Child's remain visible.
    child->transform()->SetParent(root->transform());
    hidden->transform()->SetParent(child->transform());
    hidden->SetActive(false);

    Marker* rootMarker = root->AddComponent<Marker>();
    SpecialMarker* special = root->AddComponent<SpecialMarker>();
    Recorder* childRecorder = child->AddComponent<Recorder>("c", &log);
    Recorder* hiddenRecorder = hidden->AddComponent<Recorder>("h", &log);
    Link* hiddenLink = hidden->AddComponent<Link>();

    // Both markers match the base type here; the one added first wins.
    EXPECT_EQ(root->GetComponent<Marker>(), rootMarker);
    EXPECT_EQ(root->GetComponent<SpecialMarker>(), special);
    // Derived types are included, in the order in which they were added.
    EXPECT_THAT(root->GetComponents<Marker>(), ElementsAre(rootMarker, special));
    EXPECT_EQ(root->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), childRecorder);
    EXPECT_EQ(root->GetComponentInChildren<Link>(), nullptr); // only on an inactive object
    EXPECT_EQ(root->GetComponentInChildren<Link>(true), hiddenLink);
    EXPECT_THAT(root->GetComponentsInChildren<Recorder>(), ElementsAre(childRecorder));
    EXPECT_THAT(root->GetComponentsInChildren<Recorder>(true), ElementsAre(childRecorder, hiddenRecorder));
    EXPECT_EQ(hidden->GetComponentInParent<Link>(), nullptr); // on an inactive object
    EXPECT_EQ(hidden->GetComponentInParent<Link>(true), hiddenLink);
    EXPECT_EQ(hidden->GetComponentInParent<Marker>(), rootMarker); // the active root still counts
    EXPECT_EQ(childRecorder->GetComponentInParent<Marker>(), rootMarker);
    // A lookup called on a component searches the object it belongs to.
    EXPECT_EQ(childRecorder->GetComponent<Transform>(), child->transform());

    // The string form goes by TypeName, so the name of the derived type finds the second marker
    // and skips the first.
    EXPECT_EQ(root->GetComponent("Test.SpecialMarker"), special);
    EXPECT_EQ(root->GetComponent("Transform"), root->transform());
    EXPECT_EQ(root->GetComponent("Test.Missing"), nullptr);
    // Transform is 0, the plain marker 1 and the special marker 2.
    EXPECT_EQ(root->GetComponentIndex(special), 2);
}

TEST_F(GameObjectTest, AddComponentByRegisteredTypeName) {
    // Registering ties the string to a class that can be built from it. Without this the name
    // would be handled like the unknown one below, giving null and a log line.
    ComponentRegistry::Register<Marker>("Test.Marker");
    GameObject* go = GameObject::Create("A");
    Component* c = go->AddComponent("Test.Marker");
    ASSERT_NE(c, nullptr);
    EXPECT_NE(dynamic_cast<Marker*>(c), nullptr);
    EXPECT_EQ(c->gameObject(), go);

    // This name works without a Register call in the test, and it is added to an object that
    // already has a plain Transform.
    EXPECT_NE(dynamic_cast<RectTransform*>(go->AddComponent("RectTransform")), nullptr);

    LogCapture capture;
    EXPECT_EQ(go->AddComponent("Test.Unknown"), nullptr);
    EXPECT_TRUE(capture.Contains("unknown component type \"Test.Unknown\""));
}

TEST_F(GameObjectTest, NothingCanBeAddedToADestroyedObject) {
    GameObject* go = GameObject::Create("A");
    Object::DestroyImmediate(go);
    LogCapture capture;
    // The typed form returns null too, so callers have to check the result of AddComponent before
    // using it.
    EXPECT_EQ(go->AddComponent<Marker>(), nullptr);
    EXPECT_TRUE(capture.Contains("it is destroyed"));
}

TEST_F(GameObjectTest, FindSearchesActiveObjectsByNameOrPath) {
    GameObject* ui = GameObject::Create("UI");
    GameObject* panel = GameObject::Create("Panel");
    GameObject* button = GameObject::Create("Button");
    GameObject* other = GameObject::Create("Other");
    GameObject* otherPanel = GameObject::Create("Panel");
    panel->transform()->SetParent(ui->transform());
    button->transform()->SetParent(panel->transform());
    otherPanel->transform()->SetParent(other->transform());

    // A bare name matches at any depth, and a path may also begin below a root, as "Panel/Button"
    // does. A leading slash is what ties the first name to a root object.
    EXPECT_EQ(GameObject::Find("Button"), button);
    EXPECT_EQ(GameObject::Find("UI/Panel/Button"), button);
    EXPECT_EQ(GameObject::Find("Panel/Button"), button);
    EXPECT_EQ(GameObject::Find("/UI"), ui);
    EXPECT_EQ(GameObject::Find("/Panel"), nullptr); // anchored at a root
    // Two objects are called "Panel"; the parent in the path picks the right one.
    EXPECT_EQ(GameObject::Find("Other/Panel"), otherPanel);
    EXPECT_EQ(GameObject::Find("Missing"), nullptr);

    // Button keeps its own active flag but is now inactive in the hierarchy, so it can't be found
    // either. The search for "Panel" moves on to the second object of that name.
    panel->SetActive(false);
    EXPECT_EQ(GameObject::Find("Button"), nullptr);
    EXPECT_EQ(GameObject::Find("Panel"), otherPanel);
}

TEST_F(GameObjectTest, FindWithTag) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    GameObject* c = GameObject::Create("C");
    a->SetTag("Player");
    b->SetTag("MainCamera");
    c->SetTag("Player");
    EXPECT_EQ(GameObject::FindWithTag("MainCamera"), b);
    // The results come in creation order, and b is left out because its tag differs.
    EXPECT_THAT(GameObject::FindGameObjectsWithTag("Player"), ElementsAre(a, c));
    // With a switched off, the first active match is c.
    a->SetActive(false);
    EXPECT_EQ(GameObject::FindWithTag("Player"), c);
    LogCapture capture;
    // An undefined tag gives null like a tag nobody carries, but it also logs, which makes a
    // misspelt name visible.
    EXPECT_EQ(GameObject::FindWithTag("Nope"), nullptr);
    EXPECT_TRUE(capture.Contains("not defined"));
}

TEST_F(GameObjectTest, InstantiateCopiesTheTreeAndRemapsReferencesInsideIt) {
    GameObject* original = GameObject::Create("Unit");
    original->SetTag("Player");
    original->SetLayer(8);
    original->transform()->SetLocalPosition({1, 2, 3});
    original->transform()->SetLocalScale({2, 2, 2});
    GameObject* head = GameObject::Create("Head");
    head->transform()->SetParent(original->transform(), false);
    head->transform()->SetLocalPosition({0, 1, 0});
    GameObject* hat = GameObject::Create("Hat");
    hat->transform()->SetParent(head->transform(), false);
    hat->SetActive(false);
    Link* link = original->AddComponent<Link>();
    link->value = 42;
    link->target = head->transform();
    // This link sits on a child and points out of the tree, to check that remapping reaches nested
    // components and leaves outside targets alone.
    Link* outward = head->AddComponent<Link>();
    GameObject* outside = GameObject::Create("Outside");
    outward->target = outside->transform();
    original->AddComponent<Recorder>("not copied", &log); // Recorder has no Clone

    GameObject* copy = Instantiate(original);
    ASSERT_NE(copy, nullptr);
    // Just the root of the copy gets the "(Clone)" suffix; the child checked below is still called
    // "Head".
    EXPECT_EQ(copy->GetName(), "Unit(Clone)");
    EXPECT_EQ(copy->tag(), "Player");
    EXPECT_EQ(copy->layer(), 8);
    EXPECT_EQ(copy->transform()->parent(), nullptr);
    EXPECT_EQ(copy->transform()->position(), (Vector3{1, 2, 3}));
    EXPECT_EQ(copy->transform()->localScale(), (Vector3{2, 2, 2}));
    ASSERT_EQ(copy->transform()->childCount(), 1);
    Transform* copyHead = copy->transform()->GetChild(0);
    EXPECT_EQ(copyHead->GetName(), "Head");
    EXPECT_EQ(copyHead->localPosition(), (Vector3{0, 1, 0}));
    ASSERT_EQ(copyHead->childCount(), 1);
    // The child's own inactive flag is copied along with it.
    EXPECT_FALSE(copyHead->GetChild(0)->gameObject()->activeSelf());

    Link* copyLink = copy->GetComponent<Link>();
    ASSERT_NE(copyLink, nullptr);
    EXPECT_NE(copyLink, link);
    EXPECT_EQ(copyLink->value, 42);
    EXPECT_EQ(copyLink->target, copyHead);        // inside the tree: the copy
    EXPECT_EQ(copyLink->targetAtAwake, copyHead); // woken after references were remapped
    EXPECT_EQ(copyHead->gameObject()->GetComponent<Link>()->target, outside->transform()); // outside: kept
    EXPECT_EQ(copy->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(link->target, head->transform()); // the original is untouched
    // The roots are Unit, Outside and Unit(Clone). The copies of Head and Hat hang below their own
    // root and add nothing.
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 3);
}

TEST_F(GameObjectTest, InstantiateUnderAParentKeepsLocalValuesOrWorldValues) {
    GameObject* original = GameObject::Create("Item");
    original->transform()->SetLocalPosition({1, 0, 0});
    GameObject* parent = GameObject::Create("Parent");
    parent->transform()->SetPosition({10, 0, 0});

    // By default the local position is kept: (1, 0, 0) under a parent at (10, 0, 0), which puts
    // the copy at x = 11 in the world.
    GameObject* local = Instantiate(original, parent->transform());
    EXPECT_EQ(local->transform()->parent(), parent->transform());
    EXPECT_EQ(local->transform()->localPosition(), (Vector3{1, 0, 0}));
    // With true the world position is kept instead, so the copy stays at x = 1 and its local x has
    // to become -9.
    GameObject* world = Instantiate(original, parent->transform(), true);
    EXPECT_EQ(world->transform()->position(), (Vector3{1, 0, 0}));
    GameObject* placed = Instantiate(original, Vector3{0, 5, 0}, Quaternion::Euler(0, 90, 0));
    EXPECT_EQ(placed->transform()->position(), (Vector3{0, 5, 0}));
}

TEST_F(GameObjectTest, InstantiateCopiesRectValuesAndTheComponentFormReturnsTheCopy) {
    GameObject* canvas = GameObject::Create("Canvas", true);
    static_cast<RectTransform*>(canvas->transform())->SetSizeDelta({400, 300});
    GameObject* item = GameObject::Create("Item", true);
    auto* rect = static_cast<RectTransform*>(item->transform());
    rect->SetParent(canvas->transform(), false);
    rect->SetAnchorMin({0, 1});
    rect->SetAnchorMax({0, 1});
    rect->SetPivot({0, 1});
    rect->SetAnchoredPosition({10, -20});
    rect->SetSizeDelta({50, 60});
    Link* link = item->AddComponent<Link>();
    link->value = 7;

    // Given a component, Instantiate copies the whole object it sits on and returns the matching
    // component of the copy, whose transform is then checked value by value.
    Link* copyLink = Instantiate(link, canvas->transform());
    ASSERT_NE(copyLink, nullptr);
    EXPECT_EQ(copyLink->value, 7);
    auto* copyRect = dynamic_cast<RectTransform*>(copyLink->transform());
    ASSERT_NE(copyRect, nullptr);
    EXPECT_EQ(copyRect->anchorMin(), (Vector2{0, 1}));
    EXPECT_EQ(copyRect->pivot(), (Vector2{0, 1}));
    EXPECT_EQ(copyRect->anchoredPosition(), (Vector2{10, -20}));
    EXPECT_EQ(copyRect->sizeDelta(), (Vector2{50, 60}));
    // Both rects have the same canvas as parent and the same settings, so their local positions
    // must agree as well.
    EXPECT_EQ(copyRect->localPosition(), rect->localPosition());
}

TEST_F(GameObjectTest, InstantiatedComponentsWakeOnlyOnceTheCopyIsPlaced) {
    GameObject* original = GameObject::Create("A");
    Link* link = original->AddComponent<Link>();
    // Points at the root of the copied tree itself, so the root must be in the mapping as well as
    // its descendants.
    link->target = original->transform();
    GameObject* inactiveParent = GameObject::Create("Off");
    inactiveParent->SetActive(false);
    // The copy is active itself but its parent is not, so Awake has to wait. Waking it before it
    // was parented would make HasAwoken true here.
    GameObject* copy = Instantiate(original, inactiveParent->transform());
    EXPECT_FALSE(copy->GetComponent<Link>()->HasAwoken());
    inactiveParent->SetActive(true);
    EXPECT_TRUE(copy->GetComponent<Link>()->HasAwoken());
    EXPECT_EQ(copy->GetComponent<Link>()->target, copy->transform());
}

TEST_F(GameObjectTest, InstantiateOfNothingIsAnError) {
    LogCapture capture;
    // The cast selects the GameObject form; a bare nullptr would not say whether an object or a
    // component is meant.
    EXPECT_EQ(Instantiate(static_cast<GameObject*>(nullptr)), nullptr);
    EXPECT_TRUE(capture.Contains("Instantiate"));
}

} // namespace
