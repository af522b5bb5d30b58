/*
 * Checks XmlFiles, which keeps settings as child elements of a "data" root in files below the
 * platform's data folder. Most tests create a file by name, change it through Update and read it
 * back with GetValue or by parsing it directly. They also fix how failures show: refused names and
 * keys raise errors, while a missing or unusable file is logged and reads as an empty value. The
 * last test works on documents in memory and needs no folder.
 */
#include "scripting/XmlFiles.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "support/ErrorOf.h"
#include "support/TempDir.h"

namespace {

using testing_support::ErrorOf;
using testing_support::ReadFile;
using testing_support::TempDir;
using Vaskor::XmlFiles;

class XmlFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        mSavedFolder = engine::Platform::Current().persistentDataPath;
        engine::Platform::Current().persistentDataPath = mData.Str();
    }
    void TearDown() override { engine::Platform::Current().persistentDataPath = mSavedFolder; }

    // Builds the expected location without going through FullPath, so the two can be checked
    // against each other.
    std::string Path(const std::string& name) const { return (mData / name).string(); }
    // The element names under the root, in document order.
    std::vector<std::string> Keys(const std::string& name) const {
        // Parsing the file directly shows the order of keys, duplicates and empty elements, none
        // of which GetValue can reveal.
        pugi::xml_document doc;
        std::string error;
        EXPECT_TRUE(XmlFiles::Parse(ReadFile(Path(name)), doc, error)) << error;
        std::vector<std::string> keys;
        for (pugi::xml_node child : doc.child("data").children()) keys.push_back(child.name());
        return keys;
    }

    TempDir mData;
    std::string mSavedFolder;
};

// A name is judged by where it ends up after its dots are resolved, not by whether it contains
// "..": "./sub/../a.xml" is accepted, but "a/.." is the data folder itself and "sub/../.." lies
// above it, so both are refused.
TEST_F(XmlFilesTest, NamesResolveInsideTheDataFolderOnly) {
    EXPECT_EQ(XmlFiles::FullPath("a.xml"), Path("a.xml"));
    EXPECT_EQ(XmlFiles::FullPath("sub/a.xml"), Path("sub/a.xml"));
    EXPECT_EQ(XmlFiles::FullPath("./sub/../a.xml"), Path("a.xml"));
    for (const char* refused : {"../a.xml", "/etc/passwd", "a/../../b.xml", "", ".", "a/..", "sub/../.."}) {
        std::string error = ErrorOf([&] { XmlFiles::FullPath(refused); });
        EXPECT_EQ(error, "xml file name \"" + std::string(refused) + "\" is refused: it must name a file inside " +
                             mData.Str())
            << refused;
    }
    EXPECT_NE(ErrorOf([] { XmlFiles::Create("../escape.xml"); }), "<no error>");
    // An error alone is not enough; nothing may have been written beside the data folder either.
    EXPECT_FALSE(std::filesystem::exists(mData.Path().parent_path() / "escape.xml"));
}

TEST_F(XmlFilesTest, CreateUpdateAndReadKeepKeysInOrderOfFirstUse) {
    XmlFiles::Create("prefs.xml");
    EXPECT_TRUE(Keys("prefs.xml").empty());
    XmlFiles::Update("prefs.xml", "volume", "7");
    XmlFiles::Update("prefs.xml", "lang", "en");
    XmlFiles::Update("prefs.xml", "volume", "3");
    XmlFiles::Update("prefs.xml", "zone", "");
    // The second update of "volume" changes its text in place, so it stays first. "zone" is listed
    // although its value is empty, which GetValue cannot tell apart from a missing key.
    EXPECT_EQ(Keys("prefs.xml"), (std::vector<std::string>{"volume", "lang", "zone"}));
    EXPECT_EQ(XmlFiles::GetValue("prefs.xml", "volume"), "3");
    EXPECT_EQ(XmlFiles::GetValue("prefs.xml", "lang"), "en");
    EXPECT_EQ(XmlFiles::GetValue("prefs.xml", "zone"), "");
    EXPECT_EQ(XmlFiles::GetValue("prefs.xml", "missing"), "");

    // Creating again changes nothing.
    const std::string before = ReadFile(Path("prefs.xml"));
    XmlFiles::Create("prefs.xml");
    EXPECT_EQ(ReadFile(Path("prefs.xml")), before);
    // Folders missing on the way to the file are created with it.
    XmlFiles::Create("nested/folder/more.xml");
    EXPECT_TRUE(Keys("nested/folder/more.xml").empty());
}

// The values cover what XML tends to alter: markup characters, line breaks, the "]]>" sequence,
// and text made only of blanks, which pugixml drops under its default parse options.
TEST_F(XmlFilesTest, ValuesRoundTripExactly) {
    XmlFiles::Create("v.xml");
    const std::string values[] = {"<tag attr=\"1\">&amp; 'quotes'</tag>",
                                  " ",
                                  "  padded  ",
                                  "\xE4\xB8\xAD\xE6\x96\x87",
                                  "line one\nline two",
                                  "]]> tail"};
    int i = 0;
    for (const std::string& value : values) {
        std::string key = "k" + std::to_string(i++);
        XmlFiles::Update("v.xml", key, value);
        EXPECT_EQ(XmlFiles::GetValue("v.xml", key), value) << key;
    }
}

TEST_F(XmlFilesTest, AMissingFileIsLoggedAndNothingIsCreated) {
    engine::LogCapture log;
    XmlFiles::Update("none.xml", "k", "v");
    EXPECT_EQ(XmlFiles::GetValue("none.xml", "k"), "");
    // Two entries, one from Update and one from GetValue; neither raises an error or creates the
    // file.
    EXPECT_EQ(log.Count("xml file is not exist !!! " + Path("none.xml")), 2u);
    EXPECT_FALSE(std::filesystem::exists(Path("none.xml")));
}

// The unclosed file does contain an "a" element, yet it must read as empty: a document that fails
// to parse is not used in part. Leaving the bytes untouched keeps contents that a rewrite would
// lose.
TEST_F(XmlFilesTest, AFileThatIsNotASettingsDocumentIsReportedAndNeverRewritten) {
    struct Case {
        const char* name;
        const char* contents;
        const char* reason;
    } cases[] = {
        {"unclosed.xml", "<data><a>1</a>", "malformed XML"},
        {"garbage.xml", "\x01\x02 not xml at all <<<", "malformed XML"},
        {"other-root.xml", "<settings><a>1</a></settings>", "the root element is \"settings\""},
        {"empty.xml", "", "malformed XML"},
    };
    for (const auto& c : cases) {
        mData.Write(c.name, c.contents);
        // A new capture for each file keeps the expected count at two, one per call.
        engine::LogCapture log;
        XmlFiles::Update(c.name, "a", "2");
        EXPECT_EQ(XmlFiles::GetValue(c.name, "a"), "") << c.name;
        EXPECT_EQ(ReadFile(Path(c.name)), c.contents) << c.name;
        EXPECT_EQ(log.Count("xml file " + Path(c.name) + " cannot be used: " + c.reason), 2u) << c.name;
    }
}

// A digit, dash or dot is allowed inside a key but not at its start, and non-ASCII letters are
// accepted. "ns:a" is refused although XML itself permits a colon in names.
TEST_F(XmlFilesTest, KeysMustBeElementNames) {
    XmlFiles::Create("k.xml");
    for (const char* key : {"_a", "a-1.b", "A9", "\xE4\xB8\xAD"}) {
        XmlFiles::Update("k.xml", key, "ok");
        EXPECT_EQ(XmlFiles::GetValue("k.xml", key), "ok") << key;
    }
    const std::string before = ReadFile(Path("k.xml"));
    for (const char* key : {"", "a b", "1a", "-a", ".a", "a/b", "a<b", "ns:a"}) {
        EXPECT_EQ(ErrorOf([&] { XmlFiles::Update("k.xml", key, "x"); }),
                  "UpdateXml: \"" + std::string(key) + "\" is not a valid XML element name");
        EXPECT_EQ(ErrorOf([&] { XmlFiles::GetValue("k.xml", key); }),
                  "GetXmlValue: \"" + std::string(key) + "\" is not a valid XML element name");
    }
    // A refused key must leave the file exactly as it was.
    EXPECT_EQ(ReadFile(Path("k.xml")), before);
}

TEST(XmlDocument, ParseSetAndSerializeInMemory) {
    pugi::xml_document doc;
    XmlFiles::MakeEmpty(doc);
    XmlFiles::SetText(doc, "a", "1");
    XmlFiles::SetText(doc, "b", "2");
    XmlFiles::SetText(doc, "a", "3");
    std::string text = XmlFiles::Serialize(doc);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
    pugi::xml_document back;
    std::string error;
    ASSERT_TRUE(XmlFiles::Parse(text, back, error)) << error;
    EXPECT_EQ(XmlFiles::GetText(back, "a"), "3");
    EXPECT_EQ(XmlFiles::GetText(back, "b"), "2");
    // An element holding child elements gets plain text when set.
    ASSERT_TRUE(XmlFiles::Parse("<data><a><x>1</x>old</a></data>", back, error)) << error;
    // Setting text replaces the whole content of "a", both the nested x element and the loose
    // "old", so that reading it back gives just the new value.
    XmlFiles::SetText(back, "a", "new");
    EXPECT_EQ(XmlFiles::GetText(back, "a"), "new");
    EXPECT_FALSE(back.child("data").child("a").child("x"));
}

} // namespace
