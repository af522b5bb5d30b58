/*
 * Turns a UTF-8 string and its settings into mesh data in pixels: four vertices per character, a
 * cursor place per character plus one at the end, and a record per line. Populate is the way in;
 * it returns early when text, settings, font face and atlas generation match the last call.
 * Otherwise Layout decodes the string and picks the pixel size, LayoutLines fills the shared
 * scratch in mWork with styled characters and line ranges, and PlaceVertices turns that scratch
 * into the output, so it must run after LayoutLines. The preferred-size queries go through
 * Populate too and so overwrite the generator's previous result.
 */
#include "engine/ui/TextGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine {
namespace {

// Stands in for undecodable bytes, for surrogates when encoding, and at layout time for characters
// the face has no glyph for.
constexpr char32_t kReplacement = 0xFFFD;

// One character at byte i: its code point and how many bytes it takes. A byte that does not start a
// valid sequence (bad lead, cut-off or overlong sequence, surrogate, past U+10FFFF) is one character
// U+FFFD of one byte.
size_t DecodeOne(std::string_view s, size_t i, char32_t& out) {
    // The cast matters: where char is signed, bytes from 0x80 up are negative and would pass the
    // ASCII test below.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    int len = 0;
    char32_t cp = 0, min = 0;
    // The lead byte's high bits give the length, and min is the smallest code point that needs
    // that length. C0 80 decodes to 0, below 0x80, and is refused as overlong. A stray
    // continuation byte matches no branch, so len stays 0 and the sequence fails.
    if ((b0 & 0xE0) == 0xC0)
        len = 2, cp = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0)
        len = 3, cp = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0)
        len = 4, cp = b0 & 0x07, min = 0x10000;
    // The length is checked against the end of the view before any continuation byte is read, so a
    // cut-off sequence does not read past it.
    bool ok = len > 0 && i + size_t(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((b & 0xC0) != 0x80)
            ok = false;
        else
            cp = (cp << 6) | (b & 0x3F);
    }
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    out = ok ? cp : kReplacement;
    // A bad sequence consumes just its first byte, so decoding picks up again at the next one: a
    // lone E2 82 at the end gives two U+FFFD. The step is at least 1, which is what ends the
    // callers' loops.
    return ok ? size_t(len) : 1;
}

} // namespace

void DecodeUtf8(std::string_view s, std::u32string& out) {
    out.clear();
    // The byte count is an upper bound, since a character takes at least one byte.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        i += DecodeOne(s, i, cp);
        out.push_back(cp);
    }
}

// Steps with DecodeOne, as DecodeUtf8 does, so the index matches the layout's characters even
// across invalid bytes. An offset inside a sequence gives the character it belongs to: with a
// two-byte character after one ASCII letter, offsets 1 and 2 both give 1. An offset at or past the
// end gives the character count.
int CharacterIndexOfByte(std::string_view text, size_t byteOffset) {
    int count = 0;
    size_t i = 0;
    char32_t cp = 0;
    while (i < text.size()) {
        const size_t len = DecodeOne(text, i, cp);
        if (byteOffset < i + len) return count;
        i += len;
        ++count;
    }
    return count;
}

std::string EncodeUtf8(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t c : cps) {
        // Surrogates are no valid UTF-8, and DecodeOne would turn their three bytes into three
        // replacement characters. A valid value such as U+20AC takes the three-byte branch and
        // becomes E2 82 AC.
        if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c <= 0x10FFFF) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += "\xEF\xBF\xBD";
        }
    }
    return out;
}

namespace {

// A space may hang past the wrap width, allows a break after it and is trimmed from the end of a
// line's width. U+00A0 is not listed, so it is measured and wrapped like a letter.
bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }
bool IsNoBreakSpace(char32_t c) { return c == 0xA0; }

// Scripts of CJK text break between any two characters.
bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FA1F);
}

// A tag's text without the angle brackets, as plain ASCII (tags are ASCII; anything else is no tag).
bool TagText(const std::u32string& cps, size_t start, size_t& end, std::string& body) {
    // On success end is one past the closing bracket; on failure it is left alone. The limit of
    // 256 characters keeps a text full of unclosed brackets from being scanned to its end for each
    // of them.
    body.clear();
    for (size_t i = start + 1; i < cps.size() && i < start + 256; ++i) {
        const char32_t c = cps[i];
        if (c == '>') {
            end = i + 1;
            return true;
        }
        if (c == '<' || c == '\n' || c >= 0x80) return false;
        body.push_back(static_cast<char>(c));
    }
    return false;
}

bool ParseNumber(std::string_view s, float& out) {
    if (s.empty() || s.size() > 32) return false;
    // strtof needs a terminated string, which a view does not promise, hence the copy. The whole
    // text must be consumed, so 12px is refused, as are infinities and NaN; out is written on
    // success only.
    std::string tmp(s);
    char* end = nullptr;
    const float v = std::strtof(tmp.c_str(), &end);
    if (end != tmp.c_str() + tmp.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// The value of `name=` in a quad tag's attributes (quotes allowed), or empty.
std::string_view Attribute(std::string_view body, std::string_view name) {
    size_t pos = 0;
    while ((pos = body.find(name, pos)) != std::string_view::npos) {
        // The name must start a word and be followed directly by an equals sign, so looking for
        // size skips xsize=3. An unquoted value ends at a space or slash, and an unclosed quote
        // runs to the end of the body. The result points into body and lasts only as long as it
        // does.
        const bool startsWord = pos == 0 || body[pos - 1] == ' ';
        const size_t eq = pos + name.size();
        if (startsWord && eq < body.size() && body[eq] == '=') {
            size_t v = eq + 1;
            size_t e = v;
            if (v < body.size() && (body[v] == '"' || body[v] == '\'')) {
                const char q = body[v++];
                e = body.find(q, v);
                if (e == std::string_view::npos) e = body.size();
            } else {
                while (e < body.size() && body[e] != ' ' && body[e] != '/') ++e;
            }
            return body.substr(v, e - v);
        }
        pos = eq;
    }
    return {};
}

} // namespace

namespace textgen_detail {

// One entry of the markup stack. It holds the complete style in force rather than a change to it,
// so popping entries is enough to restore what applied before.
struct Style {
    std::string tag; // the tag that opened it ("" for the base)
    Color color;
    int size = 0; // pixels
    bool bold = false;
    bool italic = false;
};

// Layout state of one code point. Markup characters keep their entry, with no advance except for
// the first character of a quad tag, so indices here equal indices into the decoded text.
struct Char {
    char32_t cp = 0;
    bool markup = false;
    bool drawn = false;
    float quad = 0;    // placeholder size in pixels (the first character of a quad tag)
    float advance = 0; // pixels
    int size = 0;
    FontStyle style = FontStyle::Normal;
    Color color;
    GlyphInfo glyph;
};

// A range of characters with its measurements in pixels. Lines follow one another without gaps,
// each starting where the one before ends; ink positions count from the line's pen start.
struct Line {
    int start = 0;
    int end = 0; // exclusive
    float width = 0;
    float inkLeft = 0, inkRight = 0;
    float ascent = 0;
    // Distance from this line's top to the next one's, with line spacing applied.
    float pitch = 0;
};

} // namespace textgen_detail

using namespace textgen_detail;

namespace {

FontStyle StyleOf(bool bold, bool italic) {
    if (bold && italic) return FontStyle::BoldAndItalic;
    if (bold) return FontStyle::Bold;
    if (italic) return FontStyle::Italic;
    return FontStyle::Normal;
}

// Marks the characters of markup and gives every character its style. Unknown or unmatched tags are
// text like any other.
void ApplyMarkup(const std::u32string& cps, std::vector<Char>& chars, const Style& base, bool richText, float scale) {
    // Entry 0 is the base style and is never popped, so stack.back() is valid throughout.
    std::vector<Style> stack{base};
    std::string body;
    size_t i = 0;
    while (i < cps.size()) {
        size_t end = 0;
        bool isTag = false;
        float quadSize = 0;
        if (richText && cps[i] == '<' && TagText(cps, i, end, body)) {
            std::string_view b = body;
            const bool closing = !b.empty() && b[0] == '/';
            std::string_view name = closing ? b.substr(1) : b;
            const size_t eq = name.find('=');
            std::string_view value;
            if (eq != std::string_view::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            // Starting from the current style is what lets nested tags combine, such as bold
            // inside italic.
            Style next = stack.back();
            next.tag = std::string(name);
            if (closing) {
                if (value.empty() &&
                    (name == "b" || name == "i" || name == "color" || name == "size" || name == "material")) {
                    // A closing tag ends the nearest open tag of its name and everything opened
                    // after it. With b then i open, closing b drops both, and a later closing i
                    // finds no match and shows as text. The search stops above entry 0 to keep the
                    // base.
                    for (size_t k = stack.size(); k-- > 1;) {
                        if (stack[k].tag == name) {
                            stack.resize(k);
                            isTag = true;
                            break;
                        }
                    }
                }
            } else if (b == "b") {
                next.bold = true;
                isTag = true;
            } else if (b == "i") {
                next.italic = true;
                isTag = true;
            } else if (name == "color" && !value.empty()) {
                Color c;
                if (TryParseHtmlColor(value, c)) {
                    // The tag's alpha is multiplied by the base alpha, so fading the whole text
                    // fades its coloured parts too. An enclosing color tag does not count towards
                    // it.
                    next.color = Color{c.r, c.g, c.b, c.a * base.color.a};
                    isTag = true;
                }
            } else if (name == "size" && !value.empty()) {
                float v = 0;
                if (ParseNumber(value, v) && v > 0) {
                    // The value is in units and becomes pixels here: 20 at a scale of 1.5 gives
                    // 30. Best fit changes the base size only, so text under a size tag keeps its
                    // own.
                    next.size = std::clamp(static_cast<int>(std::lround(v * scale)), 1, 500);
                    isTag = true;
                }
            } else if (name == "material" && !value.empty()) {
                isTag = true; // materials are a renderer's business; the characters are markup
            } else if (b.rfind("quad", 0) == 0 && (b.size() == 4 || b[4] == ' ' || b[4] == '/')) {
                float v = 0;
                const std::string_view sz = Attribute(b, "size");
                // Without a usable size the placeholder takes the current text size. That is at
                // least 1, so quadSize stays positive and marks the tag as a quad below.
                quadSize = (!sz.empty() && ParseNumber(sz, v) && v > 0) ? std::min(v * scale, 4096.0f)
                                                                        : float(stack.back().size);
                isTag = true; // a quad tag opens nothing
            }
            // Material is pushed by the next line instead, with an unchanged style, so that its
            // closing tag finds a match. A quad has no closing tag and is not pushed.
            if (isTag && !closing && name != "material" && b.rfind("quad", 0) != 0) stack.push_back(next);
            if (isTag && name == "material" && !closing) stack.push_back(next);
        }
        if (isTag) {
            for (size_t k = i; k < end; ++k) {
                Char& c = chars[k];
                c.cp = cps[k];
                c.markup = true;
                c.size = stack.back().size;
                c.color = stack.back().color;
            }
            // The first character carries the whole placeholder and the rest of the tag takes no
            // room, so the quad ends up in that character's four vertices.
            if (quadSize > 0) {
                chars[i].quad = quadSize;
                chars[i].advance = quadSize;
            }
            i = end;
            continue;
        }
        // Text, including a bracket that opened no valid tag, advances one character at a time, so
        // a real tag right after such a bracket is still found.
        Char& c = chars[i];
        c.cp = cps[i];
        c.size = stack.back().size;
        c.color = stack.back().color;
        c.style = StyleOf(stack.back().bold, stack.back().italic);
        ++i;
    }
}

} // namespace

// Scratch handed from LayoutLines to PlaceVertices. It is kept between layouts, so the vectors can
// reuse their storage.
struct TextGenerator::Work {
    std::vector<Char> chars;
    std::vector<Line> lines;
};

// Accepts a hash with 3, 4, 6 or 8 hex digits, or a lower-case colour name, optionally inside one
// matching pair of quotes. On failure out is unchanged and ApplyMarkup leaves the tag as text.
bool TryParseHtmlColor(std::string_view s, Color& out) {
    if (!s.empty() && (s.front() == '"' || s.front() == '\'') && s.size() >= 2 && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    if (!s.empty() && s[0] == '#') {
        const std::string_view hex = s.substr(1);
        if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return false;
        int v[8] = {};
        for (size_t k = 0; k < hex.size(); ++k) {
            const char h = hex[k];
            if (h >= '0' && h <= '9')
                v[k] = h - '0';
            else if (h >= 'a' && h <= 'f')
                v[k] = h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
                v[k] = h - 'A' + 10;
            else
                return false;
        }
        if (hex.size() <= 4) {
            // Multiplying by 17 repeats the digit: 8 becomes 136, which is 0x88, and f becomes
            // 255. Without alpha digits the colour is opaque.
            out = Color::FromBytes(v[0] * 17, v[1] * 17, v[2] * 17, hex.size() == 4 ? v[3] * 17 : 255);
        } else {
            out = Color::FromBytes(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5],
                                   hex.size() == 8 ? v[6] * 16 + v[7] : 255);
        }
        return true;
    }
    struct Named {
        const char* name;
        int r, g, b;
    };
    static const Named kNames[] = {
        {"aqua", 0, 255, 255},    {"black", 0, 0, 0},       {"blue", 0, 0, 255},          {"brown", 165, 42, 42},
        {"cyan", 0, 255, 255},    {"darkblue", 0, 0, 160},  {"fuchsia", 255, 0, 255},     {"green", 0, 128, 0},
        {"grey", 128, 128, 128},  {"gray", 128, 128, 128},  {"lightblue", 173, 216, 230}, {"lime", 0, 255, 0},
        {"magenta", 255, 0, 255}, {"maroon", 128, 0, 0},    {"navy", 0, 0, 128},          {"olive", 128, 128, 0},
        {"orange", 255, 165, 0},  {"purple", 128, 0, 128},  {"red", 255, 0, 0},           {"silver", 192, 192, 192},
        {"teal", 0, 128, 128},    {"white", 255, 255, 255}, {"yellow", 255, 255, 0},
    };
    for (const Named& n : kNames) {
        if (s == n.name) {
            out = Color::FromBytes(n.r, n.g, n.b, 255);
            return true;
        }
    }
    return false;
}

// Decides whether Populate may keep its last layout. A setting that affects the layout must be
// compared here, or changing it would leave the old vertices in place.
bool TextGenerationSettings::operator==(const TextGenerationSettings& o) const {
    return font == o.font && fontSize == o.fontSize && lineSpacing == o.lineSpacing && richText == o.richText &&
           scaleFactor == o.scaleFactor && fontStyle == o.fontStyle && textAnchor == o.textAnchor &&
           alignByGeometry == o.alignByGeometry && resizeTextForBestFit == o.resizeTextForBestFit &&
           resizeTextMinSize == o.resizeTextMinSize && resizeTextMaxSize == o.resizeTextMaxSize &&
           updateBounds == o.updateBounds && verticalOverflow == o.verticalOverflow &&
           horizontalOverflow == o.horizontalOverflow && generationExtents == o.generationExtents && pivot == o.pivot &&
           generateOutOfBounds == o.generateOutOfBounds && color == o.color;
}

FontFace* TextGenerator::FaceFor(const TextGenerationSettings& settings) {
    Font* font = settings.font.Get();
    if (!font) font = FontFace::DefaultFont();
    return FontFace::ForFont(font);
}

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& settings) {
    FontFace* face = FaceFor(settings);
    // The generation is part of the key because an atlas change moves glyph uv rects even when
    // text and settings are the same. A null face never matches, so a failed call is tried afresh
    // next time.
    if (bHasLast && face == mLastFace && face && face->generation() == mLastGeneration && settings == mLastSettings &&
        text == mLastText)
        return bLastOk;
    mLastText.assign(text);
    mLastSettings = settings;
    mLastFace = face;
    bHasLast = true;
    bLastOk = face != nullptr;
    // Clearing keeps callers from reading the previous text's vertices after a failure.
    if (!face) {
        Clear();
        mLastGeneration = 0;
        return false;
    }
    // Rasterising may grow the atlas halfway, which moves the uv rects of glyphs placed earlier in this
    // layout: lay out again until a pass ends on the generation it started with.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A repeated pass asks for the same glyphs as the one before, so it normally finds them in
        // the atlas already. The attempt limit bounds the work.
        const uint64_t generation = face->generation();
        Layout(*face, text, settings);
        if (face->generation() == generation) break;
    }
    mLastGeneration = face->generation();
    return true;
}

// Only the next Populate is affected; the current vertices stay readable until then.
void TextGenerator::Invalidate() { bHasLast = false; }

void TextGenerator::Clear() {
    tVerts.clear();
    tChars.clear();
    tLines.clear();
    mVisible = 0;
    mExtents = {};
    mPreferredWidth = mPreferredHeight = 0;
}

float TextGenerator::GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings) {
    // Fields that cannot change the width are set to fixed values, so a moved pivot or resized
    // rect still hits the cache. With overflow on, lines end at line feeds only, and the widest
    // one is converted from pixels back to units.
    TextGenerationSettings s = settings;
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    s.resizeTextForBestFit = false;
    s.textAnchor = TextAnchor::UpperLeft;
    s.generationExtents = {};
    s.pivot = {};
    Populate(text, s);
    return mPreferredWidth / (settings.scaleFactor > 0 ? settings.scaleFactor : 1);
}

float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings) {
    // Unlike the width query, this keeps the rect's width and the horizontal wrap mode, because
    // they decide how many lines there are. The rect's height has no influence under vertical
    // overflow and is zeroed for the cache's sake.
    TextGenerationSettings s = settings;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    s.resizeTextForBestFit = false;
    s.textAnchor = TextAnchor::UpperLeft;
    s.generationExtents.y = 0;
    s.pivot = {};
    Populate(text, s);
    return mPreferredHeight / (settings.scaleFactor > 0 ? settings.scaleFactor : 1);
}

void TextGenerator::Layout(FontFace& face, std::string_view text, const TextGenerationSettings& settings) {
    ++mLayouts;
    const float scale = settings.scaleFactor > 0 ? settings.scaleFactor : 1;
    const bool wrap = settings.horizontalOverflow == HorizontalWrapMode::Wrap;
    const bool truncate = settings.verticalOverflow == VerticalWrapMode::Truncate;
    const float maxW = settings.generationExtents.x * scale;
    const float maxH = settings.generationExtents.y * scale;

    std::u32string cps;
    DecodeUtf8(text, cps);

    // A negative width turns wrapping off. Zero is a real width and puts each character that has
    // an advance, spaces aside, on a line of its own.
    auto layoutAt = [&](int pixelSize) { return LayoutLines(face, cps, settings, pixelSize, wrap ? maxW : -1); };
    int size = std::clamp(static_cast<int>(std::lround(float(settings.fontSize) * scale)), 1, 500);
    if (settings.resizeTextForBestFit && truncate && settings.generationExtents.y > 0) {
        // The largest size between the limits whose lines fit the rect (the smallest when none does).
        int lo = std::clamp(static_cast<int>(std::lround(float(settings.resizeTextMinSize) * scale)), 1, 500);
        // Using lo as the lower bound keeps the range valid when the limits are given the wrong
        // way round.
        int hi = std::clamp(static_cast<int>(std::lround(float(settings.resizeTextMaxSize) * scale)), lo, 500);
        while (lo < hi) {
            // Rounding up makes the search end. With lo 25 and hi 26 it tries 26, and either
            // outcome closes the range; rounding down would try 25, set lo to 25 and repeat for
            // ever.
            const int mid = (lo + hi + 1) / 2;
            layoutAt(mid);
            bool fits = mBlockHeight <= maxH + 0.01f;
            // Unwrapped lines can also run over the side, so their width has to fit as well.
            if (!wrap) fits = fits && mPreferredWidth <= maxW + 0.01f;
            if (fits)
                lo = mid;
            else
                hi = mid - 1;
        }
        size = lo;
    }
    mSizeUsed = size;
    // Needed after the search too, since the last size tried may be one that did not fit and the
    // scratch still holds its lines.
    layoutAt(size);
    PlaceVertices(settings, maxW, maxH, truncate);
}

// Works in three passes over the scratch: style and glyph for each character, line breaks from the
// advances, then metrics per line. Everything is rebuilt on each call, so best fit can call it
// repeatedly with different sizes.
void TextGenerator::LayoutLines(FontFace& face, const std::u32string& cps, const TextGenerationSettings& settings,
                                int pixelSize, float wrapWidth) {
    if (!mWork) mWork = std::make_shared<Work>();
    auto& tWork = mWork->chars;
    auto& tLineWork = mWork->lines;
    const float scale = settings.scaleFactor > 0 ? settings.scaleFactor : 1;
    Style base;
    base.color = settings.color;
    base.size = pixelSize;
    base.bold = settings.fontStyle == FontStyle::Bold || settings.fontStyle == FontStyle::BoldAndItalic;
    base.italic = settings.fontStyle == FontStyle::Italic || settings.fontStyle == FontStyle::BoldAndItalic;

    // Resetting each entry matters, as ApplyMarkup sets the markup flag and quad size only where
    // there is a tag.
    tWork.assign(cps.size(), Char{});
    ApplyMarkup(cps, tWork, base, settings.richText, scale);
    for (Char& c : tWork) {
        if (c.markup || c.cp == '\n' || c.cp == '\r') {
            if (c.quad <= 0) c.advance = 0;
            continue;
        }
        c.glyph = face.Glyph(c.cp, c.size, c.style);
        // Spaces are exempt because a missing one should stay blank rather than show the
        // replacement glyph.
        if (!c.glyph.valid && !IsSpace(c.cp) && c.cp != kReplacement)
            c.glyph = face.Glyph(kReplacement, c.size, c.style);
        c.advance = c.glyph.advance;
        // A glyph without ink, such as a space, still advances the pen but gets no visible quad.
        c.drawn = c.glyph.valid && c.glyph.size.x > 0 && c.glyph.size.y > 0;
    }

    // Break into lines: at line feeds, and when wrapping before the character that would cross the
    // width, at the last space or CJK boundary on the line (within a word when there is none).
    tLineWork.clear();
    const int n = static_cast<int>(tWork.size());
    int start = 0;
    float x = 0;
    // Index of the character that would begin the next line if the current one were broken at its
    // last opportunity; -1 when there is none.
    int lastBreak = -1;
    auto push = [&](int end) {
        Line line;
        line.start = start;
        line.end = end;
        tLineWork.push_back(line);
    };
    for (int i = 0; i < n; ++i) {
        const Char& c = tWork[size_t(i)];
        if (c.cp == '\n' && !c.markup) {
            // The line feed belongs to the line it ends, which keeps the ranges free of gaps.
            push(i + 1);
            start = i + 1;
            x = 0;
            lastBreak = -1;
            continue;
        }
        if (!c.markup && !IsSpace(c.cp) && i > start) {
            // Markup between two characters is skipped, so a tag does not hide a CJK boundary. The
            // break goes before the current character when either neighbour is CJK.
            int prev = i - 1;
            while (prev > start && tWork[size_t(prev)].markup) --prev;
            if (IsCjk(c.cp) || IsCjk(tWork[size_t(prev)].cp)) lastBreak = i;
        }
        // Requiring i to be past start leaves at least one character on each line, so a rect
        // narrower than a glyph still makes progress.
        if (wrapWidth >= 0 && !IsSpace(c.cp) && c.advance > 0 && x + c.advance > wrapWidth + 0.01f && i > start) {
            // With a width of 50 and advances of 10, "abc defg" overflows at e. The break falls
            // after the space, at index 4, so d moves down with it: x is summed again to 10 and
            // becomes 20 once e is added.
            const int newStart = lastBreak > start ? lastBreak : i;
            push(newStart);
            start = newStart;
            x = 0;
            for (int k = start; k < i; ++k) x += tWork[size_t(k)].advance;
            lastBreak = -1;
        }
        x += c.advance;
        if (!c.markup && IsSpace(c.cp) && !IsNoBreakSpace(c.cp)) lastBreak = i + 1;
    }
    // Runs even with nothing left, so empty text has one empty line and text ending in a line feed
    // has an empty last line, both counting towards the height.
    push(n);

    // Line metrics: the width without trailing spaces, the ink's extent, and the tallest size on it.
    mPreferredWidth = 0;
    mBlockHeight = 0;
    const float spacing = settings.lineSpacing;
    for (Line& line : tLineWork) {
        // Starting from the base size gives empty lines a height and keeps a line of smaller text
        // from shrinking below it.
        int maxSize = pixelSize;
        float quadTop = 0;
        int last = line.end;
        // Trailing spaces, line feeds and markup do not count towards the width, so they do not
        // shift centred or right-aligned lines. A placeholder does count and stops the trim.
        while (last > line.start &&
               (IsSpace(tWork[size_t(last - 1)].cp) || tWork[size_t(last - 1)].cp == '\n' ||
                tWork[size_t(last - 1)].markup) &&
               tWork[size_t(last - 1)].quad <= 0)
            --last;
        float pen = 0;
        bool anyInk = false;
        for (int k = line.start; k < line.end; ++k) {
            const Char& c = tWork[size_t(k)];
            if (!c.markup || c.quad > 0) maxSize = std::max(maxSize, c.size);
            if (c.quad > 0) quadTop = std::max(quadTop, c.quad);
            if (k < last) {
                const float left = c.quad > 0 ? pen : pen + c.glyph.bearing.x;
                const float right = c.quad > 0 ? pen + c.quad : left + c.glyph.size.x;
                if (c.drawn || c.quad > 0) {
                    line.inkLeft = anyInk ? std::min(line.inkLeft, left) : left;
                    line.inkRight = anyInk ? std::max(line.inkRight, right) : right;
                    anyInk = true;
                }
                pen += c.advance;
            }
        }
        line.width = pen;
        // A placeholder taller than the font's ascender pushes the baseline down; the pitch still
        // comes from the font alone.
        line.ascent = std::max(face.Ascender(maxSize), quadTop);
        line.pitch = face.LineHeight(maxSize) * spacing;
        mPreferredWidth = std::max(mPreferredWidth, line.width);
        mBlockHeight += line.pitch;
    }
    // A spacing below 1 still shows the last line whole.
    if (!tLineWork.empty() && spacing < 1) mBlockHeight += face.LineHeight(pixelSize) * (1 - spacing);
    mPreferredHeight = mBlockHeight;
}

// Positions are relative to the pivot with y pointing up, so lines are placed by lowering top. It
// reads whatever the latest LayoutLines call left in the scratch.
void TextGenerator::PlaceVertices(const TextGenerationSettings& settings, float maxW, float maxH, bool truncate) {
    tVerts.clear();
    tChars.clear();
    tLines.clear();
    const auto& tWork = mWork->chars;
    const auto& tLineWork = mWork->lines;

    // Lines that fit; with truncation the rest are dropped.
    size_t shown = tLineWork.size();
    float blockH = 0;
    if (truncate) {
        shown = 0;
        for (const Line& line : tLineWork) {
            // Stops at the first line that does not fit, so the lines shown are a run from the
            // start of the text. The height summed here covers those lines only, and the vertical
            // alignment uses it.
            if (blockH + line.pitch > maxH + 0.01f) break;
            blockH += line.pitch;
            ++shown;
        }
    } else {
        for (const Line& line : tLineWork) blockH += line.pitch;
    }

    const int anchor = static_cast<int>(settings.textAnchor);
    const int column = anchor % 3; // left, centre, right
    const int row = anchor / 3;    // upper, middle, lower
    // With a pivot of 0.5 and a 200 by 100 rect, the left edge is at -100 and the top at 50.
    const float rectLeft = -settings.pivot.x * maxW;
    const float rectTop = (1 - settings.pivot.y) * maxH;
    float top = rectTop;
    // For a 100 pixel rect and a 40 pixel block, half of the free 60 lowers the top by 30. When
    // the block is taller than the rect the difference is negative and the text spreads over both
    // edges evenly.
    if (row == 1) top = rectTop - (maxH - blockH) * 0.5f;
    if (row == 2) top = rectTop - (maxH - blockH);
    top = std::round(top);

    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    auto grow = [&](float x, float y) {
        // The first point seeds the box; otherwise the extents would also take in the origin.
        if (!any) {
            minX = maxX = x;
            minY = maxY = y;
            any = true;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };

    mVisible = 0;
    const float spacing = settings.lineSpacing;
    for (size_t li = 0; li < shown; ++li) {
        const Line& line = tLineWork[li];
        const float lineW = settings.alignByGeometry ? line.inkRight - line.inkLeft : line.width;
        // Cancels the blank space before the first ink. With ink from 2 to 48 on a left-aligned
        // line, the pen starts 2 pixels further left and the ink touches the rect's edge.
        const float inkShift = settings.alignByGeometry ? -line.inkLeft : 0;
        float x = rectLeft + inkShift;
        if (column == 1) x += (maxW - lineW) * 0.5f;
        if (column == 2) x += maxW - lineW;
        x = std::round(x);
        const float baseline = top - line.ascent;

        UILineInfo info;
        info.startCharIdx = line.start;
        info.height = static_cast<int>(std::lround(line.pitch));
        info.topY = top;
        // The part of the pitch added by the spacing: a pitch of 30 at a spacing of 1.5 gives 10.
        info.leading = spacing > 1 ? line.pitch - line.pitch / spacing : 0;
        tLines.push_back(info);

        // Markup and line feeds also get a cursor entry and four vertices here; skipping any would
        // shift the vertex index of every later character.
        for (int k = line.start; k < line.end; ++k) {
            const Char& c = tWork[size_t(k)];
            UICharInfo ci;
            ci.cursorPos = {x, top};
            ci.charWidth = c.advance;
            tChars.push_back(ci);

            UIVertex v;
            v.color = c.color;
            UIVertex quad[4];
            if (c.quad > 0) {
                // The placeholder stands on the baseline; whoever fills it knows what goes there.
                const float l = x, r = x + c.quad, b = baseline, t = baseline + c.quad;
                const Vector3 p[4] = {{l, t, 0}, {r, t, 0}, {r, b, 0}, {l, b, 0}};
                for (int q = 0; q < 4; ++q) {
                    quad[q] = v;
                    quad[q].position = p[q];
                    grow(p[q].x, p[q].y);
                }
            } else if (c.drawn) {
                const GlyphInfo& g = c.glyph;
                // The vertical bearing is the height of the glyph's top above the baseline, so the
                // bottom is found by subtracting its size. Corners run from top left to top right,
                // bottom right and bottom left, and the uv list below must keep that order.
                const float l = x + g.bearing.x, t = baseline + g.bearing.y;
                const float r = l + g.size.x, b = t - g.size.y;
                const Vector3 p[4] = {{l, t, 0}, {r, t, 0}, {r, b, 0}, {l, b, 0}};
                const Vector2 uv[4] = {
                    {g.uv.x, g.uv.yMax()}, {g.uv.xMax(), g.uv.yMax()}, {g.uv.xMax(), g.uv.y}, {g.uv.x, g.uv.y}};
                for (int q = 0; q < 4; ++q) {
                    quad[q] = v;
                    quad[q].position = p[q];
                    quad[q].uv0 = uv[q];
                    grow(p[q].x, p[q].y);
                }
            } else {
                // All four vertices share one point, so nothing is drawn but the character keeps
                // its place in the mesh. These points are left out of the extents.
                v.position = {x, baseline, 0};
                for (auto& q : quad) q = v;
            }
            tVerts.insert(tVerts.end(), quad, quad + 4);
            x += c.advance;
            ++mVisible;
        }
        top -= line.pitch;
    }
    // One more cursor place: after the last character shown.
    UICharInfo endInfo;
    if (!tChars.empty()) {
        endInfo.cursorPos = {tChars.back().cursorPos.x + tChars.back().charWidth, tChars.back().cursorPos.y};
        // The count of placed characters works as an index into the scratch because the lines
        // shown start at character 0 and have no gaps.
        const int lastIdx = mVisible - 1;
        if (lastIdx >= 0 && tWork[size_t(lastIdx)].cp == '\n' && !tWork[size_t(lastIdx)].markup) {
            float x = rectLeft;
            if (column == 1) x += maxW * 0.5f;
            if (column == 2) x += maxW;
            endInfo.cursorPos = {std::round(x), top};
        }
    } else {
        float x = rectLeft;
        if (column == 1) x += maxW * 0.5f;
        if (column == 2) x += maxW;
        endInfo.cursorPos = {std::round(x), top};
    }
    // The cursor list is thus one longer than the number of characters placed, giving a caret a
    // place behind the last one.
    tChars.push_back(endInfo);
    mExtents = any ? Rect::MinMaxRect(minX, minY, maxX, maxY) : Rect{};
}

} // namespace engine
