/*
 * Exercises the path from JSON text to a live object tree and back. Parsing checks the text and
 * yields a template or one error message; instantiating builds the objects, fills component
 * fields, links references inside the copy and asks the asset resolver for assets; writing turns a
 * live tree into JSON again. The test components register their fields under the names the JSON
 * uses, and record what their callbacks saw. The resolver is a hook shared by the whole engine, so
 * a test that needs assets installs its own for its duration. Each test runs in a fresh engine
 * scope.
 */
#include "engine/core/ObjectTemplate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "engine/core/AssetLinks.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"

using namespace engine;
using ::testing::ElementsAre;

namespace tpltest {

// The values leave a gap on purpose: 2 lies between valid numbers and must still be refused, which
// a plain range check would miss.
enum class Mode : uint8_t { Off = 0, On = 1, Auto = 5 };

// A stand-in asset type, named the way the real asset classes name theirs.
class Icon : public Object {
public:
    // Asset fields can take their type name from this constant. mIcon and tIcons are registered
    // without one and still report "Icon".
    static constexpr const char* kTypeName = "Icon";
    explicit Icon(std::string name) : Object(std::move(name)) {}
    const char* TypeName() const override { return kTypeName; }
};

// An asset class without kTypeName: its fields name the type.
class Clip : public Object {
public:
    explicit Clip(std::string name) : Object(std::move(name)) {}
    const char* TypeName() const override { return "Clip"; }
};

// Carries one field for each kind a template can set, plus lists of some of them. The 24
// registered fields can be set from JSON; the counters and snapshots at the end are not
// registered, so a template cannot reach them and they show what the engine did.
class Probe : public Component {
public:
    const char* TypeName() const override { return "Test.Probe"; }

    bool bFlag = false;
    int mCount = 0;
    int8_t mSmall = 0;
    uint16_t mWord = 0;
    // Tested with 2^53 + 1, which would turn into 9007199254740992 if it passed through a double
    // on the way.
    int64_t mBig = 0;
    float mRatio = 0;
    double mPrecise = 0;
    std::string mLabel;
    Vector2 mV2;
    Vector3 mV3;
    Vector4 mV4;
    Color mTint;
    Quaternion mTurn;
    Mode mMode = Mode::Off;
    Handle<GameObject> mTarget;
    // A handle to the component's own type, so a reference can point back at the component that
    // holds it.
    Handle<Probe> mPeer;
    // Typed as the base class, so it accepts a RectTransform as well as a plain Transform.
    Handle<Transform> mAnchor;
    Handle<Icon> mIcon;
    Handle<Clip> mClip;
    std::vector<int> tNumbers;
    std::vector<std::string> tNames;
    std::vector<Vector3> tPoints;
    std::vector<Handle<GameObject>> tObjects;
    std::vector<Handle<Icon>> tIcons;

    // What Awake saw: the fields must already be set.
    int mCountAtAwake = -1;
    // Null if Awake ran before the reference was linked, or did not run at all; nAwake tells the
    // two apart.
    GameObject* mTargetAtAwake = nullptr;
    int nAwake = 0;
    int nEnable = 0;

protected:
    // Copies the fields instead of checking them here, so a test can later compare what was set at
    // this moment with the final values. The count starts at -1, which no template in these tests
    // uses, to show a missing call.
    void Awake() override {
        ++nAwake;
        mCountAtAwake = mCount;
        mTargetAtAwake = mTarget.Get();
    }
    void OnEnable() override { ++nEnable; }
};

// May exist once on an object. A template that lists it twice is refused while parsing, before
// anything is built.
class Single : public Component {
public:
    const char* TypeName() const override { return "Test.Single"; }
    bool AllowMultiple() const override { return false; }
    int mValue = 0;
};

// Has no fields and is not a Probe. It stands in front of a Probe to show that references go by
// type and not by position, and serves as a target that does not fit a Probe handle.
class Other : public Component {
public:
    const char* TypeName() const override { return "Test.Other"; }
};

// The strings are the keys used in the JSON, and tools list the fields in the order of these
// calls, so a new field changes both the count and the order that ToolsListTheDeclaredFields
// expects. The enum table supplies the accepted names and numbers, and error messages list the
// names in its order. mClip passes "Clip" itself because its class has no kTypeName.
VASKOR_COMPONENT(Probe, "Test.Probe", f.Field("bFlag", &Probe::bFlag); f.Field("mCount", &Probe::mCount);
                 f.Field("mSmall", &Probe::mSmall); f.Field("mWord", &Probe::mWord); f.Field("mBig", &Probe::mBig);
                 f.Field("mRatio", &Probe::mRatio); f.Field("mPrecise", &Probe::mPrecise);
                 f.Field("mLabel", &Probe::mLabel); f.Field("mV2", &Probe::mV2); f.Field("mV3", &Probe::mV3);
                 f.Field("mV4", &Probe::mV4); f.Field("mTint", &Probe::mTint); f.Field("mTurn", &Probe::mTurn);
                 f.Enum("mMode", &Probe::mMode, {{"Off", Mode::Off}, {"On", Mode::On}, {"Auto", Mode::Auto}});
                 f.Field("mTarget", &Probe::mTarget); f.Field("mPeer", &Probe::mPeer);
                 f.Field("mAnchor", &Probe::mAnchor); f.Field("mIcon", &Probe::mIcon);
                 f.Field("mClip", &Probe::mClip, "Clip"); f.Field("tNumbers", &Probe::tNumbers);
                 f.Field("tNames", &Probe::tNames); f.Field("tPoints", &Probe::tPoints);
                 f.Field("tObjects", &Probe::tObjects); f.Field("tIcons", &Probe::tIcons);)
VASKOR_COMPONENT(Single, "Test.Single", f.Field("mValue", &Single::mValue);)
VASKOR_COMPONENT(Other, "Test.Other", )

} // namespace tpltest

namespace {
using namespace tpltest;

// Resolves asset paths from a table and records what was asked.
class TestResolver {
public:
    TestResolver() {
        // The lambda keeps a pointer to this object, so the resolver must stay where it was built.
        // Tests hold it as a local variable and do not move or copy it.
        SetAssetResolver([this](const std::string& path, std::string_view typeName) -> Object* {
            // Recorded before the lookup, so requests for missing assets count too.
            // MissingAssetsWarnAndLeaveTheFieldNull relies on that.
            tAsked.push_back(path + " " + std::string(typeName));
            auto it = tAssets.find(path);
            return it == tAssets.end() ? nullptr : it->second.get();
        });
    }
    // Takes the hook out again, since it would otherwise point at a dead object when a later test
    // asks for an asset. As a local in the test body, the resolver goes before the fixture's
    // engine scope does.
    ~TestResolver() { SetAssetResolver({}); }
    template <class T>
    T* Add(const std::string& path) {
        // The asset is named after its path and owned by the table. The raw pointer returned stays
        // valid until the path is removed or added again, or the resolver ends.
        auto asset = std::make_unique<T>(path);
        T* raw = asset.get();
        tAssets[path] = std::move(asset);
        return raw;
    }
    // Frees the asset, which is how a test plays the unloading of something a template or
    // component still refers to.
    void Remove(const std::string& path) { tAssets.erase(path); }

    std::map<std::string, std::unique_ptr<Object>> tAssets;
    // One entry for each request, "path type", repeats included. Tests compare its size before and
    // after a step to see whether the resolver was asked again.
    std::vector<std::string> tAsked;
};

// Reports the parser's message when parsing fails, but cannot stop the calling test. Callers that
// go on to use the template therefore check it with ASSERT_NE first.
std::unique_ptr<ObjectTemplate> MustParse(const std::string& json, const std::string& source = "Panel.prefab") {
    std::string error;
    auto t = ObjectTemplate::Parse(json, source, &error);
    EXPECT_NE(t, nullptr) << error;
    return t;
}

// Expects a failure and returns its message. If the text parses after all, the JSON is printed and
// the returned message is whatever the parser left, normally not the expected one.
std::string ParseError(const std::string& json) {
    std::string error;
    auto t = ObjectTemplate::Parse(json, "Panel.prefab", &error);
    EXPECT_EQ(t, nullptr) << json;
    return error;
}

class ObjectTemplateTest : public ::testing::Test {
protected:
    // Built before each test body and torn down after it, because gtest creates a new fixture
    // object for every test. Copies a test leaves behind do not have to be destroyed by hand.
    EngineScope scope;
};

// Sets all registered Probe fields from one template and reads them back. Limits such as -128 and
// 65535 are used where a type that is too narrow or has the wrong sign would change the value.
TEST_F(ObjectTemplateTest, EveryFieldKindArrivesOnTheCopy) {
    TestResolver resolver;
    Icon* icon = resolver.Add<Icon>("Assets/Art/icon.png");
    Icon* icon2 = resolver.Add<Icon>("Assets/Art/icon2.png");
    Clip* clip = resolver.Add<Clip>("Assets/Audio/click.wav");
    auto t = MustParse(R"({"template": 1, "root": {"name": "Panel", "children": [{"name": "A"}, {"name": "B"}],
        "components": [{"type": "Test.Probe", "fields": {
            "bFlag": true, "mCount": -7, "mSmall": -128, "mWord": 65535, "mBig": 9007199254740993,
            "mRatio": 0.25, "mPrecise": 0.1, "mLabel": "héllo", "mV2": [1, 2], "mV3": [1, 2, 3],
            "mV4": [1, 2, 3, 4], "mTint": [0.5, 0.25, 1, 0.75], "mTurn": [0, 0.7071068, 0, 0.7071068],
            "mMode": "Auto", "mTarget": {"$object": "B"}, "mPeer": {"$component": "", "type": "Test.Probe"},
            "mAnchor": {"$component": "A", "type": "Transform"}, "mIcon": {"$asset": "Assets/Art/icon.png"},
            "mClip": {"$asset": "Assets/Audio/click.wav"}, "tNumbers": [3, 1, 2], "tNames": ["x", ""],
            "tPoints": [[1, 1, 1], [2, 2, 2]], "tObjects": [{"$object": "A"}, null, {"$object": ""}],
            "tIcons": [{"$asset": "Assets/Art/icon2.png"}, {"$asset": "Assets/Art/icon.png"}]}}]}})");
    ASSERT_NE(t, nullptr);
    // Each path appears once although icon.png is used by two fields. mClip comes before mIcon,
    // the reverse of the JSON text, so the order follows the field names and not their place in
    // the file.
    EXPECT_THAT(t->AssetPaths(), ElementsAre("Assets/Audio/click.wav", "Assets/Art/icon.png", "Assets/Art/icon2.png"));
    GameObject* copy = t->Instantiate();
    ASSERT_NE(copy, nullptr);
    auto* p = copy->GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    GameObject* a = copy->transform()->Find("A")->gameObject();
    GameObject* b = copy->transform()->Find("B")->gameObject();
    EXPECT_TRUE(p->bFlag);
    EXPECT_EQ(p->mCount, -7);
    EXPECT_EQ(p->mSmall, -128);
    EXPECT_EQ(p->mWord, 65535);
    EXPECT_EQ(p->mBig, 9007199254740993LL); // beyond a double's exact integers
    EXPECT_FLOAT_EQ(p->mRatio, 0.25f);
    EXPECT_DOUBLE_EQ(p->mPrecise, 0.1);
    EXPECT_EQ(p->mLabel, "héllo");
    EXPECT_EQ(p->mV2, (Vector2{1, 2}));
    EXPECT_EQ(p->mV3, (Vector3{1, 2, 3}));
    EXPECT_EQ(p->mV4, (Vector4{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(p->mTint.r, 0.5f);
    EXPECT_FLOAT_EQ(p->mTint.a, 0.75f);
    // Quaternions are stored as x, y, z, w: the second and fourth numbers land in y and w.
    EXPECT_FLOAT_EQ(p->mTurn.y, 0.7071068f);
    EXPECT_FLOAT_EQ(p->mTurn.w, 0.7071068f);
    EXPECT_EQ(p->mMode, Mode::Auto);
    EXPECT_EQ(p->mTarget.Get(), b);
    // The empty path names the root of the copy, where this Probe itself sits, so the reference
    // points back at its owner.
    EXPECT_EQ(p->mPeer.Get(), p);
    EXPECT_EQ(p->mAnchor.Get(), a->transform());
    EXPECT_EQ(p->mIcon.Get(), icon);
    EXPECT_EQ(p->mClip.Get(), clip);
    EXPECT_THAT(p->tNumbers, ElementsAre(3, 1, 2));
    EXPECT_THAT(p->tNames, ElementsAre("x", ""));
    EXPECT_THAT(p->tPoints, ElementsAre(Vector3{1, 1, 1}, Vector3{2, 2, 2}));
    ASSERT_EQ(p->tObjects.size(), 3u);
    EXPECT_EQ(p->tObjects[0].Get(), a);
    // A null in a list keeps its place as an empty handle. Dropping it would shift the entries
    // after it.
    EXPECT_EQ(p->tObjects[1].Get(), nullptr);
    EXPECT_EQ(p->tObjects[2].Get(), copy);
    ASSERT_EQ(p->tIcons.size(), 2u);
    EXPECT_EQ(p->tIcons[0].Get(), icon2);
    EXPECT_EQ(p->tIcons[1].Get(), icon);
    // Each asset field asks for its declared type, so a shared name picks the right entry.
    EXPECT_THAT(resolver.tAsked,
                ::testing::UnorderedElementsAre("Assets/Art/icon.png Icon", "Assets/Audio/click.wav Clip",
                                                "Assets/Art/icon2.png Icon", "Assets/Art/icon.png Icon"));
}

TEST_F(ObjectTemplateTest, EnumsTakeNamesOrTheirNumbers) {
    struct Case {
        // Raw JSON text, pasted into the template as it stands. That is why the name carries its
        // own quotes and the numbers do not.
        const char* value;
        Mode expected;
    };
    // "On" goes by name, 5 and 0 by number. 5 is valid because Auto has that value, not because of
    // its position as third entry.
    for (const Case& c : {Case{"\"On\"", Mode::On}, Case{"5", Mode::Auto}, Case{"0", Mode::Off}}) {
        auto t = MustParse(std::string(R"({"template":1,"root":{"name":"R","components":[{"type":"Test.Probe",)") +
                           R"("fields":{"mMode":)" + c.value + "}}]}}");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Instantiate()->GetComponent<Probe>()->mMode, c.expected) << c.value;
    }
}

// Paths start below the root, so "A/Deep" leaves out "Root" and "" is the root itself. Deep points
// forward to B and B points back to Deep, so no order of building objects could link both at once;
// linking has to wait until the tree exists.
TEST_F(ObjectTemplateTest, ReferencesPointIntoTheirOwnCopy) {
    auto t = MustParse(R"({"template": 1, "root": {"name": "Root", "children": [
        {"name": "A", "children": [{"name": "Deep", "components": [{"type": "Test.Probe", "fields": {
            "mTarget": {"$object": "B"}, "mPeer": {"$component": "B", "type": "Test.Probe"},
            "tObjects": [{"$object": "A/Deep"}, {"$object": ""}]}}]}]},
        {"name": "B", "components": [{"type": "Test.Other"}, {"type": "Test.Probe",
            "fields": {"mPeer": {"$component": "A/Deep"}, "mAnchor": {"$component": ""}}}]},
        {"name": "Ui", "rect": {}, "components": [{"type": "Test.Probe",
            "fields": {"mAnchor": {"$component": "Ui", "type": "Transform"}}}]}]}})");
    ASSERT_NE(t, nullptr);
    GameObject* first = t->Instantiate();
    GameObject* second = t->Instantiate();
    // Both copies get the same checks against their own objects. A handle linked to the template
    // or to the other copy would fail here, most likely on the second pass.
    for (GameObject* copy : {first, second}) {
        Transform* root = copy->transform();
        auto* deep = root->Find("A/Deep")->GetComponent<Probe>();
        auto* b = root->Find("B")->GetComponent<Probe>();
        ASSERT_NE(deep, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(deep->mTarget.Get(), b->gameObject());
        // B has a Test.Other ahead of its Probe, so the type in the reference must pick the
        // component.
        EXPECT_EQ(deep->mPeer.Get(), b);
        EXPECT_EQ(b->mPeer.Get(), deep); // without a type: the first component that fits
        // No type is given and the field holds a Transform, so the first component that fits is
        // the root's own transform.
        EXPECT_EQ(b->mAnchor.Get(), root);
        ASSERT_EQ(deep->tObjects.size(), 2u);
        EXPECT_EQ(deep->tObjects[0].Get(), deep->gameObject());
        EXPECT_EQ(deep->tObjects[1].Get(), copy);
        Transform* ui = root->Find("Ui");
        EXPECT_EQ(ui->GetComponent<Probe>()->mAnchor.Get(), ui); // a rect answers for "Transform"
    }
    // Makes sure the loop compared two separate trees and not one tree twice.
    EXPECT_NE(first->transform()->Find("B"), second->transform()->Find("B"));
}

TEST_F(ObjectTemplateTest, AwakeSeesEveryFieldAndActivationFollowsTheFile) {
    // The root's target is the last child in the file, so Awake can see it just when the whole
    // tree is built and linked before the first callback runs. The other children cover an
    // inactive object and a disabled component, which behave differently.
    auto t = MustParse(R"({"template": 1, "root": {"name": "Root", "components": [{"type": "Test.Probe",
        "fields": {"mCount": 4, "mTarget": {"$object": "Later"}}}],
        "children": [{"name": "Off", "active": false, "components": [{"type": "Test.Probe"}]},
                     {"name": "Disabled", "components": [{"type": "Test.Probe", "enabled": false}]},
                     {"name": "Later"}]}})");
    ASSERT_NE(t, nullptr);
    GameObject* copy = t->Instantiate();
    auto* root = copy->GetComponent<Probe>();
    EXPECT_EQ(root->nAwake, 1);
    EXPECT_EQ(root->mCountAtAwake, 4);
    EXPECT_EQ(root->mTargetAtAwake, copy->transform()->Find("Later")->gameObject());
    EXPECT_EQ(root->nEnable, 1);

    GameObject* off = copy->transform()->Find("Off")->gameObject();
    EXPECT_FALSE(off->activeSelf());
    // An inactive object holds back Awake itself, not only OnEnable.
    EXPECT_EQ(off->GetComponent<Probe>()->nAwake, 0);
    auto* disabled = copy->transform()->Find("Disabled")->GetComponent<Probe>();
    EXPECT_FALSE(disabled->enabled());
    // A disabled component on an active object still gets Awake; what it misses is OnEnable.
    EXPECT_EQ(disabled->nAwake, 1);
    EXPECT_EQ(disabled->nEnable, 0);

    auto inactive = MustParse(R"({"template": 1, "root": {"name": "R", "active": false,
        "components": [{"type": "Test.Probe"}]}})");
    GameObject* dormant = inactive->Instantiate();
    EXPECT_FALSE(dormant->activeSelf());
    EXPECT_EQ(dormant->GetComponent<Probe>()->nAwake, 0);
    // Activation later makes up for the Awake that was held back while the root was inactive.
    dormant->SetActive(true);
    EXPECT_EQ(dormant->GetComponent<Probe>()->nAwake, 1);
}

TEST_F(ObjectTemplateTest, ObjectsKeepNamesOrderTagsLayersTransformsAndRects) {
    Tags::AddTag("Enemy");
    // The root gives its layer by name and Button by number. "rect" makes a RectTransform and
    // "transform" a plain one, so the two kinds can be mixed under one parent.
    auto t = MustParse(R"({"template": 1, "root": {"name": "Canvas", "tag": "Enemy", "layer": "UI",
        "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0], "pivot": [0.5, 0.5]},
        "children": [
          {"name": "Button", "layer": 8, "rect": {"anchorMin": [0, 1], "anchorMax": [0, 1],
             "anchoredPosition": [10, -20], "sizeDelta": [80, 30], "pivot": [0, 1], "scale": [2, 2, 1]}},
          {"name": "Marker", "transform": {"position": [1, 2, 3], "rotation": [0, 0, 0.7071068, 0.7071068],
             "scale": [1, 1, 4]}}]}})");
    ASSERT_NE(t, nullptr);
    Handle<GameObject> parent(GameObject::Create("Screen", true));
    // The cast holds because Create was asked for a rect with its second argument. The size is
    // needed since a stretched child takes its own size from the parent.
    static_cast<RectTransform*>(parent->transform())->SetSizeDelta({400, 300});
    GameObject* copy = t->Instantiate(parent->transform());
    // Instantiate adds "(Clone)" to the root's name. InstantiateRoots does not, which matters for
    // the tests that write a tree back.
    EXPECT_EQ(copy->GetName(), "Canvas(Clone)");
    EXPECT_EQ(copy->transform()->parent(), parent->transform());
    EXPECT_EQ(copy->tag(), "Enemy");
    EXPECT_EQ(copy->layer(), 5);
    auto* canvas = dynamic_cast<RectTransform*>(copy->transform());
    ASSERT_NE(canvas, nullptr);
    // Anchors from 0 to 1 span the whole parent and sizeDelta adds 0, so the width is the parent's
    // 400.
    EXPECT_EQ(canvas->rect().width, 400);
    ASSERT_EQ(copy->transform()->childCount(), 2);
    EXPECT_EQ(copy->transform()->GetChild(0)->GetName(), "Button");
    EXPECT_EQ(copy->transform()->GetChild(1)->GetName(), "Marker");
    auto* button = dynamic_cast<RectTransform*>(copy->transform()->GetChild(0));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->gameObject()->layer(), 8);
    EXPECT_EQ(button->anchoredPosition(), (Vector2{10, -20}));
    EXPECT_EQ(button->sizeDelta(), (Vector2{80, 30}));
    EXPECT_EQ(button->pivot(), (Vector2{0, 1}));
    EXPECT_EQ(button->localScale(), (Vector3{2, 2, 1}));
    // Top-left anchor of a 400x300 rect centred on its pivot, moved by the anchored position.
    EXPECT_FLOAT_EQ(button->localPosition().x, -190);
    // The top edge is at 300 / 2 = 150 and the anchored position takes off 20, giving 130. In x
    // the left edge is at -200 and 10 is added. Button's pivot is its own top-left corner, so no
    // part of its size enters.
    EXPECT_FLOAT_EQ(button->localPosition().y, 130);
    Transform* marker = copy->transform()->GetChild(1);
    // A rect parent does not turn this child into a rect; the key used in the template decides.
    EXPECT_EQ(dynamic_cast<RectTransform*>(marker), nullptr);
    EXPECT_EQ(marker->localPosition(), (Vector3{1, 2, 3}));
    EXPECT_FLOAT_EQ(marker->localRotation().z, 0.7071068f);
    EXPECT_EQ(marker->localScale(), (Vector3{1, 1, 4}));
    // An object without a "tag" key gets this name and not an empty string.
    EXPECT_EQ(marker->gameObject()->tag(), "Untagged");
}

TEST_F(ObjectTemplateTest, MissingAssetsWarnAndLeaveTheFieldNull) {
    TestResolver resolver;
    auto t = MustParse(R"({"template": 1, "root": {"name": "Root", "children": [{"name": "Slot",
        "components": [{"type": "Test.Probe", "fields": {"mIcon": {"$asset": "Assets/Art/gone.png"}}}]}]}})");
    ASSERT_NE(t, nullptr);
    // Starts after parsing, so the single line expected below comes from building the copy. A
    // missing asset does not make Instantiate fail.
    LogCapture capture;
    GameObject* copy = t->Instantiate();
    EXPECT_EQ(copy->transform()->Find("Slot")->GetComponent<Probe>()->mIcon.Get(), nullptr);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Warning);
    // Messages give the object's path with the root's name in front, "Root/Slot", unlike the paths
    // in references, which leave the root out.
    EXPECT_EQ(capture.Lines()[0].text, "Panel.prefab: Root/Slot: field \"Test.Probe.mIcon\": asset "
                                       "\"Assets/Art/gone.png\" (Icon) not found; the field stays null");

    // Once the asset exists, the next copy gets it; the template then holds it for unload-unused.
    Icon* icon = resolver.Add<Icon>("Assets/Art/gone.png");
    std::vector<const Object*> held;
    t->VisitAssetReferences([&](const Object* o) { held.push_back(o); });
    // Adding the asset to the resolver changes nothing for the template yet. It looks an asset up
    // while building a copy and holds nothing until a lookup succeeds.
    EXPECT_TRUE(held.empty());
    GameObject* again = t->Instantiate();
    EXPECT_EQ(again->transform()->Find("Slot")->GetComponent<Probe>()->mIcon.Get(), icon);
    t->VisitAssetReferences([&](const Object* o) { held.push_back(o); });
    EXPECT_THAT(held, ElementsAre(icon));

    // A resolved asset is asked for once; after it is freed it is resolved again.
    size_t asked = resolver.tAsked.size();
    t->Instantiate();
    // The failed lookup was not remembered, or the second copy would have stayed null, but the
    // successful one is: a third copy is built without asking again.
    EXPECT_EQ(resolver.tAsked.size(), asked);
    // Frees the icon while the template still remembers it. The template must notice this and
    // report no reference, since handing out the old pointer would expose a dead object.
    resolver.Remove("Assets/Art/gone.png");
    // The visitor appends, so the entry from the previous visit has to go before emptiness means
    // anything.
    held.clear();
    t->VisitAssetReferences([&](const Object* o) { held.push_back(o); });
    EXPECT_TRUE(held.empty());
    // The first warning had the same text. Without this the last check would pass on the old line.
    capture.Clear();
    t->Instantiate();
    EXPECT_EQ(resolver.tAsked.size(), asked + 1);
    EXPECT_TRUE(capture.Contains("not found; the field stays null"));
}

TEST_F(ObjectTemplateTest, LiveComponentsHoldTheirAssetsForUnloadUnused) {
    TestResolver resolver;
    Icon* icon = resolver.Add<Icon>("Assets/Art/a.png");
    Icon* listed = resolver.Add<Icon>("Assets/Art/b.png");
    // Known to the resolver but used by no field, so it must not show up among the roots.
    Icon* loose = resolver.Add<Icon>("Assets/Art/c.png");
    auto t = MustParse(R"({"template": 1, "root": {"name": "Root", "components": [{"type": "Test.Probe",
        "fields": {"mIcon": {"$asset": "Assets/Art/a.png"}, "tIcons": [{"$asset": "Assets/Art/b.png"}]}}]}})");
    ASSERT_NE(t, nullptr);
    // Collects afresh on every call, so the same question can be asked before the copy exists,
    // while it lives and after it is gone.
    auto roots = [] {
        std::vector<const Object*> seen;
        VisitAssetRoots([&](const Object* o) { seen.push_back(o); });
        return seen;
    };
    // Parsing alone makes no asset a root, as nothing has been looked up and no component exists.
    EXPECT_TRUE(roots().empty());
    GameObject* copy = t->Instantiate();
    // Both the single handle and the list entry are reported, in the order the fields were
    // registered.
    EXPECT_THAT(roots(), ElementsAre(icon, listed));
    EXPECT_THAT(roots(), ::testing::Not(::testing::Contains(loose)));
    // Destroyed at once and not later, so the component is gone by the next line. The template is
    // still alive there, which shows that its own memory of the assets does not count as a root.
    Object::DestroyImmediate(copy);
    EXPECT_TRUE(roots().empty());
}

TEST_F(ObjectTemplateTest, ToolsListTheDeclaredFields) {
    std::vector<FieldInfo> fields = ComponentRegistry::Fields("Test.Probe");
    // The list keeps declaration order for the checks on order; this map gives access by name for
    // the rest.
    std::map<std::string, FieldInfo> byName;
    for (const FieldInfo& f : fields) byName[f.name] = f;
    ASSERT_EQ(fields.size(), 24u);
    EXPECT_EQ(fields.front().name, "bFlag"); // declaration order
    struct Expect {
        const char* name;
        FieldKind kind;
        bool list;
        const char* typeName;
    };
    // Lists are marked by a flag while the kind describes one element, so tPoints is Vector3 with
    // isList set. A type name is given for assets alone; object and component references leave it
    // empty.
    for (const Expect& e :
         {Expect{"bFlag", FieldKind::Bool, false, ""}, Expect{"mSmall", FieldKind::Int, false, ""},
          Expect{"mRatio", FieldKind::Float, false, ""}, Expect{"mPrecise", FieldKind::Double, false, ""},
          Expect{"mLabel", FieldKind::String, false, ""}, Expect{"mTint", FieldKind::Color, false, ""},
          Expect{"mTurn", FieldKind::Quaternion, false, ""}, Expect{"mMode", FieldKind::Enum, false, ""},
          Expect{"mTarget", FieldKind::Object, false, ""}, Expect{"mPeer", FieldKind::Component, false, ""},
          Expect{"mIcon", FieldKind::Asset, false, "Icon"}, Expect{"mClip", FieldKind::Asset, false, "Clip"},
          Expect{"tPoints", FieldKind::Vector3, true, ""}, Expect{"tIcons", FieldKind::Asset, true, "Icon"}}) {
        // Stops here for an unknown name, because the lookups below would quietly insert an empty
        // entry and compare that.
        ASSERT_TRUE(byName.count(e.name)) << e.name;
        EXPECT_EQ(byName[e.name].kind, e.kind) << e.name;
        EXPECT_EQ(byName[e.name].isList, e.list) << e.name;
        EXPECT_EQ(byName[e.name].typeName, e.typeName) << e.name;
    }
    // The limits come from the C++ type of the member, int8_t here, and are the same ones the
    // parser enforces when it refuses 128.
    EXPECT_EQ(byName["mSmall"].minInt, -128);
    EXPECT_EQ(byName["mSmall"].maxInt, 127);
    EXPECT_EQ(byName["mMode"].enumValues.size(), 3u);
    EXPECT_EQ(FieldKindName(FieldKind::Vector2), "Vector2");

    std::vector<std::string> rect;
    for (const FieldInfo& f : ComponentRegistry::Fields("RectTransform")) rect.push_back(f.name);
    // A RectTransform lists the three fields of a plain Transform first and then its own five.
    EXPECT_THAT(rect, ElementsAre("localPosition", "localRotation", "localScale", "anchorMin", "anchorMax",
                                  "anchoredPosition", "sizeDelta", "pivot"));
    EXPECT_EQ(ComponentRegistry::Fields("Transform").size(), 3u);
    // An unknown type yields an empty list, so a caller cannot tell it from a type without fields
    // by this alone.
    EXPECT_TRUE(ComponentRegistry::Fields("No.Such").empty());

    // An asset class that does not state its type name needs it in the declaration.
    struct Holder : Component {
        Handle<Clip> mClip;
    };
    // Has to exist before the declaration below, since the complaint is logged while the field is
    // being declared.
    LogCapture capture;
    ComponentRegistry::Declare<Holder>("Test.Holder", [](FieldList<Holder>& f) { f.Field("mClip", &Holder::mClip); });
    EXPECT_TRUE(capture.Contains("asset field \"mClip\" is declared without its asset type name"));
    // The field is still registered, with an empty type name. at(0) would throw if it had been
    // left out.
    EXPECT_EQ(ComponentRegistry::Fields("Test.Holder").at(0).typeName, "");
}

// Builds a chain of depth objects named L0, L1 and so on, each the only child of the one before.
// Nested(2) gives {"name": "L0", "children": [{"name": "L1"}]}: the first loop opens depth - 1
// children, the second closes them, and the last brace closes L0.
std::string Nested(int depth) {
    std::string json = R"({"name": "L0")";
    for (int i = 1; i < depth; ++i) json += R"(, "children": [{"name": "L)" + std::to_string(i) + "\"";
    for (int i = 1; i < depth; ++i) json += "}]";
    return json + "}";
}

TEST_F(ObjectTemplateTest, EveryFaultIsNamedWithItsObjectPath) {
    // Places the components on a child, not on the root, so that the expected messages must carry
    // a real path, "Root/Btn".
    auto wrap = [](const std::string& components) {
        return R"({"template": 1, "root": {"name": "Root", "children": [{"name": "Btn", "components": [)" + components +
               "]}]}}";
    };
    // Narrows wrap down to the fields of one Probe, for the cases where only a field is wrong.
    auto probe = [&](const std::string& fields) {
        return wrap(R"({"type": "Test.Probe", "fields": {)" + fields + "}}");
    };
    struct Case {
        std::string json;
        std::string error;
    };
    const std::string p = "Panel.prefab: ";
    // Grouped by where the fault lies: the file, an object, a component, a field value, a
    // reference, and depth. Numbers sit just past a limit where there is one, as with layer 32 and
    // 128 for an int8_t. A child without a usable name is given by index, "R/children[0]". "Root"
    // as a reference is refused because paths start below the root. Nested with one level too many
    // reaches L64, the 65th object, and the message names that object.
    const std::vector<Case> cases = {
        {"[1]", p + "a template file must hold a JSON object"},
        {R"({"root": {"name": "R"}})", p + "not a template file (no \"template\" version key)"},
        {R"({"template": 2, "root": {"name": "R"}})", p + "template version 2 is not supported (this reader knows 1)"},
        {R"({"template": 1, "root": {"name": "R"}, "extra": 1})", p + "unknown key \"extra\""},
        {R"({"template": 1})", p + "no \"root\""},
        {R"({"template": 1, "root": {"children": []}})", p + "root: object without a \"name\""},
        {R"({"template": 1, "root": {"name": "R", "children": [{"name": 3}]}})",
         p + "R/children[0]: \"name\" must be a string"},
        {R"({"template": 1, "root": {"name": "R", "nmae": "x"}})", p + "R: unknown key \"nmae\""},
        {R"({"template": 1, "root": {"name": "R", "active": 1}})", p + "R: \"active\" must be true or false"},
        {R"({"template": 1, "root": {"name": "R", "layer": 32}})", p + "R: layer 32 is outside 0..31"},
        {R"({"template": 1, "root": {"name": "R", "layer": "Nope"}})", p + "R: no layer is named \"Nope\""},
        {R"({"template": 1, "root": {"name": "R", "transform": {}, "rect": {}}})",
         p + "R: has both \"transform\" and \"rect\""},
        {R"({"template": 1, "root": {"name": "R", "transform": {"position": [1, 2]}}})",
         p + "R: \"transform\".position must be an array of 3 numbers, not an array of 2"},
        {R"({"template": 1, "root": {"name": "R", "rect": {"position": [1, 2, 3]}}})",
         p + "R: \"rect\" has an unknown key \"position\""},
        {wrap(R"({"type": "Vaskor.Nope"})"), p + "Root/Btn: unknown component type \"Vaskor.Nope\""},
        {wrap(R"({"fields": {}})"), p + "Root/Btn: component without a \"type\" string"},
        {wrap(R"({"type": "RectTransform"})"),
         p + "Root/Btn: \"RectTransform\" is set with \"transform\" or \"rect\", not as a component"},
        {wrap(R"({"type": "Test.Single"}, {"type": "Test.Single"})"),
         p + "Root/Btn: component \"Test.Single\" may be added only once to an object"},
        {wrap(R"({"type": "Test.Probe", "enabled": "yes"})"),
         p + "Root/Btn: \"Test.Probe\": \"enabled\" must be true or false"},
        {probe(R"("mCuont": 1)"), p + "Root/Btn: component \"Test.Probe\" has no field \"mCuont\""},
        {probe(R"("mCount": "3")"), p + "Root/Btn: field \"Test.Probe.mCount\" wants int, got a string"},
        {probe(R"("mCount": 1.5)"), p + "Root/Btn: field \"Test.Probe.mCount\" wants int, got a number"},
        {probe(R"("mSmall": 128)"), p + "Root/Btn: field \"Test.Probe.mSmall\": 128 is outside -128..127"},
        {probe(R"("mWord": -1)"), p + "Root/Btn: field \"Test.Probe.mWord\": -1 is outside 0..65535"},
        {probe(R"("mBig": 18446744073709551615)"),
         p + "Root/Btn: field \"Test.Probe.mBig\": 18446744073709551615 is outside "
             "-9223372036854775808..9223372036854775807"},
        {probe(R"("mRatio": 1e39)"), p + "Root/Btn: field \"Test.Probe.mRatio\": 1e+39 is outside the float range"},
        {probe(R"("bFlag": 0)"), p + "Root/Btn: field \"Test.Probe.bFlag\" wants bool, got an integer"},
        {probe(R"("mLabel": null)"), p + "Root/Btn: field \"Test.Probe.mLabel\" wants string, got null"},
        {probe(R"("mV3": [1, 2])"),
         p + "Root/Btn: field \"Test.Probe.mV3\" wants Vector3 (an array of 3 numbers), got an array of 2"},
        {probe(R"("mTint": [1, 1, "1", 1])"),
         p + "Root/Btn: field \"Test.Probe.mTint\" wants Color (an array of 4 numbers), got an array of 4"},
        {probe(R"("mMode": "Sometimes")"),
         p + "Root/Btn: field \"Test.Probe.mMode\": \"Sometimes\" is not one of Off, On, Auto"},
        {probe(R"("mMode": 2)"), p + "Root/Btn: field \"Test.Probe.mMode\": 2 is not one of its values"},
        {probe(R"("tNumbers": 3)"), p + "Root/Btn: field \"Test.Probe.tNumbers\" wants a list of int, got an integer"},
        {probe(R"("tNumbers": [1, "2"])"), p + "Root/Btn: field \"Test.Probe.tNumbers\" wants int, got a string"},
        {probe(R"("mTarget": "Btn")"),
         p + "Root/Btn: field \"Test.Probe.mTarget\" wants object ({\"$object\": ...} or null), got a string"},
        {probe(R"("mTarget": {"$object": "Btn/Nope"})"),
         p + "Root/Btn: field \"Test.Probe.mTarget\": no object at path \"Btn/Nope\""},
        {probe(R"("mTarget": {"$object": "Root"})"),
         p + "Root/Btn: field \"Test.Probe.mTarget\": no object at path \"Root\""},
        {probe(R"("mTarget": {"$object": "Btn", "extra": 1})"),
         p + "Root/Btn: field \"Test.Probe.mTarget\": unknown key \"extra\" in a reference"},
        {probe(R"("mPeer": {"$component": "", "type": "Test.Probe"})"),
         p + "Root/Btn: field \"Test.Probe.mPeer\": object \"\" has no component \"Test.Probe\""},
        {wrap(
             R"({"type": "Test.Other"}, {"type": "Test.Probe", "fields": {"mPeer": {"$component": "Btn", "type": "Test.Other"}}})"),
         p + "Root/Btn: field \"Test.Probe.mPeer\": component \"Test.Other\" does not fit this field"},
        {probe(R"("mPeer": {"$component": ""})"),
         p + "Root/Btn: field \"Test.Probe.mPeer\": object \"\" has no component for it"},
        {probe(R"("mIcon": {"$object": "Btn"})"),
         p + "Root/Btn: field \"Test.Probe.mIcon\" wants asset ({\"$asset\": ...} or null), got an object"},
        {probe(R"("mIcon": {"$asset": ""})"), p + "Root/Btn: field \"Test.Probe.mIcon\": empty asset path"},
        {R"({"template": 1, "root": )" + Nested(ObjectTemplate::kMaxObjectDepth + 1) + "}",
         p + "L0/L1/L2/L3/L4/L5/L6/L7/L8/L9/L10/L11/L12/L13/L14/L15/L16/L17/L18/L19/L20/L21/L22/L23/L24/L25/L26/L27/"
             "L28/L29/L30/L31/L32/L33/L34/L35/L36/L37/L38/L39/L40/L41/L42/L43/L44/L45/L46/L47/L48/L49/L50/L51/L52/"
             "L53/L54/L55/L56/L57/L58/L59/L60/L61/L62/L63/L64: objects nest deeper than 64 levels"},
        {probe(R"("tNumbers": )" + std::string(300, '[') + std::string(300, ']')),
         p + "values nest deeper than 256 levels"},
    };
    // Compares the complete message, so a change of wording in the parser needs the same change in
    // the table. Every case runs even if an earlier one fails, and the JSON tells which one it
    // was.
    for (const Case& c : cases) EXPECT_EQ(ParseError(c.json), c.error) << c.json;

    // Within the limits, the deepest template still reads.
    EXPECT_NE(MustParse(R"({"template": 1, "root": )" + Nested(ObjectTemplate::kMaxObjectDepth) + "}"), nullptr);
    // Syntax errors name the file and where the parser stopped.
    std::string syntax = ParseError(R"({"template": 1, "root": {"name": "R",}})");
    // Column 38 is the closing brace after the trailing comma, the first character the parser
    // cannot accept. Only the start is compared, because the rest is the JSON library's own
    // wording.
    EXPECT_THAT(syntax, ::testing::StartsWith("Panel.prefab: not valid JSON: parse error at line 1, column 38"));
    // The byte 0xff cannot occur in UTF-8, so a name that holds it is refused as invalid JSON and
    // does not reach an object.
    std::string utf8 = ParseError("{\"template\": 1, \"root\": {\"name\": \"\xff\"}}");
    EXPECT_THAT(utf8, ::testing::StartsWith("Panel.prefab: not valid JSON: "));
}

TEST_F(ObjectTemplateTest, TooManyObjectsIsRefusedByName) {
    std::string children;
    // As many children as there may be objects in total, so together with the root the tree is one
    // too large. The comma goes before each child but the first, as JSON allows none at the end.
    for (size_t i = 0; i < ObjectTemplate::kMaxObjects; ++i) children += (i ? ",{\"name\":\"c\"}" : "{\"name\":\"c\"}");
    std::string error;
    auto t = ObjectTemplate::Parse(R"({"template":1,"root":{"name":"R","children":[)" + children + "]}}", "Big.prefab",
                                   &error);
    EXPECT_EQ(t, nullptr);
    // The children share one name, so the path does not show which of them went over the limit.
    EXPECT_EQ(error, "Big.prefab: R/c: more than 100000 objects");
}

// A scene has several roots, so its paths begin with a root's name: "Ui/Panel" here, where a
// template with Ui as its root would say "Panel". That lets an object under one root refer to an
// object under another.
TEST_F(ObjectTemplateTest, ScenesBuildEveryRootWithPathsFromTheRootNames) {
    std::string error;
    auto scene = ObjectTemplate::ParseScene(R"({"scene": 1, "roots": [
        {"name": "Main", "components": [{"type": "Test.Probe", "fields": {"mTarget": {"$object": "Ui/Panel"}}}]},
        {"name": "Ui", "children": [{"name": "Panel"}]}]})",
                                            "World.unity", &error);
    ASSERT_NE(scene, nullptr) << error;
    EXPECT_STREQ(scene->TypeName(), "SceneAsset");
    EXPECT_EQ(scene->RootCount(), 2u);
    // Counts all levels: Main, Ui and Panel.
    EXPECT_EQ(scene->ObjectCount(), 3u);
    std::vector<GameObject*> roots = scene->InstantiateRoots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->GetName(), "Main");
    EXPECT_EQ(roots[1]->GetName(), "Ui");
    // Main is listed before Ui, so this link can be made just when both roots exist.
    EXPECT_EQ(roots[0]->GetComponent<Probe>()->mTarget.Get(), roots[1]->transform()->Find("Panel")->gameObject());

    // A scene is not a template and the other way round.
    EXPECT_EQ(ObjectTemplate::Parse(R"({"scene": 1, "roots": []})", "World.unity", &error), nullptr);
    EXPECT_EQ(error, "World.unity: not a template file (no \"template\" version key)");
    EXPECT_EQ(ObjectTemplate::ParseScene(R"({"template": 1, "root": {"name": "R"}})", "P.prefab", &error), nullptr);
    EXPECT_EQ(error, "P.prefab: not a scene file (no \"scene\" version key)");
    // The first root is fine and the second is not, and the scene is refused as a whole. The entry
    // has no name to show, so the message gives its index.
    EXPECT_EQ(ObjectTemplate::ParseScene(R"({"scene": 1, "roots": [{"name": "A"}, 3]})", "W.unity", &error), nullptr);
    EXPECT_EQ(error, "W.unity: roots[1]: an object must be a JSON object, not an integer");
    auto t = MustParse(R"({"template": 1, "root": {"name": "R"}})");
    // Scenes and templates share one class but report different type names, so code that looks at
    // TypeName can tell them apart.
    EXPECT_STREQ(t->TypeName(), "ObjectTemplate");
}

// A parent that is already destroyed gives a null result and a logged line. Building the copy
// anyway, without a parent, would leave a stray tree in the scene.
TEST_F(ObjectTemplateTest, ADestroyedParentBuildsNothing) {
    auto t = MustParse(R"({"template": 1, "root": {"name": "R"}})");
    GameObject* parent = GameObject::Create("P");
    Object::DestroyImmediate(parent);
    LogCapture capture;
    EXPECT_EQ(t->Instantiate(parent->transform()), nullptr);
    EXPECT_TRUE(capture.Contains("Panel.prefab: cannot build a copy under a destroyed parent"));
}

} // namespace

namespace {

// Besides the Probe fields this covers what the writer must keep on objects: tag, layer, an
// inactive child, a plain transform, a rect and a disabled component. Test.Single stands first,
// which is why the checks find the Probe at index 1. mRatio is 0.1, which has no exact binary
// form, so careless number formatting would show.
const char* kEveryKind = R"({"template": 1, "root": {"name": "Panel", "tag": "Enemy", "layer": 9,
    "children": [{"name": "A", "active": false, "transform": {"position": [1, 2, 3], "scale": [2, 2, 2]}},
                 {"name": "B", "rect": {"anchorMin": [0, 1], "anchorMax": [0, 1], "anchoredPosition": [10, -20],
                  "sizeDelta": [80, 30], "pivot": [0, 1]}}],
    "components": [{"type": "Test.Single", "enabled": false, "fields": {"mValue": 9}}, {"type": "Test.Probe", "fields": {
        "bFlag": true, "mCount": -7, "mSmall": -128, "mWord": 65535, "mBig": 9007199254740993,
        "mRatio": 0.1, "mPrecise": 0.1, "mLabel": "héllo", "mV2": [1, 2], "mV3": [1, 2, 3],
        "mV4": [1, 2, 3, 4], "mTint": [0.5, 0.25, 1, 0.75], "mTurn": [0, 0.7071068, 0, 0.7071068],
        "mMode": "Auto", "mTarget": {"$object": "B"}, "mPeer": {"$component": "", "type": "Test.Probe"},
        "mAnchor": {"$component": "B", "type": "RectTransform"}, "mIcon": {"$asset": "Assets/Art/icon.png"},
        "mClip": {"$asset": "Assets/Audio/click.wav"}, "tNumbers": [3, 1, 2], "tNames": ["x", ""],
        "tPoints": [[1, 1, 1], [2, 2, 2]], "tObjects": [{"$object": "A"}, null, {"$object": ""}],
        "tIcons": [{"$asset": "Assets/Art/icon2.png"}]}}]}})";

TEST_F(ObjectTemplateTest, AWrittenTreeReadsBackTheSame) {
    Tags::AddTag("Enemy");
    TestResolver resolver;
    resolver.Add<Icon>("Assets/Art/icon.png");
    resolver.Add<Icon>("Assets/Art/icon2.png");
    resolver.Add<Clip>("Assets/Audio/click.wav");
    auto first = MustParse(kEveryKind);
    ASSERT_NE(first, nullptr);
    // InstantiateRoots keeps the name "Panel". Instantiate would add "(Clone)", and the written
    // text would then differ from the template on every round.
    GameObject* built = first->InstantiateRoots().front();
    std::string error;
    std::string written = ObjectTemplate::WriteTemplate(*built, &error);
    // An empty string means the tree could not be written, and error holds the reason.
    ASSERT_FALSE(written.empty()) << error;

    // Parsed again so that the checks look at values and do not depend on spacing or key order in
    // the text.
    auto doc = nlohmann::json::parse(written);
    const auto& fields = doc["root"]["components"][1]["fields"];
    EXPECT_EQ(fields["mMode"], "Auto");
    EXPECT_EQ(fields["mBig"], 9007199254740993LL);
    EXPECT_EQ(fields["mTarget"], nlohmann::json({{"$object", "B"}}));
    // A component reference is written with its type spelled out, even where the field would
    // accept no other.
    EXPECT_EQ(fields["mPeer"], nlohmann::json({{"$component", ""}, {"type", "Test.Probe"}}));
    // The type written is that of the component found, RectTransform, although the field is
    // declared as a handle to Transform.
    EXPECT_EQ(fields["mAnchor"], nlohmann::json({{"$component", "B"}, {"type", "RectTransform"}}));
    EXPECT_EQ(fields["mIcon"], nlohmann::json({{"$asset", "Assets/Art/icon.png"}}));
    EXPECT_EQ(fields["tObjects"], nlohmann::json::parse(R"([{"$object": "A"}, null, {"$object": ""}])"));
    EXPECT_EQ(doc["root"]["components"][0],
              nlohmann::json::parse(R"({"type": "Test.Single", "enabled": false, "fields": {"mValue": 9}})"));
    EXPECT_EQ(doc["root"]["children"][0]["active"], false);
    EXPECT_EQ(doc["root"]["tag"], "Enemy");
    EXPECT_EQ(doc["root"]["layer"], 9);

    // Read back and written again: nothing changed on the way, floats included.
    std::string again;
    auto second = ObjectTemplate::Parse(written, "written.prefab", &error);
    ASSERT_NE(second, nullptr) << error;
    GameObject* rebuilt = second->InstantiateRoots().front();
    again = ObjectTemplate::WriteTemplate(*rebuilt, &error);
    // Text is compared with text, so anything lost or rounded on the way shows up, including parts
    // the single checks above leave out.
    EXPECT_EQ(again, written);
    auto* probe = rebuilt->GetComponent<Probe>();
    // Exact equality on purpose: the float has to come back with the same bits, which
    // EXPECT_FLOAT_EQ would not prove.
    EXPECT_EQ(probe->mRatio, 0.1f);
    EXPECT_EQ(probe->mPrecise, 0.1);
    EXPECT_EQ(probe->mTarget.Get(), rebuilt->transform()->Find("B")->gameObject());

    // A scene goes the same way, paths starting with the root names.
    std::vector<GameObject*> roots = {built, rebuilt};
    // Both roots are called Panel until here. Scene paths begin with the root's name, so "Panel/B"
    // could mean either tree; the new name makes each path lead to one object.
    rebuilt->SetName("Other");
    std::string scene = ObjectTemplate::WriteScene(roots, &error);
    ASSERT_FALSE(scene.empty()) << error;
    EXPECT_EQ(nlohmann::json::parse(scene)["roots"][1]["components"][1]["fields"]["mTarget"],
              nlohmann::json({{"$object", "Other/B"}}));
    auto read = ObjectTemplate::ParseScene(scene, "written.unity", &error);
    ASSERT_NE(read, nullptr) << error;
    std::vector<GameObject*> sceneRoots = read->InstantiateRoots();
    ASSERT_EQ(sceneRoots.size(), 2u);
    // Same test as for the template: reading and writing once more must give identical text.
    EXPECT_EQ(ObjectTemplate::WriteScene(sceneRoots, &error), scene);
}

// Left out of the registry on purpose. It can be added to an object in code, but a template would
// have no name to create it by.
class Unregistered : public Component {
public:
    const char* TypeName() const override { return "Test.Unregistered"; }
};

// Writing refuses a tree whose references could not be found again from a path, instead of saving
// one that would read back differently. Each step sets up one such case, and the ones that are
// allowed stand next to it.
TEST_F(ObjectTemplateTest, ATreeThatWouldNotReadBackTheSameIsNotWritten) {
    GameObject* root = GameObject::Create("Root");
    GameObject* first = GameObject::Create("Twin");
    GameObject* second = GameObject::Create("Twin");
    first->transform()->SetParent(root->transform(), false);
    second->transform()->SetParent(root->transform(), false);
    auto* probe = root->AddComponent<Probe>();
    std::string error;

    probe->mTarget = first; // the first of two same-named siblings is what the path finds
    EXPECT_FALSE(ObjectTemplate::WriteTemplate(*root, &error).empty()) << error;
    // The path "Twin" leads to the first sibling, so a reference to the second would silently
    // change its target when read. The sibling names by themselves are no obstacle, as the check
    // just before shows.
    probe->mTarget = second;
    EXPECT_TRUE(ObjectTemplate::WriteTemplate(*root, &error).empty());
    EXPECT_EQ(error, "Root/Twin: a sibling has the same name, so a reference to this object cannot be written");

    probe->mTarget = GameObject::Create("Elsewhere"); // outside the tree: written as null
    // Two components of one type on one object. A written reference holds an object path and a
    // type but no position, so it can name the first Probe and not this one.
    auto* other = root->AddComponent<Probe>();
    probe->mPeer = other;
    // Empties the old message, so the text checked below must come from this call.
    error.clear();
    EXPECT_TRUE(ObjectTemplate::WriteTemplate(*root, &error).empty());
    EXPECT_EQ(error, "Root: a reference to its second \"Test.Probe\" cannot be written");
    // Points at the first Probe, which a reference can name, so the tree becomes writable although
    // the second Probe is still there.
    probe->mPeer = probe;
    std::string written = ObjectTemplate::WriteTemplate(*root, &error);
    ASSERT_FALSE(written.empty()) << error;
    // A target outside the tree is dropped without an error, unlike the ambiguous ones above, so
    // the caller is not told through the return value.
    EXPECT_TRUE(nlohmann::json::parse(written)["root"]["components"][0]["fields"]["mTarget"].is_null());

    // Nothing refers to this component, yet it blocks the whole tree: leaving it out would give a
    // file that reads back with a component missing.
    second->AddComponent<Unregistered>();
    EXPECT_TRUE(ObjectTemplate::WriteTemplate(*root, &error).empty());
    EXPECT_EQ(error, "Root/Twin: component \"Test.Unregistered\" is not a registered type, so it cannot be written");
}

} // namespace
