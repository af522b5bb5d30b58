#pragma once
// The UI text control: a string laid out by a TextGenerator over the control's rect and drawn as one
// quad per character (character i owns vertices 4i..4i+3 of the mesh), textured from its font's
// atlas. Without a font of its own it uses the default font (FontFace::DefaultFont). As a layout
// element it reports its preferred size: the unwrapped width of its widest line, and the height of
// its lines wrapped to its rect's width.
//
// Property setters mark the mesh (and the layout, for what changes the size) dirty; the marking
// and the mesh population are virtual so a text control that rewrites its string on the way (rich
// text with links and inline images) can hook in. Main thread only.
#include <memory>
#include <string>

#include "engine/render/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextGenerator.h"

namespace engine {

class Text : public MaskableGraphic, public ILayoutElement {
public:
    Text();
    ~Text() override;
    const char* TypeName() const override { return "Text"; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    const std::string& text() const { return mText; }
    virtual void SetText(const std::string& value);

    Font* font() const { return mFont.Get(); }
    Handle<Font> fontHandle() const { return mFont; }
    void SetFont(Handle<Font> value);
    // The font drawn with: `font`, else the default font (null when none can be read).
    Font* fontForRendering() const;

    int fontSize() const { return mFontSize; }
    void SetFontSize(int value);
    FontStyle fontStyle() const { return mFontStyle; }
    void SetFontStyle(FontStyle value);
    float lineSpacing() const { return mLineSpacing; }
    void SetLineSpacing(float value);
    bool supportRichText() const { return bRichText; }
    void SetSupportRichText(bool value);
    TextAnchor alignment() const { return mAlignment; }
    void SetAlignment(TextAnchor value);
    bool alignByGeometry() const { return bAlignByGeometry; }
    void SetAlignByGeometry(bool value);
    HorizontalWrapMode horizontalOverflow() const { return mHorizontalOverflow; }
    void SetHorizontalOverflow(HorizontalWrapMode value);
    VerticalWrapMode verticalOverflow() const { return mVerticalOverflow; }
    void SetVerticalOverflow(VerticalWrapMode value);
    bool resizeTextForBestFit() const { return bBestFit; }
    void SetResizeTextForBestFit(bool value);
    int resizeTextMinSize() const { return mBestFitMin; }
    void SetResizeTextMinSize(int value);
    int resizeTextMaxSize() const { return mBestFitMax; }
    void SetResizeTextMaxSize(int value);

    // Canvas pixels per unit (the canvas's scale factor; 1 without a canvas).
    float pixelsPerUnit() const;
    // The settings the control lays out with for a rect of the given size (units).
    TextGenerationSettings GetGenerationSettings(Vector2 extents) const;
    // The layout of the last mesh rebuild (pixel positions; divide by pixelsPerUnit for units).
    TextGenerator& cachedTextGenerator() { return mGenerator; }
    // The generator the preferred sizes are measured with.
    TextGenerator& cachedTextGeneratorForLayout() { return mLayoutGenerator; }

    Texture* mainTexture() const override;

    // ILayoutElement
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return 0; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return 0; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1; }
    int layoutPriority() const override { return 0; }

    void SetVerticesDirty() override;
    void SetLayoutDirty() override;

    // Every live text control (the font atlas hook walks them).
    static const std::vector<Text*>& allTexts();

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
    void CopyTextFields(Text& to) const;

    std::string mText;
    Handle<Font> mFont;
    int mFontSize = 14;
    FontStyle mFontStyle = FontStyle::Normal;
    float mLineSpacing = 1;
    bool bRichText = true;
    TextAnchor mAlignment = TextAnchor::UpperLeft;
    bool bAlignByGeometry = false;
    HorizontalWrapMode mHorizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode mVerticalOverflow = VerticalWrapMode::Truncate;
    bool bBestFit = false;
    int mBestFitMin = 10;
    int mBestFitMax = 40;

    TextGenerator mGenerator;
    mutable TextGenerator mLayoutGenerator; // preferred width
    mutable TextGenerator mHeightGenerator; // preferred height, wrapped to the rect
};

} // namespace engine
