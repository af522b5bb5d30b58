/*
 * Exercises a Text component from its setters down to the drawn pixels. TextTest gives each test a
 * 300 by 200 label on an overlay canvas; a test changes the label, calls Rebuild() or steps the
 * loop, then compares mesh, sizes and counters with a TextGenerator or with the FontFace of the
 * font in use. The dirty flag links these steps: a setter that changes something raises it and
 * Rebuild() clears it. The last two tests stand on an EngineScope of their own, one to read pixels
 * back from the screen, the other to load a font out of a bundle.
 */
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

#include "AssetFiles.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/io/Files.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/Layout.h"
#include "ui_EventsFixture.h"

namespace {
using namespace engine;
using namespace uitest;

// A fixed system path: on a machine without this font, the tests that load it stop at their
// ASSERT.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextTest : public UiTest {
protected:
    void SetUp() override {
        canvasGo = MakeOverlayCanvas("Canvas");
        textGo = MakeRect(canvasGo, "Label", {100, 100, 300, 200}, false);
        text = textGo->AddComponent<Text>();
        // Later expectations build on this size: 40 at a scale factor of 2, and the glyph lookup
        // at 20 after the atlas has changed.
        text->SetFontSize(20);
    }
    GameObject* canvasGo = nullptr;
    GameObject* textGo = nullptr;
    Text* text = nullptr;
};

TEST_F(TextTest, TheMeshHasFourVerticesPerCharacterFromTheGeneratorInCanvasUnits) {
    canvasGo->GetComponent<Canvas>()->scaleFactor = 2;
    text->SetText("a<b>你</b>c\nd");
    text->Rebuild();
    const TextGenerator& g = text->cachedTextGenerator();
    // Tags and the line break take quads too: the string has 12 characters counting the bold tags
    // and the newline, hence 48 vertices and 72 indices.
    ASSERT_EQ(g.vertexCount(), 4 * 12);
    const auto& mesh = text->mesh().vertices();
    ASSERT_EQ(mesh.size(), g.verts().size());
    EXPECT_EQ(text->mesh().currentIndexCount(), 6 * 12);
    // The generator works in pixels and the mesh in canvas units, so each position is divided by
    // the scale factor of 2: 30 pixels become 15 units.
    for (size_t i = 0; i < mesh.size(); ++i) EXPECT_EQ(mesh[i].position, g.verts()[i].position * 0.5f) << i;
    // Laid out at twice the size in pixels: the font size the generator used is 40.
    EXPECT_EQ(g.fontSizeUsedForBestFit(), 40);
    EXPECT_EQ(text->mainTexture(), FontFace::ForFont(text->fontForRendering())->atlas());
}

TEST_F(TextTest, PropertySettersMarkTheMeshDirtyOnlyWhenTheValueChanges) {
    struct Case {
        const char* name;
        std::function<void(Text&)> change;
    };
    // Each change has to differ from the state the loop restores, or the first call would change
    // nothing and the dirty check would fail: size 31 against 20, for example. A new setter needs
    // a line here and a matching reset at the end of the loop.
    const std::vector<Case> cases = {
        {"text", [](Text& t) { t.SetText("other"); }},
        {"fontSize", [](Text& t) { t.SetFontSize(31); }},
        {"fontStyle", [](Text& t) { t.SetFontStyle(FontStyle::Bold); }},
        {"lineSpacing", [](Text& t) { t.SetLineSpacing(1.5f); }},
        {"supportRichText", [](Text& t) { t.SetSupportRichText(false); }},
        {"alignment", [](Text& t) { t.SetAlignment(TextAnchor::LowerRight); }},
        {"alignByGeometry", [](Text& t) { t.SetAlignByGeometry(true); }},
        {"horizontalOverflow", [](Text& t) { t.SetHorizontalOverflow(HorizontalWrapMode::Overflow); }},
        {"verticalOverflow", [](Text& t) { t.SetVerticalOverflow(VerticalWrapMode::Overflow); }},
        {"resizeTextForBestFit", [](Text& t) { t.SetResizeTextForBestFit(true); }},
    };
    for (const Case& c : cases) {
        text->SetText("label");
        // Clears the flag raised by the setup and by the resets of the previous case, so that the
        // check below sees only this case's change.
        text->Rebuild();
        ASSERT_FALSE(text->verticesDirty());
        c.change(*text);
        EXPECT_TRUE(text->verticesDirty()) << c.name;
        text->Rebuild();
        c.change(*text); // the same value again
        EXPECT_FALSE(text->verticesDirty()) << c.name;
        // Back to the defaults for the next case.
        text->SetFontSize(20);
        text->SetFontStyle(FontStyle::Normal);
        text->SetLineSpacing(1);
        text->SetSupportRichText(true);
        text->SetAlignment(TextAnchor::UpperLeft);
        text->SetAlignByGeometry(false);
        text->SetHorizontalOverflow(HorizontalWrapMode::Wrap);
        text->SetVerticalOverflow(VerticalWrapMode::Truncate);
        text->SetResizeTextForBestFit(false);
    }
}

TEST_F(TextTest, PreferredSizesReachTheLayout) {
    text->SetText("one two three four five six seven eight nine");
    TextGenerator reference;
    // The extents equal the label's rect, so the reference generator measures under the same
    // settings as the component.
    TextGenerationSettings s = text->GetGenerationSettings({300, 200});
    EXPECT_FLOAT_EQ(text->preferredWidth(), reference.GetPreferredWidth(text->text(), s));
    EXPECT_FLOAT_EQ(text->preferredHeight(), reference.GetPreferredHeight(text->text(), s));
    EXPECT_GT(text->preferredWidth(), 300); // unwrapped
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(RectOf(textGo)), text->preferredWidth());
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(RectOf(textGo)), text->preferredHeight());
    // Asking again lays nothing out again.
    const uint64_t layouts = text->cachedTextGeneratorForLayout().layoutCount();
    (void)text->preferredWidth();
    // The counter read here belongs to the generator used for measuring, which has a different
    // accessor from the one behind the mesh.
    EXPECT_EQ(text->cachedTextGeneratorForLayout().layoutCount(), layouts);
}

TEST_F(TextTest, UnchangedTextIsNotLaidOutAgainAcrossFrames) {
    text->SetText("steady");
    Loop::Step(kFrame);
    // Only the difference from this count matters. The first frame may lay out more than once,
    // while the later change of text must cost exactly one layout.
    const uint64_t layouts = text->cachedTextGenerator().layoutCount();
    EXPECT_GE(layouts, 1u);
    // Raises the flag without touching a property. The mesh may be refilled, but the generator
    // must recognise the same text and settings and keep its result.
    text->SetVerticesDirty(); // a rebuild asked for with nothing changed
    Loop::Step(kFrame);
    Loop::Step(kFrame);
    EXPECT_EQ(text->cachedTextGenerator().layoutCount(), layouts);
    text->SetText("moved");
    Loop::Step(kFrame);
    EXPECT_EQ(text->cachedTextGenerator().layoutCount(), layouts + 1);
}

TEST_F(TextTest, AFontOfItsOwnIsMeasuredWithThatFont) {
    std::string error;
    // The unique_ptr owns the font and the text gets only a Handle to it, which is what allows the
    // font to be destroyed below while the text still refers to it.
    std::unique_ptr<Font> dejavu = FontFace::LoadFontFile(kDejaVu, &error);
    ASSERT_NE(dejavu, nullptr) << error;
    text->SetText("Wide words");
    const float withDefault = text->preferredWidth();
    text->SetFont(Handle<Font>(dejavu.get()));
    EXPECT_EQ(text->fontForRendering(), dejavu.get());
    const float withDejaVu = text->preferredWidth();
    // The two fonts must give different widths, otherwise the return to the default width at the
    // end would prove nothing.
    EXPECT_NE(withDefault, withDejaVu);
    TextGenerator reference;
    // Empty extents are enough, since the preferred width is measured without wrapping.
    EXPECT_FLOAT_EQ(withDejaVu, reference.GetPreferredWidth("Wide words", text->GetGenerationSettings({})));
    // A font that goes away leaves the text on the default font, not on a dangling face.
    dejavu.reset();
    EXPECT_EQ(text->fontForRendering(), FontFace::DefaultFont());
    EXPECT_FLOAT_EQ(text->preferredWidth(), withDefault);
}

// Style, spacing, alignment and overflow modes are given values other than the defaults, so one
// that gets lost while loading or copying can't pass by accident. The copy is made from the live
// instance and not from the template, which covers a second path.
TEST_F(TextTest, TemplatesSetTheFieldsAndCopiesKeepThem) {
    std::string error;
    auto t = ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Label", "rect": {"sizeDelta": [200, 50]},
        "components": [{"type": "Text", "fields": {"text": "hello", "fontSize": 24, "fontStyle": "BoldAndItalic",
          "lineSpacing": 1.5, "supportRichText": false, "alignment": "MiddleCenter", "alignByGeometry": true,
          "horizontalOverflow": "Overflow", "verticalOverflow": "Overflow", "resizeTextForBestFit": true,
          "resizeTextMinSize": 8, "resizeTextMaxSize": 30, "color": [1, 0, 0, 1], "raycastTarget": false}}]}})",
                                   "Label.prefab", &error);
    ASSERT_NE(t, nullptr) << error;
    GameObject* go = t->Instantiate();
    GameObject* copy = engine::Instantiate(go);
    for (GameObject* o : {go, copy}) {
        const Text* x = o->GetComponent<Text>();
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->text(), "hello");
        EXPECT_EQ(x->fontSize(), 24);
        EXPECT_EQ(x->fontStyle(), FontStyle::BoldAndItalic);
        EXPECT_FLOAT_EQ(x->lineSpacing(), 1.5f);
        EXPECT_FALSE(x->supportRichText());
        EXPECT_EQ(x->alignment(), TextAnchor::MiddleCenter);
        EXPECT_TRUE(x->alignByGeometry());
        EXPECT_EQ(x->horizontalOverflow(), HorizontalWrapMode::Overflow);
        EXPECT_EQ(x->verticalOverflow(), VerticalWrapMode::Overflow);
        EXPECT_TRUE(x->resizeTextForBestFit());
        EXPECT_EQ(x->resizeTextMinSize(), 8);
        EXPECT_EQ(x->resizeTextMaxSize(), 30);
        EXPECT_EQ(x->color, (Color{1, 0, 0, 1}));
        EXPECT_FALSE(x->raycastTarget);
    }
}

TEST_F(TextTest, BestFitShrinksTheFontUntilTheTextFits) {
    // At size 60 the 48 characters can't fit into 120 by 60, so the search has to go below the
    // maximum, though not below the minimum of 6.
    RectOf(textGo)->SetSizeDelta({120, 60});
    text->SetResizeTextForBestFit(true);
    text->SetResizeTextMinSize(6);
    text->SetResizeTextMaxSize(60);
    text->SetText("many words that will not fit at the largest size");
    text->Rebuild();
    const TextGenerator& g = text->cachedTextGenerator();
    EXPECT_LT(g.fontSizeUsedForBestFit(), 60);
    EXPECT_GE(g.fontSizeUsedForBestFit(), 6);
    // size() counts bytes, which equals the number of characters only because this string is plain
    // ASCII. Text such as that of the mesh test would need another count.
    EXPECT_EQ(g.characterCountVisible(), int(text->text().size())) << "everything fits at the size chosen";
}

TEST_F(TextTest, TheAtlasGrowingRebuildsTheTextsDrawnFromIt) {
    text->SetText("A");
    text->Rebuild();
    ASSERT_FALSE(text->verticesDirty());
    FontFace* face = FontFace::ForFont(text->fontForRendering());
    const uint64_t generation = face->generation();
    // Requests new glyphs at size 48, from U+4E00 upwards, until the face reports a new
    // generation. The cap of 3000 ends the loop if that never happens, and the ASSERT below then
    // fails.
    for (char32_t c = 0x4E00; face->generation() == generation && c < 0x4E00 + 3000; ++c) face->Glyph(c, 48);
    ASSERT_GT(face->generation(), generation);
    // Nothing was set on the text since its rebuild, so the change in the face alone must have
    // marked it: the uvs in its mesh still describe the old atlas.
    EXPECT_TRUE(text->verticesDirty());
    text->Rebuild();
    // The new uv rect of the glyph is the one in the mesh.
    const GlyphInfo& g = face->Glyph(U'A', 20);
    // Vertex 3 of a quad carries the corner at the origin of the glyph's uv rect, hence the
    // comparison with g.uv.x and g.uv.y.
    EXPECT_FLOAT_EQ(text->mesh().vertices()[3].uv0.x, g.uv.x);
    EXPECT_FLOAT_EQ(text->mesh().vertices()[3].uv0.y, g.uv.y);
}

} // namespace

namespace {

// What a text puts on the screen: its glyphs' ink in its colours, inside its rect, nothing elsewhere.
TEST(TextDrawTest, GlyphsAreDrawnInTheirColoursInsideTheRect) {
    EngineScope scope;
    // The label leaves a margin of 10 on every side: 10 + 180 + 10 = 200 across and 10 + 40 + 10 =
    // 60 in height. The inside test below therefore holds whichever end y is counted from.
    Screen::SetResolution(200, 60);
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->SetTag("MainCamera");
    camGo->transform()->SetPosition({0, 0, -10});
    auto* camera = camGo->AddComponent<Camera>();
    camera->orthographic = true;
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = Color{0, 0, 0, 1};
    GameObject* canvasGo = GameObject::Create("Canvas", true);
    canvasGo->AddComponent<Canvas>();
    GameObject* go = MakeRect(canvasGo, "Label", {10, 10, 180, 40}, false);
    auto* text = go->AddComponent<Text>();
    text->SetFontSize(24);
    text->color = Color{1, 0, 0, 1};
    // The tag replaces the component's red for the last word only, so a single frame shows both
    // colours.
    text->SetText("你好 <color=#00FF00>Hi</color>");
    Loop::Step(kFrame);

    int red = 0, green = 0, outside = 0;
    const RenderTexture* screen = RenderTexture::screen();
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
            const Color c = screen->GetPixel(x, y);
            // Ink begins above half intensity, so faint edge pixels count neither inside nor
            // outside the rect.
            const bool ink = c.r > 0.5f || c.g > 0.5f;
            const bool inside = x >= 10 && x < 190 && y >= 10 && y < 50;
            if (ink && !inside) ++outside;
            // The low limit on the other channel keeps mixed pixels out of both counts: (0.6, 0.6,
            // 0) is ink, but neither red nor green.
            if (inside && c.r > 0.5f && c.g < 0.2f) ++red;
            if (inside && c.g > 0.5f && c.r < 0.2f) ++green;
        }
    }
    EXPECT_GT(red, 40);
    EXPECT_GT(green, 20);
    EXPECT_EQ(outside, 0);
}

} // namespace

namespace {

// A text template whose font is an asset of an open bundle is drawn with that font.
TEST(TextBundleFontTest, ATemplatesFontAssetFromABundleIsTheFontUsed) {
    EngineScope scope;
    asset_files::AssetObjects registered;
    const std::string path = "Assets/Vaskor/Art/Font/DejaVuSans.ttf";
    std::string bytes, error;
    ASSERT_TRUE(Files::ReadAll(kDejaVu, bytes, error)) << error;
    BundleWriter writer("fonts");
    // The same path names the entry in the bundle, the asset reference spliced into the JSON and
    // the lookup below, so all three have to stay identical.
    writer.Add(path, AssetType::Font, bytes);
    auto bundle = AssetBundle::LoadFromMemory(writer.ToBytes(), "fonts", &error);
    ASSERT_TRUE(bundle) << error;
    auto t = ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Label", "rect": {"sizeDelta": [300, 40]},
        "components": [{"type": "Text", "fields": {"text": "Wide words", "fontSize": 20,
          "font": {"$asset": ")" + path +
                                       R"("}}}]}})",
                                   "Label.prefab", &error);
    ASSERT_NE(t, nullptr) << error;
    const Text* text = t->Instantiate()->GetComponent<Text>();
    ASSERT_NE(text->font(), nullptr);
    // Compares pointers: the template must resolve to the very object the bundle hands out, not to
    // a second font loaded from the same bytes.
    EXPECT_EQ(text->font(), bundle->LoadAsset<Font>(path));
    EXPECT_EQ(text->font()->familyName(), "DejaVu Sans");
    TextGenerator withDejaVu, withDefault;
    TextGenerationSettings s = text->GetGenerationSettings({});
    EXPECT_FLOAT_EQ(text->preferredWidth(), withDejaVu.GetPreferredWidth("Wide words", s));
    // Emptying the font while keeping the other settings must change the width. Without this
    // check, the match above would also hold for a text that ignored its font.
    s.font = {};
    EXPECT_NE(text->preferredWidth(), withDefault.GetPreferredWidth("Wide words", s));
}

} // namespace
