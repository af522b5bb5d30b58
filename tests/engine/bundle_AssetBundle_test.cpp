/*
 * Writes bundles with BundleWriter, opens them with AssetBundle and checks listing, loading,
 * failures and the lifetime of the loaded objects. Opening reads the table of contents and makes
 * no asset objects; the first load of an asset makes its object, which the bundle keeps and
 * returns again until it is unloaded. Damage to an entry's data therefore shows at the load, not
 * at the open. Loose assets and asset factories are static state shared by all bundles, so tests
 * that touch them clean up.
 */
#include "engine/bundle/AssetBundle.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <zlib.h>

#include "engine/bundle/BinaryAsset.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/Log.h"
#include "support/TempDir.h"

namespace {
using namespace engine;
using testing_support::TempDir;

const std::string kScript = "local t = {}\nfunction t.Run() return 42 end\nreturn t\n";

// Appends whole 42-byte lines until there are at least n bytes, then cuts to exactly n: for 100 it
// builds 126 and trims. The repetition makes the text compress well.
std::string Repeated(size_t n) {
    std::string s;
    while (s.size() < n) s += "repeated line of a data table, 1234567890\n";
    s.resize(n);
    return s;
}

class AssetBundleTest : public ::testing::Test {
protected:
    std::string WriteSample(const std::string& file = "sample") {
        BundleWriter writer("lua/lua");
        writer.SetDependencies({"shared"});
        writer.Add("Assets/Lua/Main.lua.bytes", AssetType::Text, kScript);
        writer.Add("Assets/Lua/Data.lua.bytes", AssetType::Text, Repeated(4000));
        // The explicit length is needed because the first byte is zero; taken as a C string the
        // data would be empty.
        writer.Add("Assets/Art/blob.bin", AssetType::Binary, std::string("\x00\x01\x02", 3));
        std::string path = (mDir / file).string();
        writer.Write(path);
        return path;
    }

    TempDir mDir;
};

TEST_F(AssetBundleTest, OpensAndListsWhatTheWriterStored) {
    std::string error;
    auto bundle = AssetBundle::LoadFromFile(WriteSample(), &error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_EQ(bundle->BundleName(), "lua/lua");
    EXPECT_EQ(bundle->GetName(), "lua/lua");
    EXPECT_STREQ(bundle->TypeName(), "AssetBundle");
    EXPECT_EQ(bundle->GetDirectDependencies(), std::vector<std::string>{"shared"});
    // Names come back in the order they were added, not sorted: Main stands before Data.
    EXPECT_EQ(
        bundle->GetAllAssetNames(),
        (std::vector<std::string>{"Assets/Lua/Main.lua.bytes", "Assets/Lua/Data.lua.bytes", "Assets/Art/blob.bin"}));
    EXPECT_TRUE(bundle->Contains("Assets/Lua/Main.lua.bytes"));
    // The file name alone finds an asset too, but the next line shows that case must match.
    EXPECT_TRUE(bundle->Contains("blob.bin"));
    EXPECT_FALSE(bundle->Contains("Assets/Lua/main.lua.bytes"));
    EXPECT_EQ(bundle->GetAssetType("Assets/Art/blob.bin"), AssetType::Binary);
    EXPECT_FALSE(bundle->GetAssetType("missing"));
}

TEST_F(AssetBundleTest, LoadAssetMakesOneObjectPerAssetOfTheEntryType) {
    auto bundle = AssetBundle::LoadFromFile(WriteSample());
    ASSERT_TRUE(bundle);
    // Opening alone has created no asset objects.
    EXPECT_EQ(bundle->LoadedAssetCount(), 0u);
    auto* main = bundle->LoadAsset<TextAsset>("Assets/Lua/Main.lua.bytes");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->text(), kScript);
    EXPECT_EQ(main->GetName(), "Assets/Lua/Main.lua.bytes");
    EXPECT_EQ(bundle->LoadAsset("Assets/Lua/Main.lua.bytes"), main) << "a second load returns the kept object";
    EXPECT_EQ(bundle->LoadAsset("Main.lua.bytes"), main);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("Assets/Lua/Data.lua.bytes")->text(), Repeated(4000));

    auto* blob = bundle->LoadAsset<BinaryAsset>("Assets/Art/blob.bin");
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->data(), std::string("\x00\x01\x02", 3));
    // A load that asks for the wrong type gives null and leaves the object already kept untouched,
    // as the load with the right type below shows.
    EXPECT_FALSE(bundle->LoadAsset<TextAsset>("Assets/Art/blob.bin")) << "typed load of another type";
    EXPECT_FALSE(bundle->LoadAsset("Assets/Art/blob.bin", AssetType::Text));
    EXPECT_EQ(bundle->LoadAsset("Assets/Art/blob.bin", AssetType::Binary), blob);
    EXPECT_FALSE(bundle->LoadAsset("Assets/none"));
    // Main, Data and the blob. The repeated, short-named, wrongly typed and missing loads above
    // added nothing.
    EXPECT_EQ(bundle->LoadedAssetCount(), 3u);
}

TEST_F(AssetBundleTest, OpenFailuresNameTheFileAndLogOnlyWithoutAnErrorString) {
    std::string missing = (mDir / "missing").string();
    // The text has 39 bytes against a header of 24, so the file is not simply too short to hold
    // one.
    std::string notBundle = mDir.Write("notabundle", "just some text, longer than a header is").string();
    std::string error;
    EXPECT_FALSE(AssetBundle::LoadFromFile(missing, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_FALSE(AssetBundle::LoadFromFile(notBundle, &error));
    EXPECT_NE(error.find(notBundle), std::string::npos) << error;
    EXPECT_NE(error.find("not a bundle file"), std::string::npos) << error;

    // The same failing open is done twice: with an error string nothing is logged, without one the
    // message goes to the log.
    LogCapture log;
    EXPECT_FALSE(AssetBundle::LoadFromFile(notBundle, &error));
    EXPECT_TRUE(log.Lines().empty()) << "the caller took the message";
    EXPECT_FALSE(AssetBundle::LoadFromFile(notBundle));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.Lines()[0].text.find(notBundle), std::string::npos);
}

TEST_F(AssetBundleTest, LoadFromMemoryWorksLikeAFile) {
    BundleWriter writer("mem");
    writer.Add("a.txt", AssetType::Text, std::string("alpha"));
    std::string error;
    auto bundle = AssetBundle::LoadFromMemory(writer.ToBytes(), "memory:mem", &error);
    ASSERT_TRUE(bundle) << error;
    // The second argument takes the place of a file path: it is reported as the path and names the
    // source in errors.
    EXPECT_EQ(bundle->Path(), "memory:mem");
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("a.txt")->text(), "alpha");
    EXPECT_FALSE(AssetBundle::LoadFromMemory({1, 2, 3}, "memory:junk", &error));
    EXPECT_NE(error.find("memory:junk"), std::string::npos);
}

TEST_F(AssetBundleTest, BundleWithoutRecordedNameIsNamedAfterItsFile) {
    // Without an argument the writer records an empty bundle name, so the name has to come from
    // the last part of the path, without the folder.
    BundleWriter writer;
    writer.Add("a", AssetType::Text, std::string("x"));
    std::string path = (mDir / "folder/plain").string();
    writer.Write(path);
    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->GetName(), "plain");
}

// Single compressed entry "Assets/x.txt"; offsets of its fields in the file follow the layout.
struct OneEntry {
    static constexpr size_t kNameLength = 12;
    // The header takes 24 bytes, then come two empty two-byte fields, so the entry begins at 28.
    static constexpr size_t kEntryAt = 24 + 2 + 2; // empty bundle name, no dependencies
    // 28 + 2 + 12 + 4 = 46. The fields below are eight bytes wide: stored size at 54, raw size at
    // 62, checksum at 70. A different asset name length or a recorded bundle name would shift them
    // all.
    static constexpr size_t kFields = kEntryAt + 2 + kNameLength + 4;
    static constexpr size_t kStoredAt = kFields + 8;
    static constexpr size_t kRawAt = kFields + 16;
    // Rehash fills this field with a 64-bit XXH3 hash of the stored bytes; the CRC-32 is another
    // value, kept in the header at 16 and covering the table.
    static constexpr size_t kCrcAt = kFields + 24;

    // Zlib is forced so that the inflating code is reached, and the raw size is known to be 2000.
    // The writer gets no name because the offsets above count on that.
    static std::vector<uint8_t> Make() {
        BundleWriter writer;
        writer.Add("Assets/x.txt", AssetType::Text, Repeated(2000), BundleWriter::Compression::Zlib);
        return writer.ToBytes();
    }
    // Reads width bytes, lowest first: a raw size of 2000 (0x07D0) is stored as D0 07 followed by
    // zeros.
    static uint64_t Get(const std::vector<uint8_t>& b, size_t at, int width) {
        uint64_t v = 0;
        for (int i = 0; i < width; ++i) v |= uint64_t(b[at + i]) << (8 * i);
        return v;
    }
    // Changes a field of the table and then renews the table's checksum at 16, taken over the
    // bytes from 24 on whose count stands at 12. Without that the table would no longer match its
    // checksum, and the open would fail before the data is ever looked at.
    static void Set(std::vector<uint8_t>& b, size_t at, int width, uint64_t v) {
        for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        uint32_t tocSize = static_cast<uint32_t>(Get(b, 12, 4));
        // Uses Set32 because Set would call itself here without end. The checksum lies in front of
        // the bytes it covers, so storing it does not change it.
        Set32(b, 16, static_cast<uint32_t>(crc32(0, b.data() + 24, tocSize)));
    }
    // The entry's checksum made to match its (broken) stored bytes, so the check behind it is reached.
    static void Rehash(std::vector<uint8_t>& b) {
        // The data follows directly after the header and the table; with one entry, its stored
        // bytes start right here.
        size_t start = 24 + static_cast<size_t>(Get(b, 12, 4));
        // Capped at what the file still holds, so a recorded size that is too large cannot make
        // the hash read past the end.
        size_t stored = std::min<size_t>(static_cast<size_t>(Get(b, kStoredAt, 8)), b.size() - start);
        // Goes through Set, so the table's checksum is brought up to date as well.
        Set(b, kCrcAt, 8, XXH3_64bits(b.data() + start, stored));
    }
    static void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

TEST_F(AssetBundleTest, DataErrorsAtLoadGiveNullAndAnErrorNamingFileAndAsset) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*breakIt)(std::vector<uint8_t>&);
        const char* problem;
    };
    const Case cases[] = {
        {"crc",
         [](std::vector<uint8_t>& b) {
             // Flipping one bit gives a value that is certain to differ from the right one.
             OneEntry::Set(b, OneEntry::kCrcAt, 8, OneEntry::Get(b, OneEntry::kCrcAt, 8) ^ 1);
         },
         "checksum mismatch"},
        {"raw size too large",
         [](std::vector<uint8_t>& b) {
             // No Rehash needed: the entry's checksum covers the stored bytes only, not the raw
             // size. The stream still inflates to 2000 while 2010 is recorded.
             OneEntry::Set(b, OneEntry::kRawAt, 8, OneEntry::Get(b, OneEntry::kRawAt, 8) + 10);
         },
         "inflates to 2000 bytes, 2010 recorded"},
        {"raw size too small",
         [](std::vector<uint8_t>& b) {
             // Now the output outgrows the recorded 1990 bytes, which has to be noticed while
             // inflating and not by comparing sizes afterwards.
             OneEntry::Set(b, OneEntry::kRawAt, 8, OneEntry::Get(b, OneEntry::kRawAt, 8) - 10);
         },
         "inflates to more than its recorded size 1990"},
        {"corrupt stream",
         [](std::vector<uint8_t>& b) {
             // The only entry's data ends the file, so going back by its stored size lands on its
             // first byte. Zero there is no valid start of a zlib stream.
             b[b.size() - OneEntry::Get(b, OneEntry::kStoredAt, 8)] = 0;
             OneEntry::Rehash(b);
         },
         "cannot be inflated"},
        {"corrupt stream, checksum unchanged",
         [](std::vector<uint8_t>& b) { b[b.size() - OneEntry::Get(b, OneEntry::kStoredAt, 8)] = 0; },
         "checksum mismatch"},
        {"bytes after the stream",
         [](std::vector<uint8_t>& b) {
             // The order matters: the bytes are added first, then the recorded size grows by the
             // same 7, and the hash is taken last so that it covers them.
             b.insert(b.end(), {1, 2, 3, 4, 5, 6, 7});
             OneEntry::Set(b, OneEntry::kStoredAt, 8, OneEntry::Get(b, OneEntry::kStoredAt, 8) + 7);
             OneEntry::Rehash(b);
         },
         "has data after its compressed stream"},
        {"stream cut short",
         [](std::vector<uint8_t>& b) {
             // Only the recorded size shrinks; the file keeps its bytes. Rehash reads the new
             // size, so it has to come after.
             OneEntry::Set(b, OneEntry::kStoredAt, 8, OneEntry::Get(b, OneEntry::kStoredAt, 8) - 5);
             OneEntry::Rehash(b);
         },
         "cannot be inflated"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = OneEntry::Make();
        // Finding 2000 at this offset proves the offsets before anything is broken; if the file
        // layout changes, the test stops here instead of damaging the wrong bytes.
        ASSERT_EQ(OneEntry::Get(bytes, OneEntry::kRawAt, 8), 2000u) << "layout assumption";
        c.breakIt(bytes);
        std::string path = (mDir / (std::string("broken-") + c.what)).string();
        BundleWriter::WriteBytes(path, bytes);
        std::string error;
        auto bundle = AssetBundle::LoadFromFile(path, &error);
        ASSERT_TRUE(bundle) << c.what << ": the table of contents is intact: " << error;
        // Created anew for each case and only after the open, so the single line expected below
        // comes from the load.
        LogCapture log;
        EXPECT_FALSE(bundle->LoadAsset("Assets/x.txt")) << c.what;
        ASSERT_EQ(log.Lines().size(), 1u) << c.what;
        const std::string& line = log.Lines()[0].text;
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
        EXPECT_NE(line.find(path), std::string::npos) << line;
        EXPECT_NE(line.find("Assets/x.txt"), std::string::npos) << line;
        EXPECT_NE(line.find(c.problem), std::string::npos) << c.what << ": " << line;
        // A failed load must not leave a half-made object that later loads would return.
        EXPECT_FALSE(bundle->IsAssetLoaded("Assets/x.txt"));
    }
}

TEST_F(AssetBundleTest, UnloadWithObjectsFreesThemAndClosesTheBundle) {
    auto bundle = AssetBundle::LoadFromFile(WriteSample());
    ASSERT_TRUE(bundle);
    Handle<Object> main(bundle->LoadAsset("Assets/Lua/Main.lua.bytes"));
    // The handle reads null after Unload although the unique_ptr still owns the bundle, which is
    // why the calls on it below remain possible.
    Handle<AssetBundle> self(bundle.get());
    ASSERT_TRUE(main);
    bundle->Unload(true);
    EXPECT_FALSE(main) << "the asset object is gone";
    EXPECT_FALSE(self) << "the bundle reads as destroyed";
    EXPECT_TRUE(bundle->IsUnloaded());
    EXPECT_FALSE(bundle->Contains("Assets/Lua/Main.lua.bytes"));
    EXPECT_TRUE(bundle->GetAllAssetNames().empty());
    LogCapture log;
    EXPECT_FALSE(bundle->LoadAsset("Assets/Lua/Main.lua.bytes"));
    EXPECT_TRUE(log.Contains("was unloaded"));
}

TEST_F(AssetBundleTest, UnloadWithoutObjectsKeepsThemAsLooseAssets) {
    // The loose assets are counted across all bundles, so leftovers of an earlier test would upset
    // the counts of 2 below.
    AssetBundle::UnloadLooseAssets();
    auto bundle = AssetBundle::LoadFromFile(WriteSample());
    ASSERT_TRUE(bundle);
    auto* main = bundle->LoadAsset<TextAsset>("Assets/Lua/Main.lua.bytes");
    Handle<Object> blob(bundle->LoadAsset("Assets/Art/blob.bin"));
    Handle<Object> mainHandle(main);
    bundle->Unload(false);
    // Has to hold before the raw pointer main is used on the next line.
    ASSERT_TRUE(mainHandle);
    EXPECT_EQ(main->text(), kScript) << "still usable after the bundle closed";
    EXPECT_TRUE(blob);
    EXPECT_EQ(AssetBundle::LooseAssetCount(), 2u);
    EXPECT_EQ(AssetBundle::UnloadLooseAssets(), 2u);
    EXPECT_FALSE(mainHandle);
    EXPECT_FALSE(blob);
    EXPECT_EQ(AssetBundle::LooseAssetCount(), 0u);
}

// Small files are read whole, larger ones header and table first; stored text is served in place and
// deflated text inflated, in both, and stays readable while an asset outlives its bundle.
TEST_F(AssetBundleTest, TextAssetsOfSmallAndLargeFilesReadBackExactly) {
    AssetBundle::UnloadLooseAssets();
    // The stored texts have 100, 204800 and 614400 bytes, the deflated ones 51, 102401 and 307201.
    // The uncompressed entry makes sure that the file itself grows with the size.
    for (size_t size : {size_t(100), size_t(200 * 1024), size_t(600 * 1024)}) {
        BundleWriter writer("data/tables");
        const std::string stored = Repeated(size), deflated = Repeated(size / 2 + 1);
        writer.Add("Assets/stored.txt", AssetType::Text, stored, BundleWriter::Compression::None);
        writer.Add("Assets/deflated.txt", AssetType::Text, deflated, BundleWriter::Compression::Zlib);
        std::string path = (mDir / ("tables-" + std::to_string(size))).string();
        writer.Write(path);
        std::string error;
        auto bundle = AssetBundle::LoadFromFile(path, &error);
        ASSERT_TRUE(bundle) << size << ": " << error;
        auto* a = bundle->LoadAsset<TextAsset>("Assets/stored.txt");
        auto* b = bundle->LoadAsset<TextAsset>("Assets/deflated.txt");
        ASSERT_TRUE(a && b) << size;
        // Unloaded before the texts are compared, so they have to stay readable without the
        // bundle.
        bundle->Unload(false);
        EXPECT_EQ(a->text(), stored) << size;
        EXPECT_EQ(b->text(), deflated) << size;
        // Also empties the loose list, so each round starts from zero and can expect exactly 2.
        EXPECT_EQ(AssetBundle::UnloadLooseAssets(), 2u) << size;
    }
}

TEST_F(AssetBundleTest, UnloadAssetFreesOneObjectAndALaterLoadMakesANewOne) {
    auto bundle = AssetBundle::LoadFromFile(WriteSample());
    ASSERT_TRUE(bundle);
    auto* first = bundle->LoadAsset("Assets/Lua/Main.lua.bytes");
    Handle<Object> handle(first);
    // Lives on the stack and does not belong to the bundle, so UnloadAsset must refuse it and not
    // free it.
    TextAsset stranger("x", "y");
    EXPECT_FALSE(bundle->UnloadAsset(&stranger));
    EXPECT_FALSE(bundle->UnloadAsset(nullptr));
    // After this call first points to a freed object; only the handle may still be asked about it.
    EXPECT_TRUE(bundle->UnloadAsset(first));
    EXPECT_FALSE(handle);
    EXPECT_FALSE(bundle->IsAssetLoaded("Assets/Lua/Main.lua.bytes"));
    auto* second = bundle->LoadAsset<TextAsset>("Assets/Lua/Main.lua.bytes");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text(), kScript);
    EXPECT_TRUE(bundle->IsAssetLoaded("Assets/Lua/Main.lua.bytes"));
}

TEST_F(AssetBundleTest, DestroyingTheBundleFreesItsAssets) {
    // Declared outside the block so that it outlives the bundle and can show that the asset is
    // gone.
    Handle<Object> main;
    {
        auto bundle = AssetBundle::LoadFromFile(WriteSample());
        ASSERT_TRUE(bundle);
        main = Handle<Object>(bundle->LoadAsset("Assets/Lua/Main.lua.bytes"));
        ASSERT_TRUE(main);
    }
    EXPECT_FALSE(main);
}

// Registering null takes the loader away again. Factories are static and would reach into later
// tests; a destructor does this even when an ASSERT leaves the test early.
class FactoryGuard {
public:
    ~FactoryGuard() { AssetBundle::RegisterAssetFactory(AssetType::AnimationClip, nullptr); }
};

// Keeps the bytes it was made from in a public member, so the test can see what the factory was
// given.
class FakeTexture : public Object {
public:
    FakeTexture(std::string name, std::string bytes) : Object(std::move(name)), mBytes(std::move(bytes)) {}
    std::string mBytes;
};

TEST_F(AssetBundleTest, AssetTypesWithoutALoaderAreRefusedUntilOneIsRegistered) {
    FactoryGuard guard;
    BundleWriter writer("art");
    // The entry's type picks the loader; the .png in the name plays no part.
    writer.Add("Assets/Art/a.png", AssetType::AnimationClip, std::string("PNGDATA"));
    writer.Add("Assets/Art/bad.png", AssetType::AnimationClip, std::string("junk"));
    std::string path = (mDir / "art").string();
    writer.Write(path);
    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(bundle);
    {
        LogCapture log;
        // This refusal must not stick: the same asset of the same open bundle loads once a factory
        // is registered.
        EXPECT_FALSE(bundle->LoadAsset("Assets/Art/a.png"));
        EXPECT_TRUE(log.Contains("animation-clip, which has no loader"))
            << (log.Lines().empty() ? "" : log.Lines()[0].text);
    }
    AssetBundle::RegisterAssetFactory(
        AssetType::AnimationClip,
        [](const std::string& name, std::string&& bytes, std::string* error) -> std::unique_ptr<Object> {
            // With start position 0, rfind tests only the beginning of the data. A factory refuses
            // by returning null and setting *error, and that text ends the logged message.
            if (bytes.rfind("PNG", 0) != 0) {
                *error = "no PNG signature";
                return nullptr;
            }
            return std::make_unique<FakeTexture>(name, std::move(bytes));
        });
    auto* texture = bundle->LoadAsset<FakeTexture>("Assets/Art/a.png");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->mBytes, "PNGDATA");
    LogCapture log;
    EXPECT_FALSE(bundle->LoadAsset("Assets/Art/bad.png"));
    EXPECT_TRUE(log.Contains("is not a valid animation-clip asset: no PNG signature"));
}

TEST_F(AssetBundleTest, BundleManifestEntriesLoadAsManifestObjects) {
    auto manifest = BundleManifest::Build({{"a", {"b"}}, {"b", {}}}, {});
    BundleWriter writer("Android");
    // Written under the constant but loaded below by the literal name, so a changed constant would
    // be noticed.
    writer.Add(BundleManifest::kAssetName, AssetType::BundleManifest, manifest->ToJson());
    writer.Add("Broken", AssetType::BundleManifest, std::string("{not json"));
    std::string path = (mDir / "Android").string();
    writer.Write(path);
    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(bundle);
    auto* loaded = bundle->LoadAsset<BundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetAllDependencies("a"), std::vector<std::string>{"b"});
    LogCapture log;
    EXPECT_FALSE(bundle->LoadAsset("Broken"));
    // The JSON problem and the bundle's path must arrive together in one line, not in two
    // messages.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("not valid JSON"), std::string::npos) << log.Lines()[0].text;
    EXPECT_NE(log.Lines()[0].text.find(path), std::string::npos) << log.Lines()[0].text;
}

} // namespace
