/*
 * Opens bundle files through AssetBundleCreateRequest and checks what the caller sees until the
 * bundle is taken or the request dropped. A request made from a path is finished by polling isDone
 * or by calling Wait; after that it holds either a bundle or an error text. The bundle object
 * comes into being at that point and not earlier, which the count of live objects shows.
 */
#include "engine/bundle/AssetBundleCreateRequest.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/Log.h"
#include "support/TempDir.h"

namespace {
using namespace engine;
using testing_support::TempDir;

// Yields between polls so the worker can run. There is no time limit: a request that never
// finishes hangs the test.
void PollUntilDone(AssetBundleCreateRequest& request) {
    while (!request.isDone()) std::this_thread::yield();
}

TEST(AssetBundleCreateRequestTest, OpensOnAWorkerAndHandsTheBundleOverWhenPolledDone) {
    TempDir dir;
    BundleWriter writer("lua/lua");
    for (int i = 0; i < 50; ++i)
        writer.Add("Assets/Lua/m" + std::to_string(i) + ".lua.bytes", AssetType::Text, "return " + std::to_string(i));
    std::string path = (dir / "lua/lua").string();
    writer.Write(path);

    auto request = AssetBundle::LoadFromFileAsync(path);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path(), path);
    PollUntilDone(*request);
    EXPECT_EQ(request->progress(), 1.0f);
    ASSERT_TRUE(request->assetBundle()) << request->error();
    EXPECT_TRUE(request->error().empty());
    EXPECT_EQ(request->assetBundle()->GetAllAssetNames().size(), 50u);
    // Taking the bundle leaves the request empty, so from here the local variable keeps it alive
    // for the load below.
    auto bundle = request->TakeAssetBundle();
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(request->assetBundle()) << "ownership moved out";
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("Assets/Lua/m7.lua.bytes")->text(), "return 7");
}

TEST(AssetBundleCreateRequestTest, FailureIsDoneWithNoBundleAndOneLoggedError) {
    TempDir dir;
    std::string path = dir.Write("junk", "this is not a bundle at all").string();
    LogCapture log;
    AssetBundleCreateRequest request(path);
    request.Wait();
    // Polled again after Wait on purpose: neither this call nor the later one may log the error a
    // second time.
    EXPECT_TRUE(request.isDone());
    EXPECT_FALSE(request.assetBundle());
    EXPECT_NE(request.error().find(path), std::string::npos) << request.error();
    EXPECT_TRUE(request.isDone());
    EXPECT_EQ(log.Count(path), 1u) << "logged once, however often it is polled";
}

TEST(AssetBundleCreateRequestTest, ManyOpensInFlightAtOnce) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
        BundleWriter writer("b" + std::to_string(i));
        writer.Add("id", AssetType::Text, std::to_string(i));
        paths.push_back((dir / ("b" + std::to_string(i))).string());
        writer.Write(paths.back());
    }
    std::vector<std::unique_ptr<AssetBundleCreateRequest>> requests;
    for (const auto& path : paths) requests.push_back(AssetBundle::LoadFromFileAsync(path));
    // Collected in the order they were opened, whichever finishes first; the text i inside bundle
    // i shows that results are not mixed up.
    for (size_t i = 0; i < requests.size(); ++i) {
        PollUntilDone(*requests[i]);
        ASSERT_TRUE(requests[i]->assetBundle());
        EXPECT_EQ(requests[i]->assetBundle()->LoadAsset<TextAsset>("id")->text(), std::to_string(i));
    }
}

TEST(AssetBundleCreateRequestTest, DroppingAnUnfinishedRequestIsSafe) {
    TempDir dir;
    BundleWriter writer("x");
    writer.Add("a", AssetType::Binary, std::string(100000, 'a'));
    std::string path = (dir / "x").string();
    writer.Write(path);
    size_t liveBefore = ObjectRegistry::LiveCount();
    // Each request is destroyed at the end of its own pass, without having been polled, possibly
    // while its file is still being read.
    for (int i = 0; i < 10; ++i) auto request = AssetBundle::LoadFromFileAsync(path);
    EXPECT_EQ(ObjectRegistry::LiveCount(), liveBefore) << "a request never polled done makes no bundle object";
    auto kept = AssetBundle::LoadFromFileAsync(path);
    kept->Wait();
    EXPECT_EQ(ObjectRegistry::LiveCount(), liveBefore + 1);
}

} // namespace
