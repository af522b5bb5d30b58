/*
 * Recognizes font data by its first four bytes and extracts the family name as UTF-8. FromBytes
 * drives it: it checks the signature, reads the name, then moves the bytes into the new Font.
 * ReadFamilyName walks from the file header through the table directory to the name table, with
 * Reader checking bounds on the way, and keeps the best-scoring record. A missing or damaged name
 * yields an empty string and does not stop the font from being made.
 */
#include "engine/render/Font.h"

namespace engine {
namespace {

// Big-endian reads that answer false instead of reading past the end.
class Reader {
public:
    // Holds a view, not a copy, so the bytes must outlive the reader.
    explicit Reader(std::span<const uint8_t> bytes) : mBytes(bytes) {}
    bool U16(size_t at, uint32_t& out) const {
        // `at` is compared first because the subtraction is unsigned and would wrap. With 10 bytes
        // and `at` 9, one byte is left and the read is refused.
        if (at > mBytes.size() || mBytes.size() - at < 2) return false;
        out = uint32_t(mBytes[at]) << 8 | mBytes[at + 1];
        return true;
    }
    bool U32(size_t at, uint32_t& out) const {
        if (at > mBytes.size() || mBytes.size() - at < 4) return false;
        out = uint32_t(mBytes[at]) << 24 | uint32_t(mBytes[at + 1]) << 16 | uint32_t(mBytes[at + 2]) << 8 |
              mBytes[at + 3];
        return true;
    }
    bool Fits(size_t at, size_t length) const { return at <= mBytes.size() && mBytes.size() - at >= length; }
    // Does no check of its own; call Fits for the range first.
    const uint8_t* At(size_t at) const { return mBytes.data() + at; }

private:
    std::span<const uint8_t> mBytes;
};

// Packs the characters in the order U32 reads them, so the two compare directly: 'name' is
// 0x6E616D65. The uint8_t casts stop a negative char from spreading its sign bits.
constexpr uint32_t Tag(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

// Surrogates are not filtered here, so callers replace them beforehand. U+00E9 takes the two-byte
// branch and becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp == 0) return; // names end up in C strings and scripts
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16BE, a lone surrogate read as U+FFFD.
std::string FromUtf16(const uint8_t* p, size_t length) {
    std::string out;
    // An odd byte at the end is dropped.
    for (size_t i = 0; i + 1 < length; i += 2) {
        uint32_t unit = uint32_t(p[i]) << 8 | p[i + 1];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < length) {
            uint32_t low = uint32_t(p[i + 2]) << 8 | p[i + 3];
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                // The extra step of 2 then skips the low half.
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return out;
}

// Mac Roman: its ASCII half as it is, the rest unknown.
std::string FromMacRoman(const uint8_t* p, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) AppendUtf8(out, p[i] < 0x80 ? p[i] : 0xFFFD);
    return out;
}

} // namespace

// Looks no further than the signature, so a true answer does not mean that the tables can be read.
bool Font::LooksLikeFont(std::span<const uint8_t> bytes) {
    uint32_t tag = 0;
    if (!Reader(bytes).U32(0, tag)) return false;
    return tag == 0x00010000 || tag == Tag('O', 'T', 'T', 'O') || tag == Tag('t', 'r', 'u', 'e') ||
           tag == Tag('t', 't', 'c', 'f');
}

std::string Font::ReadFamilyName(std::span<const uint8_t> bytes) {
    Reader r(bytes);
    uint32_t tag = 0, fontStart = 0;
    if (!r.U32(0, tag)) return {};
    // A collection has its own header in front: the font count at byte 8, then the offset of each
    // font. Only the first font is read; for a single font `fontStart` stays 0.
    if (tag == Tag('t', 't', 'c', 'f')) {
        uint32_t count = 0;
        if (!r.U32(8, count) || count == 0 || !r.U32(12, fontStart)) return {};
    }
    uint32_t numTables = 0;
    if (!r.U16(size_t(fontStart) + 4, numTables)) return {};
    size_t nameTable = 0, nameLength = 0;
    bool found = false;
    for (uint32_t i = 0; i < numTables && !found; ++i) {
        // Directory records are 16 bytes each and follow a 12-byte header, so in a single font the
        // second one is at byte 28.
        size_t record = size_t(fontStart) + 12 + size_t(i) * 16;
        uint32_t recordTag = 0, offset = 0, length = 0;
        if (!r.U32(record, recordTag) || !r.U32(record + 8, offset) || !r.U32(record + 12, length)) return {};
        if (recordTag == Tag('n', 'a', 'm', 'e')) {
            // Table offsets count from the start of the data, even inside a collection, so
            // `fontStart` is not added.
            if (!r.Fits(offset, length)) return {};
            nameTable = offset, nameLength = length, found = true;
        }
    }
    if (!found) return {};

    // Everything below is read inside the name table alone.
    Reader table({r.At(nameTable), nameLength});
    uint32_t count = 0, storage = 0;
    if (!table.U16(2, count) || !table.U16(4, storage)) return {};
    // The best family-name record: Windows Unicode in US English, any Windows Unicode, Unicode, Mac Roman.
    int bestScore = 0;
    std::string best;
    for (uint32_t i = 0; i < count; ++i) {
        size_t record = 6 + size_t(i) * 12;
        uint32_t platform = 0, encoding = 0, language = 0, nameId = 0, length = 0, offset = 0;
        // A record list that is cut short ends the loop but keeps the best name found so far.
        if (!table.U16(record, platform) || !table.U16(record + 2, encoding) || !table.U16(record + 4, language) ||
            !table.U16(record + 6, nameId) || !table.U16(record + 8, length) || !table.U16(record + 10, offset))
            break;
        // Name ID 1 is the family name. String offsets count from `storage`, not from the record.
        if (nameId != 1 || length == 0 || !table.Fits(size_t(storage) + offset, length)) continue;
        int score = 0;
        bool utf16 = true;
        if (platform == 3 && (encoding == 1 || encoding == 10))
            score = language == 0x409 ? 4 : 3;
        else if (platform == 0)
            score = 2;
        else if (platform == 1 && encoding == 0)
            score = 1, utf16 = false;
        // Unrecognized platforms keep score 0 and drop out here, and among equal scores the first
        // record wins.
        if (score <= bestScore) continue;
        const uint8_t* text = table.At(size_t(storage) + offset);
        std::string name = utf16 ? FromUtf16(text, length) : FromMacRoman(text, length);
        // Skipping before `bestScore` is raised lets a weaker record still supply the name.
        if (name.empty()) continue;
        bestScore = score;
        best = std::move(name);
    }
    return best;
}

std::unique_ptr<Font> Font::FromBytes(std::string bytes, std::string name, std::string* error) {
    std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!LooksLikeFont(view)) {
        if (error) *error = "not a TrueType or OpenType font";
        return nullptr;
    }
    // `view` points into `bytes`, so the name has to be read before the next line moves them away.
    std::string family = ReadFamilyName(view);
    std::unique_ptr<Font> font(new Font(std::move(name), std::move(bytes)));
    font->mFamilyName = std::move(family);
    return font;
}

} // namespace engine
