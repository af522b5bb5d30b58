// The position and text helpers as scripts reach them: the real client on packed scripts.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Text.h"
#include "scripting/PosHelper.h"
#include "scripting/TextHelper.h"
#include "support/PackedClient.h"

namespace {

using testing_support::PackedClient;

const char kMain[] = R"lua(
function Err(f) local ok, e = pcall(f) return ok and 'no error' or tostring(e) end
)lua";

class HelpersLua : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(client.Boot()); }
    std::string Error(const std::string& statement) { return client.Eval("Err(function() " + statement + " end)"); }

    PackedClient client{{"Main.lua", kMain}};
};

TEST_F(HelpersLua, PosHelperReadsAndSetsTheLocalPosition) {
    engine::GameObject* go = engine::GameObject::Create("unit");
    go->transform()->SetLocalPosition({1, 2, 3});
    go->AddComponent<Vaskor::PosHelper>();
    client.Eval("(function() p = GameObject.Find('unit'):GetComponent(Vaskor.PosHelper) end)()");

    EXPECT_EQ(client.Eval("p:GetLPosX() .. ' ' .. p:GetLPosY() .. ' ' .. p:GetLPosZ()"), "1 2 3");
    client.Eval("p:SetLPos(7, 8)");
    EXPECT_EQ(go->transform()->localPosition(), engine::Vector3(7, 8, 3)) << "two numbers keep z";
    client.Eval("p:SetLPos(4, 5, 6)");
    EXPECT_EQ(go->transform()->localPosition(), engine::Vector3(4, 5, 6)) << "three set all";
    client.Eval("p:SetLPosInvalid()");
    EXPECT_EQ(go->transform()->localPosition(), engine::Vector3(-49600, 0, 0));

    for (const char* call : {"p:SetLPos(1)", "p:SetLPos()", "p:SetLPos(1, 2, 3, 4)", "p:SetLPos('a', 'b')"})
        EXPECT_EQ(Error(call), "invalid arguments to method: Vaskor.PosHelper.SetLPos") << call;
    EXPECT_EQ(go->transform()->localPosition(), engine::Vector3(-49600, 0, 0)) << "failed calls change nothing";

    // In a hot loop, as compiled code calls them.
    EXPECT_EQ(client.Eval("(function() local s = 0 for i = 1, 500 do p:SetLPos(i, 2 * i) s = s + p:GetLPosY() "
                          "end return s end)()"),
              "250500");
    EXPECT_EQ(go->transform()->localPosition(), engine::Vector3(500, 1000, 0)) << "z kept (0 since SetLPosInvalid)";
    client.Eval("p:SetLPosInvalid()");

    EXPECT_EQ(client.Eval("p == GameObject.Find('unit'):GetComponent('Vaskor.PosHelper')"), "true");
    EXPECT_EQ(client.Eval("p"), "unit (Vaskor.PosHelper)");
    engine::Object::DestroyImmediate(go);
    EXPECT_EQ(Error("p:SetLPos(1, 2)"), "Vaskor.PosHelper.SetLPos: the object has been destroyed");
}

TEST_F(HelpersLua, TextHelperPropertiesAreTheTextControls) {
    engine::GameObject* go = engine::GameObject::Create("label", true);
    auto* text = go->AddComponent<engine::Text>();
    auto* helper = go->AddComponent<Vaskor::TextHelper>();
    EXPECT_EQ(helper->GetText(), text);
    client.Eval("(function() h = GameObject.Find('label'):GetComponent(Vaskor.TextHelper) end)()");

    client.Eval(R"((function()
        h.text = 'hello'; h.fontSize = 31; h.color = Color.New(0.5, 0.25, 1, 0.75)
        h.raycastTarget = false; h.supportRichText = false; h.lineSpacing = 1.5
    end)())");
    EXPECT_EQ(text->text(), "hello");
    EXPECT_EQ(text->fontSize(), 31);
    EXPECT_EQ(text->color, engine::Color(0.5f, 0.25f, 1, 0.75f));
    EXPECT_FALSE(text->raycastTarget);
    EXPECT_FALSE(text->supportRichText());
    EXPECT_FLOAT_EQ(text->lineSpacing(), 1.5f);

    // And back: what the control holds, set from C++.
    text->SetText("from C++");
    text->SetFontSize(12);
    text->color = engine::Color(0, 1, 0, 1);
    text->raycastTarget = true;
    text->SetSupportRichText(true);
    text->SetLineSpacing(2);
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"h.text", "from C++"},
        {"h.fontSize", "12"},
        {"h.color.g .. ' ' .. h.color.r", "1 0"},
        {"h.raycastTarget", "true"},
        {"h.supportRichText", "true"},
        {"h.lineSpacing", "2"},
        {"h.rectTransform == GameObject.Find('label').transform", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(client.Eval(c.expression), c.expected) << c.expression;
    EXPECT_FLOAT_EQ(std::stof(client.Eval("h.preferredWidth")), text->preferredWidth());
    EXPECT_FLOAT_EQ(std::stof(client.Eval("h.preferredHeight")), text->preferredHeight());
    // Measured with the default font: a longer line is wider.
    const std::string shortWidth = client.Eval("(function() h.text = 'ab'; return h.preferredWidth end)()");
    const std::string longWidth = client.Eval("(function() h.text = 'abababab'; return h.preferredWidth end)()");
    EXPECT_GT(std::stof(shortWidth), 0);
    EXPECT_GT(std::stof(longWidth), std::stof(shortWidth));
    EXPECT_NE(Error("h.preferredWidth = 3").find("Vaskor.TextHelper.preferredWidth is read-only"), std::string::npos);
}

TEST_F(HelpersLua, TextHelperWithoutATextControlIsAScriptError) {
    engine::GameObject* go = engine::GameObject::Create("bare", true);
    go->AddComponent<Vaskor::TextHelper>();
    client.Eval("(function() h = GameObject.Find('bare'):GetComponent(Vaskor.TextHelper) end)()");
    EXPECT_NE(Error("h.text = 'x'").find("Vaskor.TextHelper: no text control on bare"), std::string::npos);
    EXPECT_NE(Error("return h.fontSize").find("Vaskor.TextHelper: no text control on bare"), std::string::npos);
    EXPECT_EQ(client.Eval("1 + 1"), "2") << "the state carries on";
}

} // namespace
