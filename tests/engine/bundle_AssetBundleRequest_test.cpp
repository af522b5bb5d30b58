/*
 * Loads assets asynchronously from a bundle that the fixture writes and opens, and checks how a
 * pending request gets on with what happens to the bundle meanwhile. A request started by
 * LoadAssetAsync is finished by polling or by Wait, and then gives the object the bundle keeps, or
 * null. Synchronous loads, an unload and damaged data are each set against it.
 */
#include "engine/bundle/AssetBundleRequest.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/Log.h"
#include "support/TempDir.h"

namespace {
using namespace engine;
using testing_support::TempDir;

// Loops without a time limit, so a request that never finishes hangs the test.
void PollUntilDone(AssetBundleRequest& request) {
    while (!request.isDone()) std::this_thread::yield();
}

class AssetBundleRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        BundleWriter writer("data");
        writer.Add("Assets/big.txt", AssetType::Text, std::string(200000, 'z'));
        writer.Add("Assets/small.txt", AssetType::Text, std::string("small"));
        mPath = (mDir / "data").string();
        writer.Write(mPath);
        mBundle = AssetBundle::LoadFromFile(mPath);
        // A fatal failure in SetUp keeps the test body from running, so the tests use mBundle
        // without checking it.
        ASSERT_TRUE(mBundle);
    }
    // Members are destroyed in reverse order, so the bundle is gone before the directory that
    // holds its file.
    TempDir mDir;
    std::string mPath;
    std::unique_ptr<AssetBundle> mBundle;
};

TEST_F(AssetBundleRequestTest, LoadsTheSameObjectASynchronousLoadWouldKeep) {
    auto request = mBundle->LoadAssetAsync("Assets/big.txt");
    PollUntilDone(*request);
    auto* asset = dynamic_cast<TextAsset*>(request->asset());
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->text(), std::string(200000, 'z'));
    EXPECT_EQ(mBundle->LoadAsset("Assets/big.txt"), asset);
    EXPECT_EQ(request->progress(), 1.0f);
}

TEST_F(AssetBundleRequestTest, AlreadyLoadedOrMissingAssetsAreDoneAtOnce) {
    Object* small = mBundle->LoadAsset("Assets/small.txt");
    auto loaded = mBundle->LoadAssetAsync("Assets/small.txt");
    EXPECT_TRUE(loaded->isDone());
    EXPECT_EQ(loaded->asset(), small);
    auto missing = mBundle->LoadAssetAsync("Assets/none.txt");
    EXPECT_TRUE(missing->isDone());
    EXPECT_FALSE(missing->asset());
}

TEST_F(AssetBundleRequestTest, ASynchronousLoadDuringTheWaitWinsAndNoSecondObjectIsMade) {
    auto request = mBundle->LoadAssetAsync("Assets/big.txt");
    // Comes between the start of the request and its Wait, so the object exists before the request
    // is finished; the request must adopt it.
    Object* sync = mBundle->LoadAsset("Assets/big.txt");
    request->Wait();
    EXPECT_EQ(request->asset(), sync);
    EXPECT_EQ(mBundle->LoadedAssetCount(), 1u);
}

TEST_F(AssetBundleRequestTest, UnloadingTheBundleMeanwhileEndsWithNoAsset) {
    auto request = mBundle->LoadAssetAsync("Assets/big.txt");
    // The request is still unpolled here. It must come to an end all the same, or the loop below
    // would never stop.
    mBundle->Unload(true);
    PollUntilDone(*request);
    EXPECT_FALSE(request->asset());
    LogCapture log;
    auto late = mBundle->LoadAssetAsync("Assets/small.txt");
    EXPECT_TRUE(late->isDone());
    EXPECT_FALSE(late->asset());
    EXPECT_TRUE(log.Contains("was unloaded"));
}

TEST_F(AssetBundleRequestTest, CorruptDataIsLoggedAndGivesNoAsset) {
    std::vector<uint8_t> bytes;
    {
        BundleWriter writer("bad");
        // Stored without compression, so the file's last byte is the last letter of the text.
        writer.Add("Assets/x.txt", AssetType::Text, std::string("plain stored text"), BundleWriter::Compression::None);
        bytes = writer.ToBytes();
    }
    // Flipping this bit turns the final 't' (0x74) into 'T' (0x54): still valid text, so only the
    // checksum can tell.
    bytes.back() ^= 0x20; // data only: the table of contents stays valid
    std::string path = (mDir / "bad").string();
    BundleWriter::WriteBytes(path, bytes);
    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(bundle);
    LogCapture log;
    auto request = bundle->LoadAssetAsync("Assets/x.txt");
    PollUntilDone(*request);
    EXPECT_FALSE(request->asset());
    EXPECT_TRUE(log.Contains("checksum mismatch"));
    EXPECT_TRUE(log.Contains(path));
}

} // namespace
