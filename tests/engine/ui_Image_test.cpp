/*
 * Checks an image's mesh, texture coordinates, preferred size and alpha hit test against numbers
 * worked out by hand. The fixture builds one image on an overlay canvas; a test then changes the
 * image's fields or its rect and looks at the result. Mesh tests go through Positions, or call
 * Rebuild themselves, so that the mesh takes in the changed fields, and read texture coordinates
 * from that same mesh afterwards. Quads list their corners bottom-left, top-left, top-right,
 * bottom-right, and the vertex indices picked out in the tests rely on that order.
 */
#include "engine/ui/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Screen.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"

namespace {
using namespace engine;

// An overlay canvas on a 200 x 100 screen with one 100 x 100 image in its middle (local rect
// -50..50 on both axes, pixels 50..150 x 0..100), showing a 40 x 40 sprite with 10-pixel borders.
class ImageTest : public ::testing::Test {
protected:
    // The screen size is set before the canvas exists, and UpdateCanvases runs last, once the
    // image hangs under it. The hit tests depend on the resulting pixel placement.
    void SetUp() override {
        Screen::SetResolution(200, 100);
        mTexture = std::make_unique<Texture2D>(40, 40);
        mTexture->SetFilterMode(FilterMode::Point);
        // Left half clear, right half opaque: for the alpha hit test.
        std::vector<Color> pixels(40 * 40);
        // Alpha depends on x alone, so the tests give the same answer whichever end of the texture
        // row 0 is.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) pixels[size_t(y * 40 + x)] = {1, 1, 1, x < 20 ? 0.0f : 1.0f};
        mTexture->SetPixels(pixels);
        // At 100 pixels per unit one sprite pixel comes out as one canvas unit, which is why the
        // 10-pixel borders show up as 10 units in the sliced tests. All four borders are equal.
        mSprite = Sprite::Create(mTexture.get(), {0, 0, 40, 40}, {0.5f, 0.5f}, 100, {10, 10, 10, 10});
        // The same cut without borders, so that the tiled tests repeat the whole 40 x 40 picture.
        mPlain = Sprite::Create(mTexture.get(), {0, 0, 40, 40}, {0.5f, 0.5f}, 100);

        GameObject* root = GameObject::Create("Canvas", true);
        mCanvas = root->AddComponent<Canvas>();
        GameObject* go = GameObject::Create("Image", true);
        go->transform()->SetParent(root->transform(), false);
        mImage = go->AddComponent<Image>();
        mImage->sprite = mSprite.get();
        Canvas::UpdateCanvases();
    }

    // Positions (x, y) of the last mesh built.
    std::vector<Vector2> Positions() {
        // Rebuilding here lets a test set fields and read the outcome at once, without stepping a
        // frame.
        mImage->Rebuild();
        std::vector<Vector2> out;
        for (const UIVertex& v : mImage->mesh().vertices()) out.push_back({v.position.x, v.position.y});
        return out;
    }

    // Compares in order, so a mesh with the right points in another sequence fails too. The size
    // check comes first because the loop indexes both lists; when it fails it leaves this helper
    // only, not the calling test.
    static void ExpectPoints(const std::vector<Vector2>& actual, const std::vector<Vector2>& expected,
                             const std::string& what) {
        ASSERT_EQ(actual.size(), expected.size()) << what;
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3f) << what << " vertex " << i;
            EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3f) << what << " vertex " << i;
        }
    }

    // Declared first, so it is constructed before the texture and sprites and destroyed after
    // them.
    EngineScope mScope;
    std::unique_ptr<Texture2D> mTexture;
    // Declared after the texture they are cut from, so they are destroyed before it. The image is
    // handed raw pointers, and ownership stays here.
    std::unique_ptr<Sprite> mSprite, mPlain;
    Canvas* mCanvas = nullptr;
    Image* mImage = nullptr;
};

// One quad of two triangles that share the diagonal from vertex 0 to vertex 2. Those two are
// opposite corners, so their coordinates (0, 0) and (1, 1) show that the whole sprite is used.
TEST_F(ImageTest, SimpleCoversTheRectWithTheWholeSprite) {
    ExpectPoints(Positions(), {{-50, -50}, {-50, 50}, {50, 50}, {50, -50}}, "simple");
    const auto& v = mImage->mesh().vertices();
    EXPECT_EQ(v[0].uv0, (Vector2{0, 0}));
    EXPECT_EQ(v[2].uv0, (Vector2{1, 1}));
    EXPECT_EQ(mImage->mesh().indices(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
}

// The rect is twice as wide as it is high and the sprite is square, so the height of 50 sets the
// size. The spare 50 units of width are shared out by the pivot: at 0.5, 25 go to each side.
TEST_F(ImageTest, PreserveAspectFitsTheSpriteInsideAroundThePivot) {
    mImage->rectTransform()->SetSizeDelta({100, 50});
    mImage->preserveAspect = true;
    // A square sprite in a 100 x 50 rect: 50 wide, centred.
    ExpectPoints(Positions(), {{-25, -25}, {-25, 25}, {25, 25}, {25, -25}}, "centred");
    // Moving the pivot moves the local origin as well: the rect now runs from x 0 to 100, and all
    // the spare width falls on the right, leaving the picture at 0..50.
    mImage->rectTransform()->SetPivot({0, 0.5f});
    // The pivot at the left edge keeps the picture there.
    ExpectPoints(Positions(), {{0, -25}, {0, 25}, {50, 25}, {50, -25}}, "left pivot");
}

// Quad number is column * 3 + row, so the centre is 1 * 3 + 1 = 4 and its vertices start at 16.
// Nine quads of two triangles give 54 indices.
TEST_F(ImageTest, SlicedKeepsBordersAndStretchesTheMiddle) {
    mImage->type = Image::Type::Sliced;
    const std::vector<Vector2> p = Positions();
    ASSERT_EQ(p.size(), 36u); // nine quads
    EXPECT_EQ(mImage->mesh().currentIndexCount(), 54);
    // Columns first, each bottom to top: the first quad is the bottom-left corner.
    ExpectPoints({p.begin(), p.begin() + 4}, {{-50, -50}, {-50, -40}, {-40, -40}, {-40, -50}}, "corner");
    // The fifth quad is the centre: between the borders.
    ExpectPoints({p.begin() + 16, p.begin() + 20}, {{-40, -40}, {-40, 40}, {40, 40}, {40, -40}}, "centre");
    // The inner edges of the texture lie at the borders: 10 / 40 = 0.25 and 30 / 40 = 0.75.
    const auto& v = mImage->mesh().vertices();
    EXPECT_NEAR(v[16].uv0.x, 0.25f, 1e-5f);
    EXPECT_NEAR(v[18].uv0.y, 0.75f, 1e-5f);

    mImage->fillCenter = false;
    EXPECT_EQ(Positions().size(), 32u) << "the centre is left out";
}

// A border's size is its pixels divided by the multiplier; if two facing borders exceed the rect,
// both are scaled by the same factor. For 16 wide at multiplier 0.5, the borders are 20 each, 40
// together, scaled by 16 / 40 to 8, so both inner edges meet at -8 + 8 = 0.
TEST_F(ImageTest, SlicedBordersShrinkTogetherInASmallRectAndFollowTheMultiplier) {
    struct Case {
        Vector2 size;
        float multiplier;
        float left, right; // x of the inner edges
        const char* what;
    };
    const Case cases[] = {
        {{10, 100}, 1, 0, 0, "10 wide: the two 10-unit borders share it"},
        {{30, 100}, 1, -5, 5, "30 wide: 10 left, 10 wide centre"},
        {{100, 100}, 2, -45, 45, "multiplier 2: borders of 5"},
        {{16, 100}, 0.5f, 0, 0, "multiplier 0.5: 20-unit borders shrunk to 8"},
    };
    mImage->type = Image::Type::Sliced;
    for (const Case& c : cases) {
        mImage->rectTransform()->SetSizeDelta(c.size);
        mImage->pixelsPerUnitMultiplier = c.multiplier;
        const std::vector<Vector2> p = Positions();
        // Nine quads are expected even where the centre column has no width, which keeps indices 2
        // and 32 valid for every case.
        ASSERT_EQ(p.size(), 36u) << c.what;
        EXPECT_NEAR(p[2].x, c.left, 1e-3f) << c.what;   // top-right of the left column's first quad
        EXPECT_NEAR(p[32].x, c.right, 1e-3f) << c.what; // bottom-left of the right column's last quad
    }
}

// The cut takes the same share of the texture as of the rect, so the picture is not squeezed. From
// the right, 0.3 of 100 units leaves x 20..50 and u 0.7..1.
TEST_F(ImageTest, FilledHorizontalAndVerticalCutFromTheirOrigin) {
    struct Case {
        Image::FillMethod method;
        int origin;
        float amount;
        std::vector<Vector2> points;
        float u0, u1, v0, v1;
    };
    // Amounts outside 0..1 act like the nearest end: 2.0 gives the full rect and -1.0 gives no
    // vertices.
    const Case cases[] = {
        {Image::FillMethod::Horizontal, 0, 0.3f, {{-50, -50}, {-50, 50}, {-20, 50}, {-20, -50}}, 0, 0.3f, 0, 1},
        {Image::FillMethod::Horizontal, 1, 0.3f, {{20, -50}, {20, 50}, {50, 50}, {50, -50}}, 0.7f, 1, 0, 1},
        {Image::FillMethod::Vertical, 0, 0.25f, {{-50, -50}, {-50, -25}, {50, -25}, {50, -50}}, 0, 1, 0, 0.25f},
        {Image::FillMethod::Vertical, 1, 2.0f, {{-50, -50}, {-50, 50}, {50, 50}, {50, -50}}, 0, 1, 0, 1},
        {Image::FillMethod::Horizontal, 0, -1.0f, {}, 0, 0, 0, 0},
    };
    mImage->type = Image::Type::Filled;
    for (const Case& c : cases) {
        mImage->fillMethod = c.method;
        mImage->fillOrigin = c.origin;
        mImage->fillAmount = c.amount;
        const std::string what = "method " + std::to_string(int(c.method)) + " origin " + std::to_string(c.origin) +
                                 " amount " + std::to_string(c.amount);
        ExpectPoints(Positions(), c.points, what);
        // An empty mesh has no vertex 0 or 2 to look at.
        if (c.points.empty()) continue;
        const auto& v = mImage->mesh().vertices();
        EXPECT_NEAR(v[0].uv0.x, c.u0, 1e-5f) << what;
        EXPECT_NEAR(v[2].uv0.x, c.u1, 1e-5f) << what;
        EXPECT_NEAR(v[0].uv0.y, c.v0, 1e-5f) << what;
        EXPECT_NEAR(v[2].uv0.y, c.v1, 1e-5f) << what;
    }
}

// Worked by hand: a 100 x 100 rect centred on 0. Radial 360 from the bottom: a quarter clockwise
// is the bottom-left quadrant, counter-clockwise the bottom-right; an eighth reaches the corner; 0.1
// of a turn clockwise (36 degrees) meets the bottom edge 50 * tan 36 = 36.33 left of the middle.
TEST_F(ImageTest, RadialFillsCutFromTheirOriginInEitherDirection) {
    // The first point is the centre of the turn and the others follow the outline in the direction
    // of the sweep. Radial 360 turns about the middle of the rect, 180 about the middle of an edge
    // and 90 about a corner.
    struct Case {
        Image::FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        std::vector<Vector2> points;
    };
    const float t36 = 50 * std::tan(36 * Mathf::Deg2Rad);
    // A sweep that ends exactly on a corner adds that corner once, hence three points at 0.125.
    // Radial 180 works on two halves of 50 x 100, each taking half the amount range, with the
    // angle stretched to the half's shape: 0.25 is midway through the first half and ends at its
    // far corner (50, 50), where a true 45 degrees from (0, -50) would meet the side at (50, 0).
    const Case cases[] = {
        {Image::FillMethod::Radial360, 0, true, 0.25f, {{0, 0}, {0, -50}, {-50, -50}, {-50, 0}}},
        {Image::FillMethod::Radial360, 0, false, 0.25f, {{0, 0}, {0, -50}, {50, -50}, {50, 0}}},
        {Image::FillMethod::Radial360, 0, true, 0.125f, {{0, 0}, {0, -50}, {-50, -50}}},
        {Image::FillMethod::Radial360, 0, true, 0.1f, {{0, 0}, {0, -50}, {-t36, -50}}},
        {Image::FillMethod::Radial360, 2, true, 0.25f, {{0, 0}, {0, 50}, {50, 50}, {50, 0}}},
        {Image::FillMethod::Radial360, 1, false, 0.25f, {{0, 0}, {50, 0}, {50, 50}, {0, 50}}},
        {Image::FillMethod::Radial90, 0, true, 0.5f, {{-50, -50}, {-50, 50}, {50, 50}}},
        {Image::FillMethod::Radial90, 0, false, 0.5f, {{-50, -50}, {50, -50}, {50, 50}}},
        {Image::FillMethod::Radial90, 2, true, 0.5f, {{50, 50}, {50, -50}, {-50, -50}}},
        {Image::FillMethod::Radial180, 0, false, 0.25f, {{0, -50}, {50, -50}, {50, 50}}},
        {Image::FillMethod::Radial180, 0, true, 0.25f, {{0, -50}, {-50, -50}, {-50, 50}}},
        {Image::FillMethod::Radial360, 0, true, 0.0f, {}},
    };
    mImage->type = Image::Type::Filled;
    for (const Case& c : cases) {
        mImage->fillMethod = c.method;
        mImage->fillOrigin = c.origin;
        mImage->fillClockwise = c.clockwise;
        mImage->fillAmount = c.amount;
        ExpectPoints(Positions(), c.points,
                     "method " + std::to_string(int(c.method)) + " origin " + std::to_string(c.origin) +
                         (c.clockwise ? " clockwise " : " counter-clockwise ") + std::to_string(c.amount));
    }
}

// The total area is compared instead of the vertices, so the test does not depend on how a full
// fill is split up. A gap alone would make the sum too small and an overlap alone too large.
TEST_F(ImageTest, FullRadialFillCoversTheRectOnce) {
    mImage->type = Image::Type::Filled;
    mImage->fillAmount = 1;
    for (const auto method :
         {Image::FillMethod::Radial90, Image::FillMethod::Radial180, Image::FillMethod::Radial360}) {
        mImage->fillMethod = method;
        mImage->Rebuild();
        // The triangles' areas add up to the rect's.
        const auto& v = mImage->mesh().vertices();
        const auto& idx = mImage->mesh().indices();
        float area = 0;
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            const Vector3 a = v[size_t(idx[i])].position, b = v[size_t(idx[i + 1])].position,
                          c = v[size_t(idx[i + 2])].position;
            // Half the cross product of two edges is the triangle's area; the absolute value makes
            // the winding irrelevant.
            area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
        }
        EXPECT_NEAR(area, 100 * 100, 1e-1f) << "method " << int(method);
    }
}

// Tiles are laid out row by row, unlike the columns of the sliced mesh, so the third quad, from
// vertex 8, is the last tile of the bottom row. Its 20 units show 20 / 40 of the sprite, hence u
// ends at 0.5.
TEST_F(ImageTest, TiledRepeatsTheSpriteAndCutsTheLastTile) {
    mImage->type = Image::Type::Tiled;
    mImage->sprite = mPlain.get();
    // 100 units of 40-unit tiles: 40, 40, 20 on each axis.
    const std::vector<Vector2> p = Positions();
    ASSERT_EQ(p.size(), 36u);
    const auto& v = mImage->mesh().vertices();
    EXPECT_NEAR(p[8].x, 30, 1e-3f);  // third tile of the first row starts at -50 + 80
    EXPECT_NEAR(p[10].x, 50, 1e-3f); // and ends at the rect's edge
    EXPECT_NEAR(v[10].uv0.x, 0.5f, 1e-5f) << "half the sprite shows in it";
}

// At 0.04 units a tile, the rect would need 2500 tiles on each axis. The mesh must stay within
// 16000 quads of four vertices but above 10000, so tiles grow no more than roughly needed.
TEST_F(ImageTest, TinyTilesAreEnlargedRatherThanCountedInMillions) {
    mImage->type = Image::Type::Tiled;
    mImage->sprite = mPlain.get();
    mImage->pixelsPerUnitMultiplier = 1000; // 40-pixel tiles of 0.04 units: 6 million of them
    mImage->Rebuild();
    const auto& v = mImage->mesh().vertices();
    EXPECT_LE(v.size(), 4u * 16000u);
    EXPECT_GT(v.size(), 4u * 10000u);
    float area = 0;
    // Vertices i and i + 2 are opposite corners of a tile, so their differences give its width and
    // height.
    for (size_t i = 0; i + 3 < v.size(); i += 4)
        area += (v[i + 2].position.x - v[i].position.x) * (v[i + 2].position.y - v[i].position.y);
    EXPECT_NEAR(area, 100 * 100, 1) << "still covering the rect";
}

// A null sprite is a valid state: the rect is still drawn, without a texture, and the preferred
// width is 0 rather than the rect's 100.
TEST_F(ImageTest, NoSpriteDrawsAPlainRectAndHasNoPreferredSize) {
    mImage->sprite = nullptr;
    ExpectPoints(Positions(), {{-50, -50}, {-50, 50}, {50, 50}, {50, -50}}, "plain rect");
    EXPECT_EQ(mImage->preferredWidth(), 0);
    EXPECT_EQ(mImage->mainTexture(), nullptr);
}

// Preferred size is pixels * canvas reference / sprite pixels per unit: 40 * 100 / 200 = 20, and
// 40 * 100 / 50 = 80. The sprite is 40 x 20, so the height is half of that.
TEST_F(ImageTest, PreferredSizeIsTheSpriteInCanvasUnits) {
    struct Case {
        float spritePixelsPerUnit, canvasReference;
        float expected;
    };
    const Case cases[] = {{100, 100, 40}, {200, 100, 20}, {100, 50, 20}, {50, 100, 80}};
    for (const Case& c : cases) {
        auto s = Sprite::Create(mTexture.get(), {0, 0, 40, 20}, {0.5f, 0.5f}, c.spritePixelsPerUnit);
        mImage->sprite = s.get();
        mCanvas->referencePixelsPerUnit = c.canvasReference;
        EXPECT_NEAR(mImage->preferredWidth(), c.expected, 1e-4f) << c.spritePixelsPerUnit << "/" << c.canvasReference;
        EXPECT_NEAR(mImage->preferredHeight(), c.expected / 2, 1e-4f);
        mImage->SetNativeSize();
        EXPECT_NEAR(mImage->rectTransform()->rect().width, c.expected, 1e-4f);
        // The sprite made for this case is destroyed at the end of the pass, so the image lets go
        // of it first.
        mImage->sprite = nullptr;
    }
}

// The override stands in front of the sprite without replacing it: the preferred width follows the
// 20-pixel override, and clearing it brings the 40-pixel sprite back.
TEST_F(ImageTest, OverrideSpriteWinsWhileSet) {
    auto other = Sprite::Create(mTexture.get(), {0, 0, 20, 20}, {0.5f, 0.5f}, 100);
    mImage->overrideSprite = other.get();
    EXPECT_EQ(mImage->activeSprite(), other.get());
    EXPECT_NEAR(mImage->preferredWidth(), 20, 1e-4f);
    mImage->overrideSprite = nullptr;
    EXPECT_EQ(mImage->activeSprite(), mSprite.get());
}

// Points are screen pixels. The image starts at pixel 50, so 60 is a tenth of the way in, sprite
// pixel 4 (clear), and 140 is nine tenths, pixel 36 (opaque). An alpha equal to the threshold
// counts as a hit.
TEST_F(ImageTest, AlphaHitTestFollowsTheSpritesAlpha) {
    struct Case {
        float threshold;
        Vector2 point;
        bool hit;
    };
    const Case cases[] = {
        {0, {60, 50}, true},                               // no test: the whole rect
        {0.5f, {60, 50}, false},                           // clear left half
        {0.5f, {140, 50}, true},                           // opaque right half
        {1, {140, 50}, true},    {1.5f, {140, 50}, false}, // above any alpha
    };
    mImage->sprite = mPlain.get();
    for (const Case& c : cases) {
        mImage->alphaHitTestMinimumThreshold = c.threshold;
        EXPECT_EQ(mImage->Raycast(c.point, nullptr), c.hit) << c.threshold << " at " << c.point.x;
    }
}

TEST_F(ImageTest, AlphaHitTestFollowsTheTilesAndTheAspectKeptPicture) {
    mImage->sprite = mPlain.get();
    mImage->alphaHitTestMinimumThreshold = 0.5f;
    // Tiled: 40-unit tiles from the left edge at pixel 50; pixel 95 is 5 units into the second
    // tile (its clear half), pixel 115 is 25 units in (opaque).
    mImage->type = Image::Type::Tiled;
    EXPECT_FALSE(mImage->Raycast({95, 50}, nullptr));
    EXPECT_TRUE(mImage->Raycast({115, 50}, nullptr));
    // Filled with the aspect kept in a 100 x 50 rect pivoted at its left edge (pixels 100..200):
    // the picture is the 50 pixels at the left (100..150), its opaque half from 125.
    mImage->type = Image::Type::Filled;
    mImage->preserveAspect = true;
    mImage->rectTransform()->SetSizeDelta({100, 50});
    mImage->rectTransform()->SetPivot({0, 0.5f});
    // Pixel 135 is 35 of the picture's 50, sprite pixel 28, opaque. Stretched over the full 100 it
    // would be sprite pixel 14, which is clear, so this check fails if the hit test ignores the
    // kept aspect.
    EXPECT_TRUE(mImage->Raycast({135, 50}, nullptr));
    EXPECT_FALSE(mImage->Raycast({115, 50}, nullptr));
}

// Null is accepted and clears the sprite, while an object of the wrong kind on either side returns
// false and leaves the sprite as it was.
TEST_F(ImageTest, SpriteSetterForTheAssetLayer) {
    auto other = Sprite::Create(mTexture.get(), {0, 0, 20, 20}, {0.5f, 0.5f}, 100);
    EXPECT_TRUE(SetImageSprite(mImage, other.get()));
    EXPECT_EQ(mImage->sprite.Get(), other.get());
    EXPECT_TRUE(SetImageSprite(mImage, nullptr));
    EXPECT_EQ(mImage->sprite.Get(), nullptr);
    EXPECT_FALSE(SetImageSprite(mCanvas, other.get())) << "not an image";
    EXPECT_FALSE(SetImageSprite(mImage, mTexture.get())) << "not a sprite";
    EXPECT_EQ(mImage->sprite.Get(), nullptr);
}

} // namespace
