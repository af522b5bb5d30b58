/*
 * Lays out text with TextGenerator and checks the resulting quads, cursor positions and lines.
 * Expected widths and line heights are measured with FreeType from the same font file, so they do
 * not depend on the code under test. Tests usually take settings from Settings(), change a field
 * or two, call Populate and then read verts(), characters() or lines(). Further tests cover the
 * glyph atlas, font loading errors, the UTF-8 helpers and the colour parser.
 */
#include "engine/ui/TextGenerator.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/core/Engine.h"
#include "engine/io/Files.h"

namespace {
using namespace engine;

// Used both for the fixture's default font and for the FreeType reference; the two must read the
// same file or the widths cannot agree.
constexpr const char* kFontPath = FontFace::kDefaultFontPath;

// The font's own advances, read with FreeType directly (hinted, as text is laid out).
class FreeTypeAdvances {
public:
    // Opens the face from memory. FreeType does not copy the buffer, so mBytes must stay unchanged
    // for as long as mFace lives. EXPECT is used because an ASSERT returns from its function,
    // which a constructor does not allow.
    explicit FreeTypeAdvances(int pixelSize) {
        std::string error;
        EXPECT_TRUE(Files::ReadAll(kFontPath, mBytes, error)) << error;
        FT_Init_FreeType(&mLib);
        FT_New_Memory_Face(mLib, reinterpret_cast<const FT_Byte*>(mBytes.data()), FT_Long(mBytes.size()), 0, &mFace);
        FT_Set_Pixel_Sizes(mFace, 0, FT_UInt(pixelSize));
    }
    // The face goes before the library that owns it. mBytes is destroyed only after this body, so
    // it is still there when the face is closed.
    ~FreeTypeAdvances() {
        FT_Done_Face(mFace);
        FT_Done_FreeType(mLib);
    }
    float Advance(char32_t c) {
        // The default flags turn hinting on, and embedded bitmaps are left out so that the outline
        // is what gets measured. The advance comes in 1/64 pixel units: 704 means 11 pixels.
        FT_Load_Char(mFace, c, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP);
        return float(mFace->glyph->advance.x) / 64.0f;
    }
    float Sum(std::u32string_view s) {
        float w = 0;
        for (char32_t c : s) w += Advance(c);
        return w;
    }
    float LineHeight() const { return float(mFace->size->metrics.height) / 64.0f; }

private:
    std::string mBytes;
    FT_Library mLib = nullptr;
    FT_Face mFace = nullptr;
};

class TextGeneratorTest : public ::testing::Test {
protected:
    // The font is loaded after mEngine has been built. A failed ASSERT here makes GoogleTest skip
    // the test body, so no test runs without its font.
    void SetUp() override {
        std::string error;
        auto font = FontFace::LoadFontFile(kFontPath, &error);
        ASSERT_NE(font, nullptr) << error;
        FontFace::SetDefaultFont(std::move(font));
    }
    // The default rect is large enough that the short texts here neither wrap nor get cut unless a
    // test shrinks it. With the top-left corner at the origin and y growing upwards, the text lies
    // at negative y.
    static TextGenerationSettings Settings(Vector2 extents = {1000, 1000}, int size = 20) {
        TextGenerationSettings s;
        s.fontSize = size;
        s.generationExtents = extents;
        s.pivot = {0, 1}; // the rect's top-left corner at the origin
        return s;
    }
    // Character ch owns the four vertices from ch * 4 on. When all four share one point the quad
    // has no area and draws nothing, yet still keeps its place in the list.
    static bool Degenerate(const TextGenerator& g, int ch) {
        const auto& v = g.verts();
        const size_t i = size_t(ch) * 4;
        return v[i].position == v[i + 1].position && v[i].position == v[i + 2].position &&
               v[i].position == v[i + 3].position;
    }
    // Vertex 0 is the top-left corner and vertex 2 the bottom-right one, so the lower y comes from
    // vertex 2 and the upper y from vertex 0.
    static Rect QuadRect(const TextGenerator& g, int ch) {
        const auto& v = g.verts();
        const size_t i = size_t(ch) * 4;
        return Rect::MinMaxRect(v[i].position.x, v[i + 2].position.y, v[i + 2].position.x, v[i].position.y);
    }
    EngineScope mEngine;
};

TEST_F(TextGeneratorTest, PreferredWidthIsTheSumOfTheFontsOwnAdvancesForChineseAndLatin) {
    FreeTypeAdvances ft(20);
    TextGenerator g;
    for (const auto& [utf8, cps] : std::vector<std::pair<std::string, std::u32string>>{
             {"Hello", U"Hello"}, {"你好世界", U"你好世界"}, {"Vaskor 战争 ok", U"Vaskor 战争 ok"}}) {
        EXPECT_FLOAT_EQ(g.GetPreferredWidth(utf8, Settings()), ft.Sum(cps)) << utf8;
    }
    // The pen moves by each advance: character i starts where the advances before it end.
    ASSERT_TRUE(g.Populate("W你i", Settings()));
    ASSERT_EQ(g.characterCount(), 4); // three characters and the place after them
    EXPECT_FLOAT_EQ(g.characters()[1].cursorPos.x, ft.Advance(U'W'));
    EXPECT_FLOAT_EQ(g.characters()[2].cursorPos.x, ft.Advance(U'W') + ft.Advance(U'你'));
    EXPECT_FLOAT_EQ(g.characters()[1].charWidth, ft.Advance(U'你'));
}

TEST_F(TextGeneratorTest, ScaleFactorMeasuresInPixelsAndReportsUnits) {
    FreeTypeAdvances ft(40);
    TextGenerator g;
    TextGenerationSettings s = Settings();
    s.scaleFactor = 2;
    // Size 20 at scale 2 is laid out at 40 pixels and halved afterwards, hence the reference face
    // of 40. Hinted advances are whole pixels, so measuring at 20 could differ: 23 pixels at 40
    // become 11.5 units, which a 20 pixel face cannot give.
    EXPECT_FLOAT_EQ(g.GetPreferredWidth("abc", s), ft.Sum(U"abc") / 2);
}

TEST_F(TextGeneratorTest, EveryCharacterHasFourVerticesMarkupIncludedAsDegenerateQuads) {
    struct Case {
        std::string text;
        bool richText;
        std::vector<int> drawn; // characters with a visible quad; all others degenerate
    };
    // The indices count markup too. In the first text, a is 0, the 15 characters of the opening
    // tag take 1 to 15, b is 16, the closing tag takes 17 to 24 and c is 25. Spaces and line
    // breaks also get quads without area.
    const std::vector<Case> cases = {
        {"a<color=#FF0000>b</color>c", true, {0, 16, 25}},
        {"a<color=red>b</color>c", true, {0, 12, 21}},
        {"<b>x</b><i>y</i>", true, {3, 11}},
        {"<size=30>z</size>", true, {9}},
        {"<material=1>m</material>", true, {12}},
        {"a b\nc", true, {0, 2, 4}},
        {"<b>x</b>", false, {0, 1, 2, 3, 4, 5, 6, 7}}, // shown as written
        {"a</b>c", true, {0, 1, 2, 3, 4, 5}},          // a closing tag that closes nothing is text
        {"<unknown>", true, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"<color=#GG0000>q", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        TextGenerator g;
        TextGenerationSettings s = Settings();
        s.richText = c.richText;
        ASSERT_TRUE(g.Populate(c.text, s));
        const int n = static_cast<int>(c.text.size()); // ASCII: one character per byte
        // Markup never shortens the list, so vertex index / 4 is always the index in the text as
        // written.
        ASSERT_EQ(g.vertexCount(), 4 * n) << c.text;
        for (int i = 0; i < n; ++i) {
            const bool drawn = std::find(c.drawn.begin(), c.drawn.end(), i) != c.drawn.end();
            EXPECT_EQ(!Degenerate(g, i), drawn) << c.text << " character " << i;
        }
    }
}

TEST_F(TextGeneratorTest, ColourAndSizeMarkupApply) {
    TextGenerator g;
    TextGenerationSettings s = Settings();
    s.color = Color{1, 1, 1, 0.5f};
    // The four H are characters 0, 18, 36 and 56, counting the tags between them.
    ASSERT_TRUE(g.Populate("H<color=#00FF0080>H</color><size=40>H</size><color=blue>H</color>", s));
    auto colourOf = [&](int ch) { return g.verts()[size_t(ch) * 4].color; };
    EXPECT_EQ(colourOf(0), (Color{1, 1, 1, 0.5f}));
    EXPECT_NEAR(colourOf(18).g, 1, 1e-6);
    EXPECT_NEAR(colourOf(18).r, 0, 1e-6);
    EXPECT_NEAR(colourOf(18).a, 0.5f * 128.0f / 255.0f, 1e-3); // the tag's alpha times the text's
    EXPECT_EQ(colourOf(36), colourOf(0));                      // size markup keeps the colour
    EXPECT_NEAR(colourOf(56).b, 1, 1e-6);
    const Rect plain = QuadRect(g, 0);
    const Rect big = QuadRect(g, 36);
    // Size 40 against the default 20. The tolerance is there because glyph bitmaps have
    // whole-pixel heights, so the ratio is not exactly 2.
    EXPECT_NEAR(big.height / plain.height, 2.0f, 0.15f);
    // The taller line pushes the baseline down for everything on it.
    EXPECT_LT(plain.y, 0);
    // Both letters stand on the same baseline, so their bottoms agree although their heights do
    // not.
    EXPECT_NEAR(plain.y, big.y, 1.0f);
}

TEST_F(TextGeneratorTest, QuadTagGivesOnePlaceholderOfItsSizeOnItsFirstCharacter) {
    TextGenerator g;
    const std::string text = "x<quad name=gem size=30 scale=1 xDt=0 yDt=0 />y";
    ASSERT_TRUE(g.Populate(text, Settings()));
    ASSERT_EQ(g.vertexCount(), 4 * int(text.size()));
    const Rect q = QuadRect(g, 1);
    EXPECT_FLOAT_EQ(q.width, 30);
    EXPECT_FLOAT_EQ(q.height, 30);
    // Runs from the second character of the tag to its last one, leaving out the final y.
    for (int i = 2; i + 1 < int(text.size()); ++i) EXPECT_TRUE(Degenerate(g, i)) << i;
    // The next character starts after the placeholder.
    const int last = int(text.size()) - 1;
    EXPECT_FLOAT_EQ(g.characters()[size_t(last)].cursorPos.x, q.xMax());
    // Without rich text the tag is plain text.
    TextGenerationSettings plain = Settings();
    // The text and generator stay the same and only richText changes, so that setting alone must
    // cause a new layout.
    plain.richText = false;
    ASSERT_TRUE(g.Populate(text, plain));
    EXPECT_FALSE(Degenerate(g, 2));
}

TEST_F(TextGeneratorTest, WrapsAtSpacesAnywhereInCjkAndInsideWordsTooLongForALine) {
    FreeTypeAdvances ft(20);
    struct Case {
        std::string text;
        float width;
        std::vector<int> lineStarts;
    };
    // Starts are character indices with spaces counted: the words of "one two three" begin at 0, 4
    // and 8. The + 1 leaves a pixel to spare after the text that should fit. In the second case
    // most of "three" would fit, yet the whole word moves down. A line break belongs to the line
    // it ends, so "a\n\nb" starts lines at 0, 2 and 3.
    const std::vector<Case> cases = {
        {"one two three", ft.Sum(U"one two") + 1, {0, 8}},
        {"one two three", ft.Sum(U"one two thre"), {0, 8}},
        {"aa aa aa", ft.Sum(U"aa") + 1, {0, 3, 6}},
        {"aa aa aa", ft.Sum(U"aa a"), {0, 3, 6}}, // the space may hang past the edge, the a may not
        {"one two three", 1000, {0}},
        {"aaaaaa", ft.Sum(U"aaa") + 1, {0, 3}},         // no space to break at
        {"一二三四五", ft.Sum(U"一二") + 1, {0, 2, 4}}, // CJK breaks between any two characters
        {"ab一二", ft.Sum(U"ab一") + 1, {0, 3}},
        {"a\nb", 1000, {0, 2}},
        {"a\n\nb", 1000, {0, 2, 3}},
    };
    for (const Case& c : cases) {
        TextGenerator g;
        ASSERT_TRUE(g.Populate(c.text, Settings({c.width, 1000})));
        std::vector<int> starts;
        for (const UILineInfo& l : g.lines()) starts.push_back(l.startCharIdx);
        EXPECT_EQ(starts, c.lineStarts) << c.text << " at " << c.width;
    }
    // Overflow keeps one line however narrow the rect.
    TextGenerator g;
    TextGenerationSettings s = Settings({10, 1000});
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    ASSERT_TRUE(g.Populate("one two three", s));
    EXPECT_EQ(g.lineCount(), 1);
}

TEST_F(TextGeneratorTest, TruncationDropsLinesThatDoNotFitAndOverflowKeepsThem) {
    FreeTypeAdvances ft(20);
    const float lh = ft.LineHeight();
    struct Case {
        float height;
        VerticalWrapMode mode;
        int lines;
        int visible;
    };
    // Room for 2.5 lines keeps 2 whole ones, and the 4 visible characters are a, b and the two
    // line breaks. With room for half a line, truncation drops even the first one.
    const std::vector<Case> cases = {
        {lh * 3, VerticalWrapMode::Truncate, 3, 5},
        {lh * 2.5f, VerticalWrapMode::Truncate, 2, 4},
        {lh * 0.5f, VerticalWrapMode::Truncate, 0, 0},
        {lh * 0.5f, VerticalWrapMode::Overflow, 3, 5},
    };
    for (const Case& c : cases) {
        TextGenerator g;
        TextGenerationSettings s = Settings({1000, c.height});
        s.verticalOverflow = c.mode;
        ASSERT_TRUE(g.Populate("a\nb\nc", s));
        EXPECT_EQ(g.lineCount(), c.lines) << c.height;
        EXPECT_EQ(g.characterCountVisible(), c.visible) << c.height;
        // Dropped characters get no vertices at all, unlike markup, which keeps degenerate ones.
        EXPECT_EQ(g.vertexCount(), 4 * c.visible) << c.height;
    }
}

TEST_F(TextGeneratorTest, LineSpacingScalesTheLinePitchAndPreferredHeight) {
    FreeTypeAdvances ft(20);
    for (float spacing : {1.0f, 1.5f, 2.0f}) {
        TextGenerator g;
        TextGenerationSettings s = Settings();
        s.lineSpacing = spacing;
        ASSERT_TRUE(g.Populate("a\nb\nc", s));
        ASSERT_EQ(g.lineCount(), 3);
        // Tops fall from line to line as y grows upwards, so the upper line comes first to give a
        // positive pitch.
        EXPECT_FLOAT_EQ(g.lines()[0].topY - g.lines()[1].topY, ft.LineHeight() * spacing) << spacing;
        EXPECT_FLOAT_EQ(g.lines()[1].topY - g.lines()[2].topY, ft.LineHeight() * spacing) << spacing;
        // The last line is scaled as well: spacing 1.5 gives 4.5 line heights for three lines, not
        // 4.
        EXPECT_FLOAT_EQ(g.GetPreferredHeight("a\nb\nc", s), ft.LineHeight() * spacing * 3) << spacing;
    }
}

TEST_F(TextGeneratorTest, PreferredHeightWrapsToTheWidthAndPreferredWidthDoesNot) {
    FreeTypeAdvances ft(20);
    TextGenerator g;
    const TextGenerationSettings s = Settings({ft.Sum(U"aa") + 1, 10});
    // The rect is only 10 high, less than three lines need. Its height must not limit the result;
    // only its width counts.
    EXPECT_FLOAT_EQ(g.GetPreferredHeight("aa aa aa", s), ft.LineHeight() * 3);
    EXPECT_FLOAT_EQ(g.GetPreferredWidth("aa bb cc", s), ft.Sum(U"aa bb cc"));
    // The widest line, not the sum of them.
    EXPECT_FLOAT_EQ(g.GetPreferredWidth("ab\nabcd\nabc", s), ft.Sum(U"abcd"));
    EXPECT_FLOAT_EQ(g.GetPreferredWidth("", s), 0);
}

TEST_F(TextGeneratorTest, AlignmentPlacesLinesInTheRectAroundItsPivot) {
    FreeTypeAdvances ft(20);
    const float w = ft.Sum(U"ab");
    const float lh = ft.LineHeight();
    struct Case {
        TextAnchor anchor;
        Vector2 pivot;
        float x; // the first cursor
        float top;
    };
    // Positions are relative to the pivot, which lies at the origin. With pivot (0, 1) the 200 x
    // 100 rect spans x 0 to 200 and y -100 to 0, so right alignment starts at 200 - w. With pivot
    // (0, 0) the bottom is at 0 and the top of a single line is at lh.
    const std::vector<Case> cases = {
        {TextAnchor::UpperLeft, {0, 1}, 0, 0},
        {TextAnchor::UpperRight, {0, 1}, 200 - w, 0},
        {TextAnchor::MiddleCenter, {0.5f, 0.5f}, std::round(-w / 2), std::round(lh / 2)},
        {TextAnchor::LowerLeft, {0, 0}, 0, lh},
        {TextAnchor::LowerCenter, {0.5f, 0}, std::round(-w / 2), lh},
    };
    for (const Case& c : cases) {
        TextGenerator g;
        TextGenerationSettings s = Settings({200, 100});
        s.textAnchor = c.anchor;
        s.pivot = c.pivot;
        ASSERT_TRUE(g.Populate("ab", s));
        // Half a pixel of slack, since a centred line may be rounded to a whole pixel in either
        // direction.
        EXPECT_NEAR(g.characters()[0].cursorPos.x, c.x, 0.51f) << int(c.anchor);
        EXPECT_NEAR(g.lines()[0].topY, c.top, 0.51f) << int(c.anchor);
    }
}

TEST_F(TextGeneratorTest, UnchangedTextAndSettingsAreNotLaidOutAgain) {
    TextGenerator g;
    const TextGenerationSettings s = Settings();
    g.Populate("same", s);
    g.Populate("same", s);
    // layoutCount rises only when a layout is really done; the second, identical call must reuse
    // the first result.
    EXPECT_EQ(g.layoutCount(), 1u);
    g.Populate("other", s);
    EXPECT_EQ(g.layoutCount(), 2u);
    TextGenerationSettings bigger = s;
    bigger.fontSize = 30;
    g.Populate("other", bigger);
    EXPECT_EQ(g.layoutCount(), 3u);
    g.Invalidate();
    g.Populate("other", bigger);
    // Text and settings are the same as before, so it is Invalidate that forces this layout.
    EXPECT_EQ(g.layoutCount(), 4u);
}

TEST_F(TextGeneratorTest, InvalidUtf8CountsEachBadByteAsOneCharacter) {
    struct Case {
        std::string text;
        int characters;
    };
    // The first literal is split because a hex escape takes every hex digit after it, and "a" is
    // one. The NUL case passes its length, as a plain literal would end at the NUL. A bad sequence
    // is not merged into one character: the three bytes of the surrogate count as 3.
    const std::vector<Case> cases = {
        {"\xff"
         "a",
         2},
        {"\xe4\xbd", 2},             // a cut-off sequence
        {"\xc0\xaf", 2},             // overlong
        {"\xed\xa0\x80", 3},         // a surrogate
        {"\xe4\xbd\xa0", 1},         // 你
        {"\xf0\x9f\x98\x80z", 2},    // outside the basic plane
        {std::string("a\0b", 3), 3}, // a NUL is a character like any other
    };
    for (const Case& c : cases) {
        TextGenerator g;
        ASSERT_TRUE(g.Populate(c.text, Settings()));
        EXPECT_EQ(g.vertexCount(), 4 * c.characters) << c.characters;
    }
}

TEST_F(TextGeneratorTest, GlyphUvRectsPointAtTheirInkInTheAtlas) {
    TextGenerator g;
    ASSERT_TRUE(g.Populate("你", Settings({1000, 1000}, 24)));
    FontFace* face = FontFace::ForFont(FontFace::DefaultFont());
    ASSERT_NE(face, nullptr);
    Texture2D* atlas = face->atlas();
    const auto& v = g.verts();
    // The glyph's middle has ink, the atlas outside any glyph has none.
    const float u = (v[0].uv0.x + v[2].uv0.x) / 2, vv = (v[0].uv0.y + v[2].uv0.y) / 2;
    // The exact middle of a glyph may fall into a gap between strokes, so the strongest of seven
    // neighbouring pixels is taken.
    float ink = 0;
    for (int dx = -3; dx <= 3; ++dx)
        ink = std::max(ink, atlas->GetPixel(int(u * float(atlas->width())) + dx, int(vv * float(atlas->height()))).a);
    EXPECT_GT(ink, 0.5f);
    EXPECT_EQ(atlas->GetPixel(atlas->width() - 1, atlas->height() - 1).a, 0);
}

TEST_F(TextGeneratorTest, AGrowingAtlasKeepsEarlierGlyphsAndMovesTheirUvs) {
    FontFace* face = FontFace::ForFont(FontFace::DefaultFont());
    ASSERT_NE(face, nullptr);
    // Kept by value, so the old position is still at hand after the atlas has grown.
    const GlyphInfo first = face->Glyph(U'A', 40);
    const int w0 = face->atlasWidth();
    const uint64_t gen0 = face->generation();
    // Adds Chinese glyphs until the atlas gets wider, or taller than its first width. The limit of
    // 2000 ends the loop if it never grows, and the generation check below then reports it.
    for (char32_t c = 0x4E00; face->atlasWidth() == w0 && face->atlasHeight() <= w0 && c < 0x4E00 + 2000; ++c)
        face->Glyph(c, 40);
    EXPECT_GT(face->generation(), gen0);
    const GlyphInfo again = face->Glyph(U'A', 40);
    EXPECT_EQ(again.atlasX, first.atlasX);
    EXPECT_EQ(again.atlasY, first.atlasY);
    // The pixel position stays while the UV shrinks with the new height: row 64 is 0.25 of a 256
    // high atlas but 0.125 of a 512 high one. UVs taken before the growth are therefore stale, and
    // the higher generation is the sign of it.
    EXPECT_FLOAT_EQ(again.uv.y * float(face->atlasHeight()), float(first.atlasY));
}

TEST_F(TextGeneratorTest, FontFilesThatCannotBeUsedAreErrorsNamingThem) {
    const std::string missing = ::testing::TempDir() + "no-such-font.ttf";
    std::string error;
    EXPECT_EQ(FontFace::LoadFontFile(missing, &error), nullptr);
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    const std::string junk = ::testing::TempDir() + "junk-font.ttf";
    std::string why;
    ASSERT_TRUE(Files::WriteAll(junk, "not a font at all", why)) << why;
    EXPECT_EQ(FontFace::LoadFontFile(junk, &error), nullptr);
    // error still held the first message before this call, so looking for the second path proves
    // that it was replaced.
    EXPECT_NE(error.find(junk), std::string::npos) << error;
}

TEST(Utf8Test, ByteOffsetsBecomeCharacterIndices) {
    const std::string text = std::string("a你") + "\xff" + "b好"; // 1 + 3 + 1 + 1 + 3 bytes
    struct Case {
        size_t byte;
        int character;
    };
    // Characters start at bytes 0, 1, 4, 5 and 6. A byte inside a character gives that character,
    // so 1, 2 and 3 all give 1. The end of the text, and anything past it, gives the character
    // count 5.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{5, 3}, Case{6, 4},
                          Case{8, 4}, Case{9, 5}, Case{100, 5}}) {
        EXPECT_EQ(CharacterIndexOfByte(text, c.byte), c.character) << c.byte;
    }
    std::u32string chars;
    DecodeUtf8(text, chars);
    // The bad byte decodes to one replacement character, which keeps the indices here in step with
    // CharacterIndexOfByte.
    EXPECT_EQ(chars, (std::u32string{U'a', U'你', 0xFFFD, U'b', U'好'}));
    EXPECT_EQ(EncodeUtf8(U"a你b好"), "a你b好");
}

TEST(HtmlColorTest, ParsesHexFormsAndNames) {
    struct Case {
        const char* text;
        bool ok;
        Color color;
    };
    // Hex digits may be in either case, a missing alpha means 1, and the three-digit form repeats
    // each digit, so #00F is #0000FF. Five digits fit none of the forms.
    const std::vector<Case> cases = {
        {"#FF0000", true, {1, 0, 0, 1}}, {"#00ff0080", true, {0, 1, 0, 128.0f / 255}},
        {"#00F", true, {0, 0, 1, 1}},    {"red", true, {1, 0, 0, 1}},
        {"#12345", false, {}},           {"#GG0000", false, {}},
        {"notacolour", false, {}},       {"", false, {}},
    };
    for (const Case& c : cases) {
        Color out;
        EXPECT_EQ(TryParseHtmlColor(c.text, out), c.ok) << c.text;
        // What out holds after a failed parse is left open.
        if (c.ok) {
            EXPECT_EQ(out, c.color) << c.text;
        }
    }
}

} // namespace

namespace {
using namespace engine;

TEST(TextGeneratorGeometryTest, AlignByGeometryPutsTheInkNotTheAdvanceAtTheEdge) {
    // This test does not use the fixture, so it brings up the engine itself.
    EngineScope scope;
    FontFace* face = FontFace::ForFont(FontFace::DefaultFont());
    ASSERT_NE(face, nullptr);
    const GlyphInfo& n = face->Glyph(U'n', 20);
    // A glyph whose ink began at the pen would give the same x in both modes, and the comparison
    // below would prove nothing.
    ASSERT_GT(n.bearing.x, 0) << "the case needs a glyph that starts right of its pen";
    for (bool geometry : {false, true}) {
        TextGenerationSettings s;
        s.fontSize = 20;
        s.generationExtents = {200, 100};
        s.pivot = {0, 1};
        s.alignByGeometry = geometry;
        TextGenerator g;
        ASSERT_TRUE(g.Populate("nn", s));
        // By default the pen starts at the edge and the ink lies one bearing to the right; with
        // alignByGeometry the ink itself is at 0.
        EXPECT_NEAR(g.verts()[0].position.x, geometry ? 0 : n.bearing.x, 0.51f) << geometry;
        s.textAnchor = TextAnchor::UpperRight;
        ASSERT_TRUE(g.Populate("nn", s));
        const float inkRight = g.verts()[4 + 1].position.x; // the second glyph's top-right
        // Entry 2 is the place after the second n, where its advance ends.
        const float penRight = g.characters()[2].cursorPos.x;
        EXPECT_NEAR(geometry ? inkRight : penRight, 200, 0.51f) << geometry;
    }
}

} // namespace
