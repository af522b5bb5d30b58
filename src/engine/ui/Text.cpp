#include "engine/ui/Text.h"

#include "engine/ui/UiTypes.h"

namespace engine {

Text::Text() = default;
Text::~Text() = default;

std::unique_ptr<Component> Text::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<Text>();
    CopyTextFields(*copy);
    return copy;
}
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
void Text::SetText(const std::string& value) { mText = value; }
void Text::SetFont(Handle<Font> value) { mFont = value; }
Font* Text::fontForRendering() const { return mFont.Get(); }
void Text::SetFontSize(int value) { mFontSize = value; }
void Text::SetFontStyle(FontStyle value) { mFontStyle = value; }
void Text::SetLineSpacing(float value) { mLineSpacing = value; }
void Text::SetSupportRichText(bool value) { bRichText = value; }
void Text::SetAlignment(TextAnchor value) { mAlignment = value; }
void Text::SetAlignByGeometry(bool value) { bAlignByGeometry = value; }
void Text::SetHorizontalOverflow(HorizontalWrapMode value) { mHorizontalOverflow = value; }
void Text::SetVerticalOverflow(VerticalWrapMode value) { mVerticalOverflow = value; }
void Text::SetResizeTextForBestFit(bool value) { bBestFit = value; }
void Text::SetResizeTextMinSize(int value) { mBestFitMin = value; }
void Text::SetResizeTextMaxSize(int value) { mBestFitMax = value; }
float Text::pixelsPerUnit() const { return 1; }
TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
    TextGenerationSettings s;
    s.generationExtents = extents;
    return s;
}
Texture* Text::mainTexture() const { return nullptr; }
float Text::preferredWidth() const { return 0; }
float Text::preferredHeight() const { return 0; }
void Text::SetVerticesDirty() { Graphic::SetVerticesDirty(); }
void Text::SetLayoutDirty() { Graphic::SetLayoutDirty(); }
const std::vector<Text*>& Text::allTexts() {
    static std::vector<Text*> all;
    return all;
}
void Text::OnPopulateMesh(VertexHelper& vh) { vh.Clear(); }

void KeepTextTypes() {}

} // namespace engine
