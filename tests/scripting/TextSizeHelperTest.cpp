#include "scripting/TextSizeHelper.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Text.h"
#include "scripting/ScriptingComponents.h"

namespace {

// A text whose preferred size the test sets, and which counts how often it is measured.
class SizedText : public engine::Text {
public:
    float preferredWidth() const override { return ++nMeasured, mWidth; }
    float preferredHeight() const override { return mHeight; }
    void Resize(float w, float h) { mWidth = w, mHeight = h; }
    mutable int nMeasured = 0;

private:
    float mWidth = 0, mHeight = 0;
};

class TextSizeHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::GameObject* canvas = engine::GameObject::Create("canvas", true);
        label = engine::GameObject::Create("label", true);
        label->transform()->SetParent(canvas->transform(), false);
        labelRect = static_cast<engine::RectTransform*>(label->transform());
        labelRect->SetSizeDelta({120, 30});
        labelRect->SetLocalPosition({10, 20, 0});
        text = label->AddComponent<SizedText>();
        engine::GameObject* frameObject = engine::GameObject::Create("frame", true);
        frameObject->transform()->SetParent(canvas->transform(), false);
        frame = static_cast<engine::RectTransform*>(frameObject->transform());
        helper = label->AddComponent<TextSizeHelper>();
        helper->mPTrans = frame;
        helper->mDelta = {8, 6};
        helper->mOffset = {0, -2, 1};
    }

    engine::EngineScope scope;
    engine::GameObject* label = nullptr;
    engine::RectTransform* labelRect = nullptr;
    SizedText* text = nullptr;
    engine::RectTransform* frame = nullptr;
    TextSizeHelper* helper = nullptr;
};

TEST_F(TextSizeHelperTest, FitsTheFrameAroundTheText) {
    struct Case {
        float width, height;       // the text's preferred size
        engine::Vector2 frameSize; // min(width, 120) + 8, max(height, 30) + 6
    };
    const Case cases[] = {
        {50, 10, {58, 36}},   // short text: its own width, the rect's height
        {300, 80, {128, 86}}, // long text: no wider than its rect, taller with the text
        {120, 30, {128, 36}}, // exactly the rect
    };
    for (const Case& c : cases) {
        text->Resize(c.width, c.height);
        engine::Loop::Step(1.0f / 30);
        EXPECT_EQ(frame->sizeDelta(), c.frameSize) << c.width << "x" << c.height;
        EXPECT_EQ(frame->localPosition(), engine::Vector3(10, 18, 1)) << "at the text plus the offset";
        EXPECT_EQ(helper->oldW, c.width);
        EXPECT_EQ(helper->oldH, c.height);
    }
}

TEST_F(TextSizeHelperTest, LeavesTheFrameAloneWhileThePreferredSizeStaysTheSame) {
    text->Resize(50, 10);
    engine::Loop::Step(1.0f / 30);
    ASSERT_EQ(frame->sizeDelta(), engine::Vector2(58, 36));
    // Moved by someone else: an unchanged text does not put it back.
    frame->SetSizeDelta({1, 1});
    frame->SetLocalPosition({-5, -5, 0});
    for (int i = 0; i < 3; ++i) engine::Loop::Step(1.0f / 30);
    EXPECT_EQ(frame->sizeDelta(), engine::Vector2(1, 1));
    EXPECT_EQ(frame->localPosition(), engine::Vector3(-5, -5, 0));
    text->Resize(50, 12); // a change in height alone fits it again
    engine::Loop::Step(1.0f / 30);
    EXPECT_EQ(frame->sizeDelta(), engine::Vector2(58, 36));
    EXPECT_EQ(frame->localPosition(), engine::Vector3(10, 18, 1));
}

TEST_F(TextSizeHelperTest, DoesNothingWithoutAFrame) {
    helper->mPTrans = engine::Handle<engine::RectTransform>();
    text->Resize(50, 10);
    const int measured = text->nMeasured;
    engine::Loop::Step(1.0f / 30);
    EXPECT_EQ(text->nMeasured, measured) << "the text is not even measured";
    EXPECT_EQ(helper->oldW, 0);
}

TEST_F(TextSizeHelperTest, CopiesPointTheirFrameIntoTheCopiedTree) {
    // A frame inside the copied tree is the copy's; one outside stays the original's.
    engine::GameObject* inner = engine::GameObject::Create("inner", true);
    inner->transform()->SetParent(label->transform(), false);
    helper->mPTrans = static_cast<engine::RectTransform*>(inner->transform());
    engine::GameObject* copy = engine::Instantiate(label);
    auto* copied = copy->GetComponent<TextSizeHelper>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->mPTrans.Get(), copy->transform()->GetChild(0));
    EXPECT_EQ(copied->mDelta, helper->mDelta);
    EXPECT_EQ(copied->mOffset, helper->mOffset);
}

} // namespace

namespace {

TEST(TextSizeHelperTemplate, FieldsAreSetInTemplates) {
    engine::EngineScope scope;
    Vaskor::RegisterScriptingComponents();
    std::string error;
    auto t = engine::ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Bubble", "rect": {},
        "children": [{"name": "Frame", "rect": {}},
                     {"name": "Label", "rect": {}, "components": [{"type": "TextSizeHelper", "fields": {
                        "mPTrans": {"$component": "Frame", "type": "RectTransform"},
                        "mDelta": [8, 6], "mOffset": [0, -2, 1]}}]}]}})",
                                           "Bubble.prefab", &error);
    ASSERT_NE(t, nullptr) << error;
    engine::GameObject* copy = t->Instantiate();
    auto* helper = copy->transform()->GetChild(1)->gameObject()->GetComponent<TextSizeHelper>();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->mPTrans.Get(), copy->transform()->GetChild(0));
    EXPECT_EQ(helper->mDelta, engine::Vector2(8, 6));
    EXPECT_EQ(helper->mOffset, engine::Vector3(0, -2, 1));
    EXPECT_EQ(helper->mMTrans.Get(), copy->transform()->GetChild(1)) << "its own rect, found when created";
}

} // namespace
