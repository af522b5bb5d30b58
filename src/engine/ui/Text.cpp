/*
 * Lays out a string with a font and emits it as textured quads, and measures the size the string
 * would like to have. Setters store a value and mark the mesh, and mostly the layout, as dirty;
 * OnPopulateMesh later builds the quads from the settings that GetGenerationSettings gathers. All
 * texts share one list, so that a change in a font face's atlas can mark those drawn from it for
 * rebuilding. The component registrations for the text, input field and dropdown types are here
 * too.
 */
#include "engine/ui/Text.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UiTypes.h"

namespace engine {
namespace {

std::vector<Text*>& Texts() {
    // Never deleted, so texts destroyed during program exit still find a valid list.
    static auto* all = new std::vector<Text*>;
    return *all;
}

// A face's atlas moved its glyphs: every text drawn from it builds its mesh again.
void OnAtlasChanged(FontFace* face) {
    // Nothing called from this loop may create or destroy a Text, since both change the vector
    // being walked. Texts without a font of their own are matched through the default font.
    for (Text* t : Texts()) {
        if (FontFace::ForFont(t->fontForRendering()) == face) t->SetVerticesDirty();
    }
}

// Runs in each Text constructor with the same function, so the hook is in place as soon as there
// is a text to rebuild.
void JoinAtlasHook() { FontFace::SetAtlasChangedHook(&OnAtlasChanged); }

} // namespace

Text::Text() {
    // Joined at construction rather than on enabling, so disabled texts are listed and marked as
    // well.
    Texts().push_back(this);
    JoinAtlasHook();
}
Text::~Text() { std::erase(Texts(), this); }

const std::vector<Text*>& Text::allTexts() { return Texts(); }

std::unique_ptr<Component> Text::Clone(CloneContext& ctx) const {
    (void)ctx; // the font is an asset: the copy shows the same one
    auto copy = std::make_unique<Text>();
    CopyTextFields(*copy);
    return copy;
}

// Copies the members directly, without marking anything dirty. The generators are left out, so the
// copy lays its text out itself. A new text option has to be added here as well as in
// GetGenerationSettings and the registration below, or clones lose it.
void Text::CopyTextFields(Text& to) const {
    CopyGraphicFields(to);
    to.maskable = maskable;
    to.mText = mText;
    to.mFont = mFont;
    to.mFontSize = mFontSize;
    to.mFontStyle = mFontStyle;
    to.mLineSpacing = mLineSpacing;
    to.bRichText = bRichText;
    to.mAlignment = mAlignment;
    to.bAlignByGeometry = bAlignByGeometry;
    to.mHorizontalOverflow = mHorizontalOverflow;
    to.mVerticalOverflow = mVerticalOverflow;
    to.bBestFit = bBestFit;
    to.mBestFitMin = mBestFitMin;
    to.mBestFitMax = mBestFitMax;
}

void Text::SetText(const std::string& value) {
    // Assigning the same string every frame costs a comparison and no rebuild.
    if (value == mText) return;
    mText = value;
    SetVerticesDirty();
    SetLayoutDirty();
}

// Every setter below changes what the text looks like and (all but alignment) how big it is.
#define VASKOR_TEXT_SETTER(Name, Type, member, layout)                                                                 \
    void Text::Name(Type value) {                                                                                      \
        if (member == value) return;                                                                                   \
        member = value;                                                                                                \
        SetVerticesDirty();                                                                                            \
        if (layout) SetLayoutDirty();                                                                                  \
    }
// The last argument says whether the preferred size can change. The two alignment setters pass
// false: they move glyphs inside the rect, so the mesh is rebuilt and the layout is left alone.
// Setting a value it already has marks nothing.
VASKOR_TEXT_SETTER(SetFont, Handle<Font>, mFont, true)
VASKOR_TEXT_SETTER(SetFontSize, int, mFontSize, true)
VASKOR_TEXT_SETTER(SetFontStyle, FontStyle, mFontStyle, true)
VASKOR_TEXT_SETTER(SetLineSpacing, float, mLineSpacing, true)
VASKOR_TEXT_SETTER(SetSupportRichText, bool, bRichText, true)
VASKOR_TEXT_SETTER(SetAlignment, TextAnchor, mAlignment, false)
VASKOR_TEXT_SETTER(SetAlignByGeometry, bool, bAlignByGeometry, false)
VASKOR_TEXT_SETTER(SetHorizontalOverflow, HorizontalWrapMode, mHorizontalOverflow, true)
VASKOR_TEXT_SETTER(SetVerticalOverflow, VerticalWrapMode, mVerticalOverflow, true)
VASKOR_TEXT_SETTER(SetResizeTextForBestFit, bool, bBestFit, true)
VASKOR_TEXT_SETTER(SetResizeTextMinSize, int, mBestFitMin, true)
VASKOR_TEXT_SETTER(SetResizeTextMaxSize, int, mBestFitMax, true)
#undef VASKOR_TEXT_SETTER

Font* Text::fontForRendering() const {
    if (Font* f = mFont.Get()) return f;
    // Reached when no font is set or its handle gives null. mainTexture and the atlas hook both
    // ask here, so they agree on the face.
    return FontFace::DefaultFont();
}

// Always above zero, because a missing canvas or a scale of zero or less counts as 1;
// OnPopulateMesh divides by it.
float Text::pixelsPerUnit() const {
    const Canvas* c = canvas();
    return c && c->scaleFactor > 0 ? c->scaleFactor : 1;
}

// Drawing and both measurements take their settings from here, so they differ only in the extents
// passed in.
TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
    TextGenerationSettings s;
    s.font = mFont;
    s.color = color;
    s.fontSize = mFontSize;
    s.lineSpacing = mLineSpacing;
    s.richText = bRichText;
    s.scaleFactor = pixelsPerUnit();
    s.fontStyle = mFontStyle;
    s.textAnchor = mAlignment;
    s.alignByGeometry = bAlignByGeometry;
    s.resizeTextForBestFit = bBestFit;
    s.resizeTextMinSize = mBestFitMin;
    s.resizeTextMaxSize = mBestFitMax;
    s.verticalOverflow = mVerticalOverflow;
    s.horizontalOverflow = mHorizontalOverflow;
    s.generationExtents = extents;
    // Without a RectTransform the pivot keeps the default of the settings.
    if (const RectTransform* rt = rectTransform()) s.pivot = rt->pivot();
    return s;
}

Texture* Text::mainTexture() const {
    FontFace* face = FontFace::ForFont(fontForRendering());
    // The atlas belongs to the face, so texts using the same face share one texture.
    return face ? face->atlas() : nullptr;
}

// Measured with its own generator, apart from mGenerator, which holds the vertices being drawn.
// Zero extents are passed, so the current rect plays no part in the width.
float Text::preferredWidth() const { return mLayoutGenerator.GetPreferredWidth(mText, GetGenerationSettings({})); }

float Text::preferredHeight() const {
    const RectTransform* rt = rectTransform();
    const Vector2 size = rt ? rt->rect().size() : Vector2{};
    // Depends on the rect's current width, so the width has to be settled before the height is
    // asked for; a narrower rect can wrap into more lines. The extent's height is 0 because it is
    // the answer sought.
    return mHeightGenerator.GetPreferredHeight(mText, GetGenerationSettings({size.x, 0}));
}

void Text::SetVerticesDirty() { Graphic::SetVerticesDirty(); }
void Text::SetLayoutDirty() { Graphic::SetLayoutDirty(); }

void Text::OnPopulateMesh(VertexHelper& vh) {
    // Cleared before the early return, so a text without a RectTransform leaves no old quads
    // behind.
    vh.Clear();
    const RectTransform* rt = rectTransform();
    if (!rt) return;
    // Empty text is laid out too: its one cursor place is where an input field's caret goes.
    const Rect r = rt->rect();
    const TextGenerationSettings settings = GetGenerationSettings(r.size());
    mGenerator.Populate(mText, settings);
    // The generator works at the canvas scale, and the mesh is in canvas units. At a scale of 2
    // this is 0.5, so a vertex at x = 100 lands at 50.
    const float unitsPerPixel = 1 / settings.scaleFactor;
    const std::vector<UIVertex>& verts = mGenerator.verts();
    UIVertex quad[4];
    // Four vertices make one quad, and an incomplete group at the end is skipped: with 10
    // vertices, i = 0 and 4 are drawn and 8 fails as 11 is not below 10. It also copes with an
    // empty list, where size() - 3 would wrap around.
    for (size_t i = 0; i + 3 < verts.size(); i += 4) {
        for (int k = 0; k < 4; ++k) {
            // Scaled on a copy, so the generator's own vertices stay in pixels.
            quad[k] = verts[i + size_t(k)];
            quad[k].position = quad[k].position * unitsPerPixel;
        }
        vh.AddUIVertexQuad(quad);
    }
}

// Properties go through their setters, so loading one marks the text dirty. The color,
// raycastTarget, maskable and material entries are plain fields, written with no such marking. The
// quoted names are what stored data refers to, so renaming one cuts off data that uses the old
// name.
VASKOR_COMPONENT(Text, "Text", f.Property("text", &Text::text, &Text::SetText);
                 f.Property("font", &Text::fontHandle, &Text::SetFont, "Font");
                 f.Property("fontSize", &Text::fontSize, &Text::SetFontSize);
                 f.Property("lineSpacing", &Text::lineSpacing, &Text::SetLineSpacing);
                 f.Property("supportRichText", &Text::supportRichText, &Text::SetSupportRichText);
                 f.Property("alignByGeometry", &Text::alignByGeometry, &Text::SetAlignByGeometry);
                 f.Property("resizeTextForBestFit", &Text::resizeTextForBestFit, &Text::SetResizeTextForBestFit);
                 f.Property("resizeTextMinSize", &Text::resizeTextMinSize, &Text::SetResizeTextMinSize);
                 f.Property("resizeTextMaxSize", &Text::resizeTextMaxSize, &Text::SetResizeTextMaxSize);
                 f.EnumProperty("fontStyle", &Text::fontStyle, &Text::SetFontStyle,
                                {{"Normal", FontStyle::Normal},
                                 {"Bold", FontStyle::Bold},
                                 {"Italic", FontStyle::Italic},
                                 {"BoldAndItalic", FontStyle::BoldAndItalic}});
                 f.EnumProperty("alignment", &Text::alignment, &Text::SetAlignment,
                                {{"UpperLeft", TextAnchor::UpperLeft},
                                 {"UpperCenter", TextAnchor::UpperCenter},
                                 {"UpperRight", TextAnchor::UpperRight},
                                 {"MiddleLeft", TextAnchor::MiddleLeft},
                                 {"MiddleCenter", TextAnchor::MiddleCenter},
                                 {"MiddleRight", TextAnchor::MiddleRight},
                                 {"LowerLeft", TextAnchor::LowerLeft},
                                 {"LowerCenter", TextAnchor::LowerCenter},
                                 {"LowerRight", TextAnchor::LowerRight}});
                 f.EnumProperty("horizontalOverflow", &Text::horizontalOverflow, &Text::SetHorizontalOverflow,
                                {{"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}});
                 f.EnumProperty("verticalOverflow", &Text::verticalOverflow, &Text::SetVerticalOverflow,
                                {{"Truncate", VerticalWrapMode::Truncate}, {"Overflow", VerticalWrapMode::Overflow}});
                 f.Field("color", &Text::color); f.Field("raycastTarget", &Text::raycastTarget);
                 f.Field("maskable", &Text::maskable); f.Field("material", &Text::material, "Material");)

VASKOR_COMPONENT(InputField, "InputField", InputField::DeclareFields(f);)
VASKOR_COMPONENT(Dropdown, "Dropdown", Dropdown::DeclareFields(f);)

void KeepTextTypes() {}

} // namespace engine
