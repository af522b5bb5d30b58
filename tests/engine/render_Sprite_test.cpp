/*
 * Packs a small art bundle in memory, loads it back and checks the sprites that come out of it: a
 * sprite entry is JSON whose texture is looked up by asset path among the open bundles, and whose
 * rect, pivot, border and texture settings are then applied. The bundle returned by OpenArt must
 * stay in scope while sprites are loaded, because the lookup needs it open. Faults are read from
 * an error string when Sprite::FromJson is called directly, and from the captured log for bundle
 * loads and Sprite::Create.
 */
#include "engine/render/Sprite.h"

#include <gtest/gtest.h>

#include "AssetFiles.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/Log.h"

namespace {
using namespace engine;
using asset_files::AsString;
using asset_files::Png;

const std::string kButton = "Assets/Vaskor/Art/Image/Common/btn.png";
const std::string kIcon = "Assets/Vaskor/Art/Image/Common/icon.png";

// Neighbouring pixels differ: (0, 0) sums to 0 and is black, (1, 0) sums to 1 and is white. The
// tests here compare sizes and pointers, not these colours.
Color Checker(int x, int row) { return (x + row) % 2 ? Color::white : Color::black; }

class SpriteTest : public ::testing::Test {
protected:
    // An art bundle as the packer writes it: each image's texture and sprite share its asset path.
    std::unique_ptr<AssetBundle> OpenArt(const std::string& buttonSprite) {
        // The name given here and the one passed to LoadFromMemory below are the same,
        // "art/common".
        BundleWriter writer("art/common");
        // The texture goes in before the sprite of the same path. An untyped load of that path
        // gives the first entry, so swapping these two lines would break the test that expects a
        // texture from it.
        writer.Add(kButton, AssetType::Texture, AsString(Png(8, 6, 4, Checker)));
        writer.Add(kButton, AssetType::Sprite, buttonSprite);
        writer.Add(kIcon, AssetType::Texture, AsString(Png(4, 4, 3, Checker)));
        writer.Add(kIcon, AssetType::Sprite, std::string(R"({"texture": {"$asset": ")") + kIcon + "\"}}");
        std::string error;
        // An EXPECT is used on the result because ASSERT macros need a function that returns void.
        // A failed load therefore returns null, and callers must check the bundle before using it.
        auto bundle = AssetBundle::LoadFromMemory(writer.ToBytes(), "art/common", &error);
        EXPECT_TRUE(bundle) << error;
        return bundle;
    }

    // As a fixture member it is built before the test body runs and destroyed after it, so it
    // outlives the bundles and sprites that the body holds in locals.
    asset_files::AssetObjects mRegistered;
};

TEST_F(SpriteTest, ASpriteEntryTakesItsTextureFromTheEntryOfTheSamePath) {
    auto bundle = OpenArt(R"({"texture": {"$asset": ")" + kButton + R"("}, "rect": [1, 2, 6, 3],
        "pivot": [0.5, 0], "border": [1, 0, 2, 1], "pixelsPerUnit": 50, "filterMode": "Point",
        "wrapMode": "Clamp"})");
    ASSERT_TRUE(bundle);
    // The cast gives null both when nothing was loaded and when the asset has another type, so the
    // one check below covers both.
    auto* sprite = dynamic_cast<Sprite*>(bundle->LoadAsset(kButton, "Sprite"));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->GetName(), "btn");
    EXPECT_STREQ(sprite->TypeName(), "Sprite");
    EXPECT_EQ(sprite->rect(), (Rect{1, 2, 6, 3}));
    EXPECT_EQ(sprite->pivot(), (Vector2{0.5f, 0}));
    EXPECT_EQ(sprite->border(), (Vector4{1, 0, 2, 1}));
    EXPECT_EQ(sprite->pixelsPerUnit(), 50);
    // Size is the rect divided by pixelsPerUnit: 6 / 50 = 0.12 wide and 3 / 50 = 0.06 high.
    EXPECT_EQ(sprite->size(), (Vector2{0.12f, 0.06f}));

    auto* texture = bundle->LoadAsset<Texture2D>(kButton);
    ASSERT_TRUE(texture) << "the untyped load of the shared path is the first entry, the texture";
    // Pointers are compared, not contents: the sprite and a direct load must share one texture
    // object, or the settings checked below would sit on a different copy.
    EXPECT_EQ(sprite->texture(), texture);
    EXPECT_EQ(bundle->LoadAsset(kButton, AssetType::Texture), texture);
    EXPECT_EQ(texture->width(), 8);
    EXPECT_EQ(texture->filterMode(), FilterMode::Point) << "the sprite entry carries its texture's settings";
    EXPECT_EQ(texture->wrapMode(), TextureWrapMode::Clamp);
    EXPECT_EQ(bundle->LoadAsset(kButton, "Sprite"), sprite) << "loaded once";
}

TEST_F(SpriteTest, OnlyTheTextureIsRequired) {
    // The closing braces put filterMode and wrapMode inside the texture object here, while the
    // test above has them at the top level of the entry. Both places must work.
    auto bundle = OpenArt(R"({"texture": {"$asset": ")" + kButton + R"(", "filterMode": "Trilinear",
        "wrapMode": "Repeat"}})");
    ASSERT_TRUE(bundle);
    auto* sprite = dynamic_cast<Sprite*>(bundle->LoadAsset(kButton, AssetType::Sprite));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->rect(), (Rect{0, 0, 8, 6})) << "the whole texture";
    EXPECT_EQ(sprite->pivot(), (Vector2{0.5f, 0.5f}));
    EXPECT_EQ(sprite->border(), Vector4{});
    EXPECT_EQ(sprite->pixelsPerUnit(), 100);
    ASSERT_TRUE(sprite->texture());
    EXPECT_EQ(sprite->texture()->filterMode(), FilterMode::Trilinear) << "settings may sit beside the reference";
    EXPECT_EQ(sprite->texture()->wrapMode(), TextureWrapMode::Repeat);
}

TEST_F(SpriteTest, ATextureInAnotherOpenBundleIsFoundToo) {
    // The button's sprite entry is an empty object, which is no valid sprite, yet the bundle
    // opens: an entry's content is judged when that asset is loaded.
    auto art = OpenArt("{}");
    ASSERT_TRUE(art);
    BundleWriter writer("ui/main");
    // This bundle holds no texture at all, so the reference can be resolved only through the art
    // bundle that is still open.
    writer.Add("Assets/Vaskor/Art/Image/Main/bg.png", AssetType::Sprite,
               R"({"texture": {"$asset": ")" + kIcon + R"("}, "rect": [0, 0, 2, 2]})");
    auto ui = AssetBundle::LoadFromMemory(writer.ToBytes(), "ui/main");
    ASSERT_TRUE(ui);
    auto* sprite = ui->LoadAsset<Sprite>("Assets/Vaskor/Art/Image/Main/bg.png");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture(), art->LoadAsset(kIcon, AssetType::Texture));
}

// Every fault names what is wrong; the load gives no sprite.
TEST_F(SpriteTest, BadSpriteEntriesAreClearErrors) {
    // Keeps the 8x6 button texture reachable. Without it the rect and border cases would stop at
    // the texture lookup and never reach the check they are meant for.
    auto art = OpenArt("{}");
    ASSERT_TRUE(art);
    // A correct texture member to paste into the cases, so that the fault under test is the one
    // reported.
    const std::string ref = R"("texture": {"$asset": ")" + kButton + R"("})";
    // Some cases sit next to a limit. Rect [4, 0, 5, 2] ends at 4 + 5 = 9, past the width of 8,
    // and border [3, 0, 2, 0] needs 3 + 2 = 5 of a rect 4 wide. 1e300 still fits a double and is
    // reported as out of range, while 6E666666 exceeds a double and counts as invalid JSON.
    struct Case {
        const char* what;
        std::string json;
        const char* problem;
    } cases[] = {
        {"not JSON", "{\"texture\": ", "not valid JSON"},
        {"an array", "[1, 2]", "not a JSON object"},
        {"no texture", "{\"rect\": [0, 0, 1, 1]}", "\"texture\" is missing"},
        {"texture not a reference", "{\"texture\": \"btn.png\"}", "\"texture\" must be an asset reference"},
        {"empty asset path", "{\"texture\": {\"$asset\": \"\"}}", "non-empty asset path"},
        {"rect of three", "{" + ref + ", \"rect\": [0, 0, 1]}", "\"rect\" must be an array of 4 numbers"},
        {"rect with a string", "{" + ref + ", \"rect\": [0, 0, 1, \"2\"]}", "\"rect[3]\" must be a number"},
        {"huge number", "{" + ref + ", \"pixelsPerUnit\": 1e300}", "\"pixelsPerUnit\" is out of range"},
        {"a number no type holds", "{" + ref + ", \"pixelsPerUnit\": 6E666666}", "not valid JSON"},
        {"rect leaving the texture", "{" + ref + ", \"rect\": [4, 0, 5, 2]}", "leaves the 8x6 texture"},
        {"rect below the texture", "{" + ref + ", \"rect\": [0, -1, 2, 2]}", "leaves the 8x6 texture"},
        {"empty rect", "{" + ref + ", \"rect\": [1, 1, 0, 2]}", "is empty"},
        {"pixelsPerUnit 0", "{" + ref + ", \"pixelsPerUnit\": 0}", "pixelsPerUnit must be above 0"},
        {"border wider than the rect", "{" + ref + ", \"rect\": [0, 0, 4, 4], \"border\": [3, 0, 2, 0]}",
         "does not fit its rect"},
        {"negative border", "{" + ref + ", \"border\": [0, -1, 0, 0]}", "does not fit its rect"},
        {"unknown filter", "{" + ref + ", \"filterMode\": \"Nearest\"}", "\"filterMode\" must be"},
        {"unknown wrap", "{" + ref + ", \"wrapMode\": 3}", "\"wrapMode\" must be"},
        {"texture in no bundle", "{\"texture\": {\"$asset\": \"Assets/Vaskor/Art/none.png\"}}",
         "texture 'Assets/Vaskor/Art/none.png' is in no open bundle"},
        {"texture by file name only", "{\"texture\": {\"$asset\": \"btn.png\"}}", "'btn.png' is in no open bundle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(Sprite::FromJson(c.json, "s", &error));
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
    // Through the bundle the message also names the bundle and the entry.
    BundleWriter writer("ui/bad");
    // The empty rect is wrong too, but the missing texture is what gets reported.
    writer.Add("Assets/Vaskor/Art/Image/bad.png", AssetType::Sprite, std::string("{\"rect\": []}"));
    auto bad = AssetBundle::LoadFromMemory(writer.ToBytes(), "ui/bad");
    ASSERT_TRUE(bad);
    // The capture has to exist before the load, since LoadAsset hands back just a null pointer and
    // the reason goes to the log.
    LogCapture log;
    EXPECT_FALSE(bad->LoadAsset("Assets/Vaskor/Art/Image/bad.png", "Sprite"));
    EXPECT_TRUE(log.Contains("bundle ui/bad: asset 'Assets/Vaskor/Art/Image/bad.png' is not a valid sprite asset: "
                             "\"texture\" is missing"));
}

TEST_F(SpriteTest, CreateMakesASpriteFromCode) {
    Texture2D texture(64, 32, TextureFormat::ARGB4444);
    // A name given in code is kept whole, extension included, unlike the "btn" that a bundle entry
    // gets from its path.
    auto sprite = Sprite::Create(&texture, {0, 0, 64, 32}, {0.5f, 0.5f}, 100, {}, "wtexlogo.png");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture(), &texture);
    EXPECT_EQ(sprite->GetName(), "wtexlogo.png");
    EXPECT_EQ(sprite->rect(), (Rect{0, 0, 64, 32}));
    EXPECT_EQ(sprite->pivot(), (Vector2{0.5f, 0.5f}));

    LogCapture log;
    EXPECT_FALSE(Sprite::Create(nullptr, {0, 0, 1, 1}, {}));
    EXPECT_TRUE(log.Contains("it has no texture"));
    // One pixel wider than the 64 pixel texture, the smallest overrun there is.
    EXPECT_FALSE(Sprite::Create(&texture, {0, 0, 65, 32}, {}, 100, {}, "wide"));
    EXPECT_TRUE(log.Contains("cannot create sprite 'wide': its rect"));
}

// The sprite reports its texture as in use, and reads null once the texture is gone.
TEST_F(SpriteTest, ASpriteRefersToItsTextureWeakly) {
    auto texture = std::make_unique<Texture2D>(4, 4);
    auto sprite = Sprite::Create(texture.get(), {0, 0, 4, 4}, {});
    ASSERT_TRUE(sprite);
    std::vector<const Object*> seen;
    // The visitor is called with the texture alone; the sprite does not report itself.
    sprite->VisitAssetReferences([&](const Object* o) { seen.push_back(o); });
    EXPECT_EQ(seen, std::vector<const Object*>{texture.get()});
    // Destroys the texture while the sprite lives on, so a plain stored pointer would now dangle.
    texture.reset();
    EXPECT_EQ(sprite->texture(), nullptr);
    // Without this the pointer from the first visit would remain and the final emptiness check
    // would fail.
    seen.clear();
    sprite->VisitAssetReferences([&](const Object* o) { seen.push_back(o); });
    EXPECT_TRUE(seen.empty());
}

} // namespace
