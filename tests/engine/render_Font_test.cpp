/*
 * Checks how the family name is read from font files, and that fonts load as bundle assets. Most
 * inputs are tiny fonts built in memory: records are encoded as big-endian bytes, packed into a
 * single name table and handed to Font::ReadFamilyName as a byte view. Some tests then overwrite
 * or cut those bytes to make offsets, lengths and counts that do not fit the file. The last test
 * instead puts a real installed font and a fake one through a bundle.
 */
#include "engine/render/Font.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "AssetFiles.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/Log.h"

namespace {
using namespace engine;

// The string must already be in the encoding its platform calls for, since Sfnt copies the bytes
// unchanged.
struct NameRecord {
    uint16_t platform, encoding, language, nameId;
    std::string bytes;
};

// Writes the high byte first and keeps just the low 16 bits: 0x0409 becomes 04 09, and anything
// above 0xFFFF loses its upper part silently.
void Be16(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}
void Be32(std::string& out, uint32_t v) {
    Be16(out, v >> 16);
    Be16(out, v & 0xFFFF);
}

// Code units are written as they are, so a character above U+FFFF goes out as its surrogate pair:
// U+1F600 takes the four bytes D8 3D DE 00.
std::string Utf16(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) Be16(out, c);
    return out;
}

// A font file with one table, "name", holding the records given (enough for the name reader).
std::string Sfnt(const std::vector<NameRecord>& records, uint32_t version = 0x00010000) {
    // Strings are gathered apart from the records because they follow the last record, while each
    // record needs its string's offset within that area.
    std::string storage, table;
    Be16(table, 0);
    Be16(table, static_cast<uint32_t>(records.size()));
    // The string area starts after the 6-byte header and 12 bytes per record, so at 30 for two
    // records.
    Be16(table, static_cast<uint32_t>(6 + 12 * records.size()));
    for (const auto& r : records) {
        Be16(table, r.platform), Be16(table, r.encoding), Be16(table, r.language), Be16(table, r.nameId);
        // The current storage size is this string's offset, so it has to be written before the
        // string is appended.
        Be16(table, static_cast<uint32_t>(r.bytes.size())), Be16(table, static_cast<uint32_t>(storage.size()));
        storage += r.bytes;
    }
    table += storage;
    std::string file;
    Be32(file, version);
    // The table count, followed by the three search fields that go with a count of one.
    Be16(file, 1), Be16(file, 16), Be16(file, 0), Be16(file, 0);
    file += "name";
    // The checksum is left at zero, so these tests depend on the reader not rejecting a wrong one.
    Be32(file, 0);
    // The table follows the 12-byte header and its single 16-byte directory entry, at offset 28.
    Be32(file, 12 + 16);
    Be32(file, static_cast<uint32_t>(table.size()));
    return file + table;
}

// This is a view, not a copy, so the string has to outlive its use. A temporary passed within the
// same call expression lives long enough.
std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(FontTest, TheFamilyNameComesFromTheBestNameRecord) {
    // The fourth number is the name id: 1 marks a family name and 2 a subfamily. The records are
    // otherwise told apart by platform, encoding and language, which decide the winner.
    const NameRecord mac{1, 0, 0, 1, "Mac Name"};
    const NameRecord unicode{0, 3, 0, 1, Utf16(u"Unicode Name")};
    const NameRecord windows{3, 1, 0x804, 1, Utf16(u"\u5fae\u8f6f\u96c5\u9ed1")};
    const NameRecord english{3, 1, 0x409, 1, Utf16(u"English Name")};
    const NameRecord subfamily{3, 1, 0x409, 2, Utf16(u"Bold")};
    // The winning record is not always the first or last in its file, so position alone cannot
    // give the right answer. Bytes that cannot be decoded become U+FFFD and the rest of the name
    // is kept. The lone surrogate is built with an explicit length because its second byte is zero
    // and would otherwise end the string.
    struct Case {
        const char* what;
        std::string file;
        std::string family;
    } cases[] = {
        {"Mac Roman only", Sfnt({mac}), "Mac Name"},
        {"Unicode beats Mac", Sfnt({mac, unicode}), "Unicode Name"},
        {"Windows beats Unicode, in UTF-8", Sfnt({unicode, windows}), "\u5fae\u8f6f\u96c5\u9ed1"},
        {"US English beats other Windows names", Sfnt({windows, english, mac}), "English Name"},
        {"only the family record counts", Sfnt({subfamily}), ""},
        {"an astral character", Sfnt({{3, 10, 0x409, 1, Utf16(u"A\U0001F600")}}), "A\U0001F600"},
        {"a lone surrogate", Sfnt({{3, 1, 0x409, 1, Utf16(u"A") + std::string("\xD8\x00", 2)}}), "A\uFFFD"},
        {"Mac bytes above ASCII", Sfnt({{1, 0, 0, 1, "Caf\x8E"}}), "Caf\uFFFD"},
        {"an OpenType file", Sfnt({english}, 0x4F54544F), "English Name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Font::ReadFamilyName(Bytes(c.file)), c.family);
    }

    // A collection: the name of its first font.
    std::string first = Sfnt({english});
    // The collection header is 16 bytes: tag, version, a font count of 1 and one font offset. That
    // offset is therefore 16, right behind the header.
    std::string collection = "ttcf";
    Be32(collection, 0x00010000);
    Be32(collection, 1);
    Be32(collection, 16);
    // The font's table offsets count from the start of the collection.
    std::string shifted = first;
    uint32_t nameOffset = 12 + 16 + 16;
    // The table's offset field sits 8 bytes into the directory entry, after the tag and checksum.
    // It is raised from 28 to 44, high byte first, to allow for the collection header.
    shifted[12 + 8] = static_cast<char>(nameOffset >> 24), shifted[12 + 9] = static_cast<char>(nameOffset >> 16);
    shifted[12 + 10] = static_cast<char>(nameOffset >> 8), shifted[12 + 11] = static_cast<char>(nameOffset);
    EXPECT_EQ(Font::ReadFamilyName(Bytes(collection + shifted)), "English Name");
}

// Whatever offsets and counts a file claims, the reader stays inside it (ASan builds check that): what
// lies inside is read, what would be outside is not.
TEST(FontTest, ClaimsPastTheEndOfTheFileAreNotFollowed) {
    // The layout the patches rely on: directory entry at 12, name table at 28, its one record at
    // 34, and the 8-byte string at 46, for 54 bytes in all.
    const std::string good = Sfnt({{3, 1, 0x409, 1, Utf16(u"Name")}});
    // Returns a copy of the good file with a big-endian number of the given width written over it.
    // The caller must keep at + width inside the file, since indexing does not check it.
    auto patched = [&](size_t at, uint32_t value, int width) {
        std::string f = good;
        for (int i = 0; i < width; ++i) f[at + i] = static_cast<char>(value >> (8 * (width - 1 - i)));
        return f;
    };
    // Rows without a family expect an empty name. Oversized counts still give "Name", because the
    // valid first record comes before the entries that run out. Cutting 3 bytes off the string
    // yields nothing rather than a shortened name.
    struct Case {
        const char* what;
        std::string file;
        std::string family = "";
    } cases[] = {
        {"cut inside the table record", good.substr(0, 20)},
        {"cut inside the name table", good.substr(0, good.size() - 3)},
        {"table count of 65535", patched(4, 0xFFFF, 2), "Name"}, // found before the records run out
        {"name table offset far away", patched(12 + 8, 0x7FFFFFF0, 4)},
        {"name table length huge", patched(12 + 12, 0xFFFFFFFF, 4)},
        {"record count past the table", patched(28 + 2, 500, 2), "Name"},
        {"string offset past the table", patched(28 + 4, 0xFFF0, 2)},
        {"string length past the table", patched(28 + 6 + 8, 0xFFFF, 2)},
        {"collection pointing past its end", std::string("ttcf\0\1\0\0\0\0\0\1\xFF\xFF\xFF\x00", 16)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Font::ReadFamilyName(Bytes(c.file)), c.family);
    }
}

TEST(FontTest, FontEntriesLoadTheFileAndTheirFamily) {
    asset_files::AssetObjects registered;
    // The font every install of the project has (the install script's list).
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    ASSERT_TRUE(in) << "fonts-dejavu-core is installed by tools/install-deps.sh";
    std::string dejavu((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BundleWriter writer("fonts");
    writer.Add("Assets/Vaskor/Art/Font/DejaVuSans.ttf", AssetType::Font, dejavu);
    writer.Add("Assets/Vaskor/Art/Font/fake.ttf", AssetType::Font, std::string("<html>not a font</html>"));
    auto bundle = AssetBundle::LoadFromMemory(writer.ToBytes(), "fonts");
    // The fake font does not stop the bundle from opening; its bytes are judged when that asset is
    // loaded.
    ASSERT_TRUE(bundle);
    auto* font = bundle->LoadAsset<Font>("Assets/Vaskor/Art/Font/DejaVuSans.ttf");
    ASSERT_TRUE(font);
    EXPECT_STREQ(font->TypeName(), "Font");
    // The object's name is the file name without its extension, while the family, with its space,
    // comes from inside the font.
    EXPECT_EQ(font->GetName(), "DejaVuSans");
    EXPECT_EQ(font->familyName(), "DejaVu Sans");
    EXPECT_EQ(font->data(), dejavu);
    // Capture begins after the good font has loaded, so the message found below comes from the bad
    // one.
    LogCapture log;
    EXPECT_FALSE(bundle->LoadAsset("Assets/Vaskor/Art/Font/fake.ttf"));
    EXPECT_TRUE(log.Contains("is not a valid font asset: not a TrueType or OpenType font"));
}

} // namespace
