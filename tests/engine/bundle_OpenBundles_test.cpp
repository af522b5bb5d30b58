// The bundles open now, the resolver that finds asset paths among them, and unloading every asset that
// nothing uses.
#include <gtest/gtest.h>

#include <algorithm>

#include "AssetFiles.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleCreateRequest.h"
#include "engine/bundle/AssetBundleRequest.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/AssetLinks.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "support/TempDir.h"

namespace {
using namespace engine;
using asset_files::AsString;
using asset_files::Png;

const std::string kBtn = "Assets/Vaskor/Art/Image/btn.png";
const std::string kBg = "Assets/Vaskor/Art/Image/bg.png";
const std::string kNoise = "Assets/Vaskor/Art/Shader/noise.png";
const std::string kFog = "Assets/Vaskor/Art/Shader/Fog.mat";
const std::string kText = "Assets/Vaskor/Art/Demo/table.json";

// Puts the path into the JSON as it is, so it must hold no quote or backslash. For "a.png" the
// result is {"texture": {"$asset": "a.png"}}.
std::string SpriteOf(const std::string& path) { return R"({"texture": {"$asset": ")" + path + "\"}}"; }

std::string Image() {
    return AsString(Png(2, 2, 4, [](int, int) { return Color::red; }));
}

// The label names the bundle in log messages, as in "bundle anim: ..." further down. The caller
// owns the result, and destroying it also takes the bundle off the list of open ones.
std::unique_ptr<AssetBundle> Open(BundleWriter& writer, const std::string& label) {
    std::string error;
    auto bundle = AssetBundle::LoadFromMemory(writer.ToBytes(), label, &error);
    EXPECT_TRUE(bundle) << error;
    return bundle;
}

// What a test holds as in use, as a component's asset field or a held request would.
class Roots {
public:
    // The callback keeps a pointer to this object, so a Roots must stay at one address while it is
    // registered. tHeld is declared before mToken and is thus already built when the source is
    // added.
    Roots()
        : mToken(AddAssetRootSource([this](const AssetVisitor& visit) {
              // A reference whose object is gone gives null and is passed over, so the visitor
              // gets just objects that exist.
              for (const auto& held : tHeld)
                  if (Object* o = held.Get()) visit(o);
          })) {}
    // Without this the engine would go on calling a callback whose object is destroyed.
    ~Roots() { RemoveAssetRootSource(mToken); }
    void Hold(const Object* asset) { tHeld.emplace_back(asset); }
    // The source stays registered but has nothing to report, so the next pass may free what was
    // held.
    void Clear() { tHeld.clear(); }

private:
    std::vector<ObjectRef> tHeld;
    uint64_t mToken;
};

// The member lives from before the test body until after it. Bundles that are locals of a test, or
// members of a derived fixture, are destroyed before it.
class OpenBundlesTest : public ::testing::Test {
protected:
    asset_files::AssetObjects mRegistered;
};

// The bundles this test opened, in the registry's order (another test's bundles, if any, stay out).
std::vector<AssetBundle*> Listed(const std::vector<AssetBundle*>& before) {
    std::vector<AssetBundle*> now = AssetBundle::GetAllLoadedAssetBundles();
    // Bundles are told apart by address, and erase_if keeps the order of those that remain, which
    // the tests compare.
    std::erase_if(now, [&](AssetBundle* b) { return std::find(before.begin(), before.end(), b) != before.end(); });
    return now;
}

TEST_F(OpenBundlesTest, OpenBundlesAreListedInOpenOrderUntilUnloaded) {
    const std::vector<AssetBundle*> before = AssetBundle::GetAllLoadedAssetBundles();
    BundleWriter a("a"), b("b"), c("c");
    auto first = Open(a, "a");
    auto second = Open(b, "b");
    EXPECT_EQ(Listed(before), (std::vector<AssetBundle*>{first.get(), second.get()}));
    // Unloading is enough to leave the list, although the AssetBundle object itself still exists
    // and is owned by first.
    first->Unload(true);
    EXPECT_EQ(Listed(before), std::vector<AssetBundle*>{second.get()});
    {
        // The block ends the life of the third bundle with no call to Unload, so its destructor
        // alone has to take it off the list.
        auto third = Open(c, "c");
        EXPECT_EQ(Listed(before), (std::vector<AssetBundle*>{second.get(), third.get()}));
    }
    EXPECT_EQ(Listed(before), std::vector<AssetBundle*>{second.get()}) << "destroyed";

    // An asynchronous open joins when its bundle is made.
    testing_support::TempDir dir;
    BundleWriter d("d");
    d.Write((dir / "d").string());
    AssetBundleCreateRequest request((dir / "d").string());
    request.Wait();
    ASSERT_TRUE(request.assetBundle());
    // The bundle opened through the request comes last, after the one that stayed open. The
    // request is still alive here and the pointer is read from it.
    EXPECT_EQ(Listed(before), (std::vector<AssetBundle*>{second.get(), request.assetBundle()}));
}

TEST_F(OpenBundlesTest, TheResolverLoadsTheEntryOfThePathAndTypeFromTheFirstBundleThatHasIt) {
    BundleWriter a("art/a");
    a.Add(kBtn, AssetType::Texture, Image());
    a.Add(kBtn, AssetType::Sprite, SpriteOf(kBtn));
    a.Add(kText, AssetType::Text, std::string("{}"));
    BundleWriter b("art/b");
    b.Add(kBg, AssetType::Texture, Image());
    b.Add(kBtn, AssetType::Texture, Image()); // a second copy: the earlier bundle answers
    auto first = Open(a, "art/a");
    auto second = Open(b, "art/b");

    Object* texture = ResolveAsset(kBtn, "Texture2D");
    ASSERT_TRUE(texture);
    // The same pointer comes back from the bundle itself, so the resolver loads through the bundle
    // and makes no second object.
    EXPECT_EQ(texture, first->LoadAsset(kBtn, AssetType::Texture));
    // The second bundle has this path too, but its copy was not even loaded.
    EXPECT_FALSE(second->IsAssetLoaded(kBtn));
    auto* sprite = dynamic_cast<Sprite*>(ResolveAsset(kBtn, "Sprite"));
    ASSERT_TRUE(sprite);
    // The sprite's JSON names its texture by path, and that reference leads to the object loaded
    // above.
    EXPECT_EQ(sprite->texture(), texture);
    EXPECT_EQ(ResolveAsset(kBtn), texture) << "untyped: the first entry of the path";
    // A base type name matches as well: "Object" fits both entries of the path and gets the first,
    // and "Texture" accepts the Texture2D.
    EXPECT_EQ(ResolveAsset(kBtn, "Object"), texture);
    EXPECT_EQ(ResolveAsset(kBtn, "Texture"), texture);
    EXPECT_EQ(ResolveAsset(kBg, "Texture2D"), second->LoadAsset(kBg));
    EXPECT_TRUE(dynamic_cast<TextAsset*>(ResolveAsset(kText, "TextAsset")));

    // The path exists, but with a texture and a sprite entry alone. An unfitting type gives null
    // and does not fall back to another entry.
    EXPECT_EQ(ResolveAsset(kBtn, "Material"), nullptr);
    EXPECT_EQ(ResolveAsset(kBtn, "NoSuchType"), nullptr);
    EXPECT_EQ(ResolveAsset("btn.png", "Texture2D"), nullptr) << "asset paths are full paths";
    EXPECT_EQ(ResolveAsset("Assets/Vaskor/Art/Image/none.png"), nullptr);

    // With the first bundle gone, the copy in the second one, passed over until now, has to answer
    // for the path.
    first->Unload(true);
    Object* copy = ResolveAsset(kBtn, "Texture2D");
    EXPECT_EQ(copy, second->LoadAsset(kBtn)) << "an unloaded bundle is no longer asked";
}

// An image's two entries share its path: each way of loading picks by the type it asks for.
TEST_F(OpenBundlesTest, LoadsOfASharedNamePickTheEntryOfTheirType) {
    BundleWriter writer("art/a");
    writer.Add(kBtn, AssetType::Texture, Image());
    writer.Add(kBtn, AssetType::Sprite, SpriteOf(kBtn));
    auto bundle = Open(writer, "art/a");
    // The list has one name per entry, so a shared path appears twice.
    EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{kBtn, kBtn}));
    EXPECT_TRUE(bundle->Contains(kBtn, AssetType::Sprite));
    EXPECT_FALSE(bundle->Contains(kBtn, AssetType::Material));
    // Without a type the first entry added decides, here the texture.
    EXPECT_EQ(bundle->GetAssetType(kBtn), AssetType::Texture);

    AssetBundleRequest request(*bundle, "btn.png", AssetType::Sprite);
    request.Wait();
    auto* sprite = dynamic_cast<Sprite*>(request.asset());
    ASSERT_TRUE(sprite) << "the asynchronous load, by file name and type";
    EXPECT_TRUE(bundle->IsAssetLoaded(kBtn, AssetType::Sprite));
    EXPECT_TRUE(bundle->IsAssetLoaded(kBtn, AssetType::Texture)) << "the sprite's texture came with it";
    // The enum, the type name and the untyped form all lead to the objects the request has already
    // made, so none of these calls loads a second copy.
    EXPECT_EQ(bundle->LoadAsset(kBtn, AssetType::Sprite), sprite);
    EXPECT_EQ(bundle->LoadAsset(kBtn, "Sprite"), sprite);
    EXPECT_EQ(bundle->LoadAsset(kBtn, "Texture2D"), sprite->texture());
    EXPECT_EQ(bundle->LoadAsset(kBtn), sprite->texture());
    EXPECT_EQ(bundle->LoadAsset(kBtn, "Material"), nullptr);
    EXPECT_EQ(bundle->LoadAsset(kBtn, "GameObject"), nullptr) << "a type name no entry type answers to";
    // The template argument does not choose the entry. The first entry is loaded and then checked
    // against Sprite, so the result is null although the bundle has a sprite of this name.
    EXPECT_EQ(bundle->LoadAsset<Sprite>(kBtn), nullptr) << "the untyped load is the texture";
}

// An entry whose maker resolves the entry itself gets a clear error, not an endless recursion.
TEST_F(OpenBundlesTest, AnAssetThatResolvesItselfIsRefused) {
    // The factory table outlives the test, so the factory must go even if the test ends early.
    // Being declared before the bundle, the guard runs after the bundle is destroyed.
    struct Guard {
        ~Guard() { AssetBundle::RegisterAssetFactory(AssetType::AnimationClip, nullptr); }
    } guard;
    AssetBundle::RegisterAssetFactory(AssetType::AnimationClip,
                                      [](const std::string& name, std::string&& bytes, std::string* error) {
                                          // The entry's bytes are taken as the path to resolve.
                                          // Below, the entry holds its own path, so this call
                                          // comes back to the load that is still running.
                                          if (!ResolveAsset(bytes, "AnimationClip")) {
                                              *error = "its reference " + bytes + " did not load";
                                              // The failure is a null pointer of the same type as
                                              // the success below, since a lambda without a
                                              // declared return type needs one type for all its
                                              // returns.
                                              return std::unique_ptr<Object>();
                                          }
                                          return std::make_unique<Object>(name);
                                      });
    BundleWriter writer("anim");
    // Name and content are equal, which closes the circle: LoadAsset calls the factory, the
    // factory resolves the same path, and that inner load is refused with null.
    writer.Add("Assets/a.anim", AssetType::AnimationClip, std::string("Assets/a.anim"));
    auto bundle = Open(writer, "anim");
    // Made before the load so that it sees both messages: the refusal of the inner load, then the
    // factory's error as reported by the outer one.
    LogCapture log;
    EXPECT_EQ(bundle->LoadAsset("Assets/a.anim"), nullptr);
    EXPECT_TRUE(log.Contains("bundle anim: asset 'Assets/a.anim' refers back to itself"));
    EXPECT_TRUE(log.Contains("is not a valid animation-clip asset: its reference Assets/a.anim did not load"));
}

class UnloadUnusedTest : public OpenBundlesTest {
protected:
    // Opens one bundle with six entries and loads them all. There are two chains, sprite to button
    // texture and material to noise texture, while the background and the text stand alone. The
    // counts in the tests follow from this.
    void SetUp() override {
        AssetBundle::UnloadLooseAssets(); // counts below are of this test's assets
        BundleWriter writer("art/main");
        writer.Add(kBtn, AssetType::Texture, Image());
        writer.Add(kBtn, AssetType::Sprite, SpriteOf(kBtn));
        writer.Add(kBg, AssetType::Texture, Image());
        writer.Add(kNoise, AssetType::Texture, Image());
        // The material names the noise texture by path. This link is what keeps the texture loaded
        // as long as the material is in use.
        writer.Add(kFog, AssetType::Material,
                   R"({"shader": "Fog", "properties": {"_MainTex": {"$asset": ")" + kNoise + R"("}}})");
        writer.Add(kText, AssetType::Text, std::string("[1, 2]"));
        mBundle = Open(writer, "art/main");
        ASSERT_TRUE(mBundle);
        mSprite = mBundle->LoadAsset(kBtn, AssetType::Sprite);
        mButton = mBundle->LoadAsset(kBtn, AssetType::Texture);
        mBg = mBundle->LoadAsset(kBg);
        mFog = mBundle->LoadAsset(kFog);
        mNoise = mBundle->LoadAsset(kNoise);
        mText = mBundle->LoadAsset(kText);
        ASSERT_TRUE(mSprite && mButton && mBg && mFog && mNoise && mText);
        // Six loads give six objects: the textures already brought in by the sprite and the
        // material are not made twice.
        ASSERT_EQ(mBundle->LoadedAssetCount(), 6u);
    }

    std::unique_ptr<AssetBundle> mBundle;
    // These handles do not keep an asset in use. They turn false once the object is destroyed,
    // which is how the tests see what was freed.
    Handle<Object> mSprite, mButton, mBg, mFog, mNoise, mText;
};

TEST_F(UnloadUnusedTest, WhatARootHoldsStaysWithWhatItRefersTo) {
    Roots roots;
    roots.Hold(mSprite.Get()); // keeps the button's texture through the sprite
    roots.Hold(mFog.Get());    // keeps the noise texture through the material
    // Two held assets and the two textures they refer to stay, so 6 - 4 = 2 are freed.
    EXPECT_EQ(AssetBundle::UnloadUnusedAssets(), 2u);
    EXPECT_TRUE(mSprite && mButton && mFog && mNoise);
    EXPECT_FALSE(mBg) << "nothing refers to it";
    EXPECT_FALSE(mText);
    EXPECT_FALSE(mBundle->IsAssetLoaded(kBg));
    EXPECT_TRUE(mBundle->IsAssetLoaded(kBtn, AssetType::Sprite));
    EXPECT_EQ(mBundle->LoadedAssetCount(), 4u);
    EXPECT_EQ(AssetBundle::UnloadUnusedAssets(), 0u) << "nothing more to free";

    // A later load makes the asset again.
    EXPECT_TRUE(mBundle->LoadAsset(kBg));
    roots.Clear();
    // The four assets kept so far and the background just loaded again make five.
    EXPECT_EQ(AssetBundle::UnloadUnusedAssets(), 5u);
    EXPECT_EQ(mBundle->LoadedAssetCount(), 0u);
    // mBg is not asked again: it belongs to the first background object, which was found gone
    // above.
    EXPECT_FALSE(mSprite || mButton || mFog || mNoise);
}

TEST_F(UnloadUnusedTest, HoldingOnlyATextureKeepsItButNotTheSpriteOverIt) {
    Roots roots;
    roots.Hold(mButton.Get());
    // One of six is held. The noise texture goes as well, because the material that refers to it
    // is not held either.
    EXPECT_EQ(AssetBundle::UnloadUnusedAssets(), 5u);
    EXPECT_TRUE(mButton);
    EXPECT_FALSE(mSprite) << "references run from the sprite to the texture, not back";
}

TEST_F(UnloadUnusedTest, LooseAssetsAreFreedUnlessInUse) {
    Roots roots;
    roots.Hold(mSprite.Get());
    mBundle->Unload(false); // its loaded objects live on as loose assets
    // All six objects have left the bundle and are now counted as loose.
    ASSERT_EQ(AssetBundle::LooseAssetCount(), 6u);
    // The sprite is held and its texture is reached through it, so four of the six go. References
    // count the same for loose assets as for those of an open bundle.
    EXPECT_EQ(AssetBundle::UnloadUnusedAssets(), 4u);
    EXPECT_EQ(AssetBundle::LooseAssetCount(), 2u);
    EXPECT_TRUE(mSprite && mButton);
    ASSERT_TRUE(mSprite);
    // The sprite still points to the very texture it had before its bundle was unloaded.
    EXPECT_EQ(dynamic_cast<Sprite*>(mSprite.Get())->texture(), mButton.Get());
    roots.Clear();
    EXPECT_EQ(AssetBundle::UnloadUnusedAssets(), 2u);
    EXPECT_EQ(AssetBundle::LooseAssetCount(), 0u);
}

// A frame task waits for the asynchronous form, which does its work on the next frame.
TEST_F(UnloadUnusedTest, TheAsynchronousFormIsDoneTheNextFrame) {
    EngineScope scope;
    auto op = AssetBundle::UnloadUnusedAssetsAsync();
    EXPECT_FALSE(op->isDone());
    EXPECT_TRUE(mBg) << "nothing is freed before the frame";
    // The start values cannot be taken for a result: had the task not run on, the frame would stay
    // -1 and the count 0.
    struct Seen {
        int frame = -1;
        size_t count = 0;
    } seen;
    // The lambda captures nothing and takes what it needs as parameters. A coroutine keeps copies
    // of its parameters, but captures would stay in the lambda object. The task also shares
    // ownership of the operation while it waits.
    auto wait = [](std::shared_ptr<AssetBundle::UnloadUnusedOperation> op, Seen* seen) -> Task {
        co_await WaitFor(op);
        seen->frame = Time::frameCount();
        seen->count = op->count();
    };
    StartTask(nullptr, wait(op, &seen));
    // A single step has to be enough, both to finish the operation and to resume the task that
    // waits for it.
    Loop::Step(0.02f);
    EXPECT_TRUE(op->isDone());
    // No root is registered in this test, so all six assets are freed.
    EXPECT_EQ(op->count(), 6u);
    EXPECT_FALSE(mBg);
    EXPECT_EQ(seen.count, 6u) << "the waiting task saw the finished operation";
    // The task went on in the same frame in which the operation finished, not one later.
    EXPECT_EQ(seen.frame, Time::frameCount());
}

} // namespace
