#pragma once
// Lays text out with a real font: one quad of four vertices per character of the string, in
// character order. A character is one Unicode code point of the UTF-8 string (a byte that is not
// valid UTF-8 counts as one character and shows U+FFFD). Characters that draw nothing get a
// degenerate quad (all four vertices at the pen position): spaces, line feeds, characters the font
// lacks, and with richText every character of the markup tags <color=#RRGGBB[AA]>, <color=name>,
// <size=N>, <b>, <i>, <material=..>, their closing tags, and <quad .../>. A quad tag instead gives
// its first character a placeholder quad of its size (size=S, default the font size) sitting on
// the baseline, and the rest of the tag degenerate quads. So the vertex index of character i is 4i.
//
// Lines break at spaces when the horizontal mode wraps (a word longer than the line breaks where it
// must; CJK characters may break anywhere), and at line feeds; vertical truncation drops the lines
// that do not fit the extents (their characters keep degenerate quads, characterCountVisible says how
// many were laid out). Positions are in the text rect's local space with the rect's pivot at the
// origin, in pixels (the caller divides by the scale factor), y up.
//
// Populate remembers its last text and settings and does nothing when both are unchanged (and the
// font's atlas is still the same generation). Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Font.h"
#include "engine/ui/FontFace.h"
#include "engine/ui/VertexHelper.h"

namespace engine {

enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextGenerationSettings {
    Handle<Font> font; // null: the default font
    Color color{1, 1, 1, 1};
    int fontSize = 14;
    float lineSpacing = 1;
    bool richText = true;
    float scaleFactor = 1; // pixels per canvas unit: font size and extents are multiplied by it
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor textAnchor = TextAnchor::UpperLeft;
    bool alignByGeometry = false; // align the ink of each line rather than its advances
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    bool updateBounds = false;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    Vector2 generationExtents; // the rect's size (units)
    Vector2 pivot{0.5f, 0.5f};
    bool generateOutOfBounds = false;

    bool operator==(const TextGenerationSettings& other) const;
};

struct UILineInfo {
    int startCharIdx = 0;
    int height = 0;    // pixels, the pitch of the line (font line height × spacing)
    float topY = 0;    // top edge of the line
    float leading = 0; // extra space above it from the line spacing
};

struct UICharInfo {
    Vector2 cursorPos; // the pen's x at the character's start, and the top of its line
    float charWidth = 0;
};

class TextGenerator {
public:
    // Lays the text out unless it and the settings are the ones of the last call. True when the
    // font could be used (false: empty output).
    bool Populate(std::string_view text, const TextGenerationSettings& settings);
    // Drops the remembered result: the next Populate lays out again.
    void Invalidate();

    const std::vector<UIVertex>& verts() const { return tVerts; }
    const std::vector<UICharInfo>& characters() const { return tChars; }
    const std::vector<UILineInfo>& lines() const { return tLines; }
    int vertexCount() const { return static_cast<int>(tVerts.size()); }
    int characterCount() const { return static_cast<int>(tChars.size()); }
    int lineCount() const { return static_cast<int>(tLines.size()); }
    // Characters laid out (those of truncated lines are not).
    int characterCountVisible() const { return mVisible; }
    // Bounds of the vertices (pixels, pivot-relative).
    Rect rectExtents() const { return mExtents; }
    // The font size used (best fit may pick a smaller one).
    int fontSizeUsedForBestFit() const { return mSizeUsed; }
    // Layouts actually run (not answered from the remembered result).
    uint64_t layoutCount() const { return mLayouts; }

    // Sizes in units (pixels / scaleFactor): the widest line when nothing wraps, and the height of
    // the lines when wrapped to the settings' width (the extents' height is ignored).
    float GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
    float GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings);

    // Per-character working state of a layout (defined with the layout).
    struct Work;

private:
    static FontFace* FaceFor(const TextGenerationSettings& settings);
    void Clear();
    void Layout(FontFace& face, std::string_view text, const TextGenerationSettings& settings);
    void LayoutLines(FontFace& face, const std::u32string& cps, const TextGenerationSettings& settings, int pixelSize,
                     float wrapWidth);
    void PlaceVertices(const TextGenerationSettings& settings, float maxW, float maxH, bool truncate);

    std::string mLastText;
    TextGenerationSettings mLastSettings;
    FontFace* mLastFace = nullptr;
    uint64_t mLastGeneration = 0;
    bool bHasLast = false;
    bool bLastOk = false;
    std::shared_ptr<Work> mWork;

    std::vector<UIVertex> tVerts;
    std::vector<UICharInfo> tChars;
    std::vector<UILineInfo> tLines;
    int mVisible = 0;
    int mSizeUsed = 0;
    Rect mExtents;
    float mPreferredWidth = 0;  // pixels
    float mPreferredHeight = 0; // pixels
    float mBlockHeight = 0;
    uint64_t mLayouts = 0;
};

// Text as characters: one code point per character; a byte that does not start a valid UTF-8
// sequence (bad lead, cut-off or overlong sequence, surrogate, past U+10FFFF) is one character
// U+FFFD of its own, which is how the generator counts them.
void DecodeUtf8(std::string_view text, std::u32string& out);
std::string EncodeUtf8(std::u32string_view characters);
// The character index (as the generator counts characters) of the byte at `byteOffset` of a UTF-8
// string: what turns a byte offset (a pattern match's start) into a vertex index (4 x this). An offset
// inside a character gives that character; one at or past the end gives the character count.
int CharacterIndexOfByte(std::string_view text, size_t byteOffset);

// An HTML colour: #RGB, #RGBA, #RRGGBB, #RRGGBBAA or one of the usual colour names (red, blue, ...).
bool TryParseHtmlColor(std::string_view text, Color& out);

} // namespace engine
