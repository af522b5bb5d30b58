#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "FogTestScene.h"
#include "engine/render/Material.h"
#include "fog/FogOfWarShaders.h"
#include "support/Golden.h"

namespace {
using namespace engine;
using fog_test::ExpectColor;
using FoW::FogOfWar;
using FoW::FogOfWarBlurType;
using FoW::FogOfWarPlane;
using FoW::Vector2i;

class FogOfWarRenderTest : public fog_test::FogScene {
protected:
    // A 3x3 Alpha8 texture, point sampled and clamped like the fog texture, bottom row first.
    static std::unique_ptr<Texture2D> Grid3(const std::vector<uint8_t>& cells) {
        auto t = std::make_unique<Texture2D>(3, 3, TextureFormat::Alpha8);
        t->SetFilterMode(FilterMode::Point);
        t->SetWrapMode(TextureWrapMode::Clamp);
        EXPECT_TRUE(t->LoadRawTextureData(cells));
        t->Apply(false);
        return t;
    }

    static std::vector<std::string> BlurKeywords(const Material& m) {
        std::vector<std::string> on;
        for (const char* k : {"GAUSSIAN3", "GAUSSIAN5", "ANTIALIAS"})
            if (m.IsKeywordEnabled(k)) on.emplace_back(k);
        return on;
    }
};

TEST_F(FogOfWarRenderTest, TheFogCameraIsEnabledAndAsksForDepth) {
    GameObject* go = GameObject::Create("FogCamera");
    auto* camera = go->AddComponent<Camera>();
    camera->SetEnabled(false);
    auto* fow = go->AddComponent<FogOfWar>();
    EXPECT_EQ(fow->camera(), camera);
    EXPECT_TRUE(camera->enabled());
    EXPECT_TRUE(camera->depthTextureMode & DepthTextureMode::Depth);
    ASSERT_NE(fow->fogMaterial(), nullptr);
    EXPECT_EQ(fow->fogMaterial()->shader(), FoW::kFogShaderName);
    EXPECT_EQ(fow->fogMaterial()->GetName(), "FogMaterial");
    EXPECT_NE(Shader::Find(fow->fogOfWarBlurShader), nullptr) << "the default shader names are registered";
    EXPECT_NE(Shader::Find(fow->clearFogShader), nullptr);
}

// No blur: the fog shader is handed the uploaded byte texture itself.
TEST_F(FogOfWarRenderTest, WithoutIterationsOrAmountTheShaderGetsTheByteTexture) {
    struct Case {
        int amount, iterations;
    };
    for (Case c : {Case{0, 2}, Case{3, 0}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount << ", iterations " << c.iterations);
        FogOfWar* fow = MakeFog({0, 0, -10}, true, {8, 8}, 8);
        fow->blurAmount = c.amount;
        fow->blurIterations = c.iterations;
        Publish(fow, Reveal({8, 8}, 4, 4, 2));
        ASSERT_NE(fow->fogTexture(), nullptr);
        EXPECT_EQ(fow->finalFogTexture(), fow->fogTexture());
        EXPECT_EQ(fow->blurTarget(), nullptr);
        EXPECT_EQ(fow->blurSource(), nullptr);
        fow->camera()->Render();
        EXPECT_EQ(fow->fogMaterial()->GetTexture(FoW::FogIds().fogTex), fow->fogTexture());
        Object::DestroyImmediate(fow->gameObject());
    }
}

TEST_F(FogOfWarRenderTest, OneIterationUsesOnlyTheTargetAndMoreUseBoth) {
    FogOfWar* fow = MakeFog({0, 0, -10}, true, {6, 4}, 8);
    auto grid = std::make_unique<Texture2D>(6, 4, TextureFormat::Alpha8);
    Texture* result = fow->Apply(grid.get(), {6, 4}, 1, 1, FogOfWarBlurType::Gaussian3);
    ASSERT_NE(fow->blurTarget(), nullptr);
    EXPECT_EQ(result, fow->blurTarget());
    EXPECT_EQ(fow->blurTarget()->GetName(), "RT_Target");
    EXPECT_EQ(fow->blurTarget()->width(), 6);
    EXPECT_EQ(fow->blurTarget()->height(), 4);
    EXPECT_EQ(fow->blurTarget()->depth(), 0);
    EXPECT_EQ(fow->blurSource(), nullptr) << "one pass needs no second target";

    result = fow->Apply(grid.get(), {6, 4}, 1, 2, FogOfWarBlurType::Gaussian3);
    ASSERT_NE(fow->blurSource(), nullptr);
    EXPECT_EQ(result, fow->blurTarget());
    EXPECT_NE(fow->blurSource(), fow->blurTarget());

    // A new resolution resizes both instead of leaving stale sizes behind.
    auto bigger = std::make_unique<Texture2D>(10, 10, TextureFormat::Alpha8);
    fow->Apply(bigger.get(), {10, 10}, 1, 3, FogOfWarBlurType::Gaussian3);
    EXPECT_EQ(fow->blurTarget()->width(), 10);
    EXPECT_EQ(fow->blurSource()->height(), 10);
}

TEST_F(FogOfWarRenderTest, SwitchingTheBlurTypeLeavesExactlyOneKeyword) {
    FogOfWar* fow = MakeFog({0, 0, -10}, true, {4, 4}, 8);
    auto grid = std::make_unique<Texture2D>(4, 4, TextureFormat::Alpha8);
    const std::pair<FogOfWarBlurType, const char*> order[] = {{FogOfWarBlurType::Gaussian5, "GAUSSIAN5"},
                                                              {FogOfWarBlurType::Antialias, "ANTIALIAS"},
                                                              {FogOfWarBlurType::Gaussian3, "GAUSSIAN3"},
                                                              {FogOfWarBlurType::Antialias, "ANTIALIAS"}};
    for (auto [type, keyword] : order) {
        fow->Apply(grid.get(), {4, 4}, 2, 1, type);
        ASSERT_NE(FogOfWar::blurMaterial(), nullptr);
        EXPECT_EQ(BlurKeywords(*FogOfWar::blurMaterial()), std::vector<std::string>{keyword});
        EXPECT_EQ(FogOfWar::blurMaterial()->GetFloat("_BlurAmount"), 2.0f);
    }
}

// One lit cell in the middle of a 3x3 grid, blurred once with one-texel steps; edges clamp, so
// taps past the border read the border cell. Alpha is the fog, in sixteenths / 256ths.
TEST_F(FogOfWarRenderTest, BlurKernelsAgainstHandWorkedResults) {
    struct Case {
        FogOfWarBlurType type;
        float divisor;
        float expected[9]; // rows bottom-up
    };
    const Case cases[] = {
        {FogOfWarBlurType::Gaussian3, 16, {1, 2, 1, 2, 4, 2, 1, 2, 1}},
        // 5 taps 1-4-6-4-1: from a corner the taps at -2 and -1 clamp onto the corner itself, so the
        // lit cell is met only at +1 (weight 4); from the centre only at 0 (weight 6).
        {FogOfWarBlurType::Gaussian5, 256, {16, 24, 16, 24, 36, 24, 16, 24, 16}},
    };
    FogOfWar* fow = MakeFog({0, 0, -10}, true, {3, 3}, 3);
    fow->filterMode = FilterMode::Point;
    auto grid = Grid3({0, 0, 0, 0, 255, 0, 0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto* out = dynamic_cast<RenderTexture*>(fow->Apply(grid.get(), {3, 3}, 1, 1, c.type));
        ASSERT_NE(out, nullptr);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_NEAR(out->GetPixel(x, y).a, c.expected[y * 3 + x] / c.divisor, 1e-5f) << x << "," << y;
    }

    // Two passes blur the result of the first again: the centre of a Gaussian3 twice is
    // (4*4 + 4*2*2 + 4*1*1) / 256 from the first pass's values around it, with clamped edges.
    auto* twice = dynamic_cast<RenderTexture*>(fow->Apply(grid.get(), {3, 3}, 1, 2, FogOfWarBlurType::Gaussian3));
    ASSERT_NE(twice, nullptr);
    const float first[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    const float w[3] = {1, 2, 1};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            float sum = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    sum += w[i + 1] * w[j + 1] * first[std::clamp(y + j, 0, 2) * 3 + std::clamp(x + i, 0, 2)];
            EXPECT_NEAR(twice->GetPixel(x, y).a, sum / 256, 1e-5f) << x << "," << y;
        }
}

// The antialias filter keeps half of each cell and takes the rest from four half-step taps.
TEST_F(FogOfWarRenderTest, AntialiasSoftensWithoutSpreadingFar) {
    FogOfWar* fow = MakeFog({0, 0, -10}, true, {3, 3}, 3);
    auto grid = Grid3({0, 0, 0, 0, 255, 0, 0, 0, 0});
    grid->SetFilterMode(FilterMode::Bilinear);
    auto* out = dynamic_cast<RenderTexture*>(fow->Apply(grid.get(), {3, 3}, 1, 1, FogOfWarBlurType::Antialias));
    ASSERT_NE(out, nullptr);
    // Each diagonal tap half a texel out reads a quarter of the lit cell.
    EXPECT_NEAR(out->GetPixel(1, 1).a, 0.5f + 4 * 0.125f * 0.25f, 1e-4f);
    EXPECT_NEAR(out->GetPixel(0, 1).a, 2 * 0.125f * 0.25f, 1e-4f);
    EXPECT_NEAR(out->GetPixel(0, 0).a, 0.125f * 0.25f, 1e-4f);
}

TEST_F(FogOfWarRenderTest, FrustumCornersAgainstHandWorkedNumbers) {
    FogOfWar* fow = MakeFog({0, 0, 0}, false, {4, 4}, 8);
    Camera* cam = fow->camera();
    Transform* t = cam->transform();
    struct Case {
        const char* name;
        bool orthographic;
        Vector3 euler;
        Vector3 rows[4]; // top-left, top-right, bottom-right, bottom-left
    };
    // Perspective, fov 90, aspect 2, near 1, far 10: h = 1, w = 2, the top-left ray (-2, 1, 1) has
    // length sqrt 6 and is scaled to sqrt 6 * 10. Orthographic, size 5, aspect 2, far 10: forward *
    // far -+ right * 10 +- up * 5. Looking straight down (x 90 degrees): forward -y, up +z.
    const Case cases[] = {
        {"perspective", false, {0, 0, 0}, {{-20, 10, 10}, {20, 10, 10}, {20, -10, 10}, {-20, -10, 10}}},
        {"orthographic", true, {0, 0, 0}, {{-10, 5, 10}, {10, 5, 10}, {10, -5, 10}, {-10, -5, 10}}},
        {"orthographic, looking down", true, {90, 0, 0}, {{-10, -10, 5}, {10, -10, 5}, {10, -10, -5}, {-10, -10, -5}}},
        {"perspective, looking down",
         false,
         {90, 0, 0},
         {{-20, -10, 10}, {20, -10, 10}, {20, -10, -10}, {-20, -10, -10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam->orthographic = c.orthographic;
        cam->fieldOfView = 90;
        cam->orthographicSize = 5;
        cam->nearClipPlane = 1;
        cam->farClipPlane = 10;
        cam->SetAspect(2);
        t->SetEulerAngles(c.euler);
        Matrix4x4 m = fow->CalculateCameraFrustumCorners(cam, t);
        for (int row = 0; row < 4; ++row) {
            Vector4 r = m.GetRow(row);
            EXPECT_NEAR(r.x, c.rows[row].x, 1e-3f) << "row " << row;
            EXPECT_NEAR(r.y, c.rows[row].y, 1e-3f) << "row " << row;
            EXPECT_NEAR(r.z, c.rows[row].z, 1e-3f) << "row " << row;
            EXPECT_EQ(r.w, 0.0f) << "row " << row;
        }
    }
}

// Everything the fog composite is handed, for both projections.
TEST_F(FogOfWarRenderTest, TheFogMaterialGetsEveryPropertyAndKeyword) {
    FogOfWar* fow = MakeFog({1, 2, -10}, true, {16, 8}, 12, FogOfWarPlane::YZ);
    fow->mapOffset = {3, -4};
    fow->fogColor = {0.2f, 0.3f, 0.4f, 1};
    fow->outsideFogStrength = 0.75f;
    fow->fogFarPlane = false;
    Texture2D tint(2, 2);
    fow->fogColorTexture = &tint;
    Camera* cam = fow->camera();
    cam->nearClipPlane = 0.5f;
    RenderTexture target(32, 16, 24);
    cam->targetTexture = &target;
    Publish(fow, std::vector<uint8_t>(16 * 8, 255));
    cam->Render();

    const FoW::FoWIDs& ids = FoW::FogIds();
    Material& m = *fow->fogMaterial();
    EXPECT_EQ(m.GetTexture(ids.fogTex), fow->finalFogTexture());
    EXPECT_EQ(m.GetVector(ids.fogTextureSize), (Vector4{16, 8, 0, 0}));
    EXPECT_EQ(m.GetFloat(ids.mapSize), 12.0f);
    EXPECT_EQ(m.GetVector(ids.mapOffset), (Vector4{3, -4, 0, 0}));
    EXPECT_EQ(m.GetColor(ids.fogColor), (Color{0.2f, 0.3f, 0.4f, 1}));
    EXPECT_EQ(m.GetMatrix(ids.frustumCornersWS), fow->CalculateCameraFrustumCorners(cam, cam->transform()));
    EXPECT_EQ(m.GetVector(ids.cameraWS), (Vector4{1, 2, -10, 0}));
    EXPECT_EQ(m.GetFloat(ids.outsideFogStrength), 0.75f);
    EXPECT_EQ(m.GetTexture(ids.fogColorTex), &tint);
    EXPECT_EQ(m.GetVector(ids.cameraDir), (Vector4{0, 0, 1, 0.5f})) << "orthographic: forward and near";
    for (const char* on : {"CAMERA_ORTHOGRAPHIC", "PLANE_YZ", "TEXTUREFOG"}) EXPECT_TRUE(m.IsKeywordEnabled(on)) << on;
    for (const char* off : {"CAMERA_PERSPECTIVE", "PLANE_XY", "PLANE_XZ", "FOGFARPLANE", "CLEARFOG"})
        EXPECT_FALSE(m.IsKeywordEnabled(off)) << off;

    // Perspective, another plane, no colour texture, far plane fogged.
    cam->orthographic = false;
    fow->plane = FogOfWarPlane::XZ;
    fow->fogColorTexture = {};
    fow->fogFarPlane = true;
    cam->Render();
    for (const char* on : {"CAMERA_PERSPECTIVE", "PLANE_XZ", "FOGFARPLANE"}) EXPECT_TRUE(m.IsKeywordEnabled(on)) << on;
    for (const char* off : {"CAMERA_ORTHOGRAPHIC", "PLANE_XY", "PLANE_YZ", "TEXTUREFOG", "CLEARFOG"})
        EXPECT_FALSE(m.IsKeywordEnabled(off)) << off;
}

// The quad's corners carry texture coordinates and, in z, the frustum-corner row: an interpolated
// row read back at each corner pixel shows which corner got which row.
TEST_F(FogOfWarRenderTest, TheFullScreenQuadCarriesCornerRows) {
    Shader::Register("Test/CornerRow",
                     {ShaderPass{.vertex =
                                     [](const VertexInput& in, const ShaderContext& ctx) {
                                         VertexInput flat = in;
                                         flat.position.z = 0;
                                         VertexOutput out = DefaultVertex(flat, ctx);
                                         out.varying[0] = {in.position.z, in.uv.x, in.uv.y, 0};
                                         return out;
                                     },
                                 .fragment =
                                     [](const FragmentInput& in, const ShaderContext&) {
                                         return Color{in.varying[0].x / 3, in.varying[0].y, in.varying[0].z, 1};
                                     },
                                 .name = "CornerRow"}});
    Material material("Test/CornerRow");
    RenderTexture dest(20, 20);
    Texture2D source(2, 2);
    FogOfWar::CustomGraphicsBlit(&source, &dest, &material);
    EXPECT_EQ(RenderTexture::active(), &dest);
    EXPECT_EQ(material.GetTexture("_MainTex"), &source);
    // Bottom-left row 3, bottom-right 2, top-right 1, top-left 0 (pixel centres sit half a pixel in).
    EXPECT_NEAR(dest.GetPixel(0, 0).r, 1.0f, 0.1f);
    EXPECT_NEAR(dest.GetPixel(19, 0).r, 2.0f / 3, 0.1f);
    EXPECT_NEAR(dest.GetPixel(19, 19).r, 1.0f / 3, 0.1f);
    EXPECT_NEAR(dest.GetPixel(0, 19).r, 0.0f, 0.1f);
    EXPECT_NEAR(dest.GetPixel(0, 0).g, 0.0f, 0.05f);
    EXPECT_NEAR(dest.GetPixel(19, 19).g, 1.0f, 0.05f);
    EXPECT_NEAR(dest.GetPixel(19, 19).b, 1.0f, 0.05f);
    RenderTexture::SetActive(nullptr);
}

// A perspective camera at z -10 looking at an 8 x 8 green ground on the XY plane; the fog grid
// covers the ground with one clear circle of radius 2 around the middle. Inside the circle the
// ground shows, in full fog the fog colour; around the ground the far plane (sky) is fogged or not.
// Set VASKOR_UPDATE_GOLDEN=1 to write tests/fixtures/fog/fog-frame.png anew after a deliberate
// change, then look at it before committing it.
TEST_F(FogOfWarRenderTest, ARenderedFrameShowsTheGroundInsideTheRevealAndFogElsewhere) {
    const Color ground{0.2f, 0.8f, 0.3f, 1};
    const Color fogColor{0.3f, 0.1f, 0.5f, 1};
    MakeSprite(ground, {0, 0, 0}, 8);
    FogOfWar* fow = MakeFog({0, 0, -10}, false, {16, 16}, 8, FogOfWarPlane::XY);
    fow->fogColor = fogColor;
    Camera* cam = fow->camera();
    cam->fieldOfView = 60;
    cam->nearClipPlane = 1;
    cam->farClipPlane = 100;
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {0, 0, 0, 1};
    RenderTexture target(64, 48, 24);
    cam->targetTexture = &target;
    Publish(fow, Reveal({16, 16}, 8, 8, 4)); // 4 cells = 2 world units
    cam->Render();

    // The view is 2 * 10 * tan 30 = 11.55 units high: 4.16 pixels a unit, centre (32, 24).
    const float perUnit = 48 / (20 * std::tan(30 * Mathf::Deg2Rad));
    auto pixel = [&](float wx, float wy) {
        return target.GetPixel(static_cast<int>(32 + wx * perUnit), static_cast<int>(24 + wy * perUnit));
    };
    ExpectColor(pixel(0, 0), ground, "centre of the reveal");
    ExpectColor(pixel(1, -1), ground, "inside the reveal");
    ExpectColor(pixel(3.5f, 3.5f), fogColor, "fogged corner of the ground");
    ExpectColor(pixel(-3.5f, 0.2f), fogColor, "fogged edge of the ground");
    ExpectColor(pixel(6.5f, 0), fogColor, "the far plane is fogged (outside the map)");

    std::string error;
    EXPECT_EQ(testing_support::PixelsDifferingFromGolden(target, "fog/fog-frame.png", 3.0f / 255, &error), 0)
        << "pixels differ from tests/fixtures/fog/fog-frame.png " << error;

    // Without far-plane fog the sky keeps the camera's background; the ground is fogged as before.
    fow->fogFarPlane = false;
    cam->Render();
    ExpectColor(pixel(6.5f, 0), {0, 0, 0, 1}, "the sky is left clear");
    ExpectColor(pixel(3.5f, 3.5f), fogColor, "the ground stays fogged");
}

// An orthographic camera looking down on the XZ plane, as the map's fog camera does: the fog lies
// where the grid says, whatever the depth of what is drawn.
TEST_F(FogOfWarRenderTest, AnOrthographicCameraOverTheXZPlane) {
    FogOfWar* fow = MakeFog({0, 10, 0}, true, {8, 8}, 8, FogOfWarPlane::XZ);
    fow->fogColor = {1, 0, 0, 1};
    Camera* cam = fow->camera();
    cam->transform()->SetEulerAngles({90, 0, 0});
    cam->orthographicSize = 4;
    cam->nearClipPlane = 1;
    cam->farClipPlane = 20;
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {0, 0, 1, 1};
    RenderTexture target(32, 32, 24);
    cam->targetTexture = &target;
    // Cells with x >= 4 (world x >= 0) are clear, the rest fogged.
    std::vector<uint8_t> cells(64, 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x) cells[static_cast<size_t>(y * 8 + x)] = 0;
    Publish(fow, cells);
    cam->Render();
    // Screen right is world +x, screen up is world +z.
    ExpectColor(target.GetPixel(28, 16), {0, 0, 1, 1}, "clear half");
    ExpectColor(target.GetPixel(3, 16), {1, 0, 0, 1}, "fogged half");
    ExpectColor(target.GetPixel(3, 30), {1, 0, 0, 1}, "fogged half, top");
}

// Outside the map the fog has outsideFogStrength; a fog colour texture tints the fog colour.
TEST_F(FogOfWarRenderTest, OutsideStrengthAndColourTexture) {
    // The map covers world x -2..2 of the camera's -4..4: the outer quarters are outside it.
    FogOfWar* fow = MakeFog({0, 10, 0}, true, {4, 4}, 4, FogOfWarPlane::XZ);
    fow->fogColor = {1, 1, 1, 1};
    fow->outsideFogStrength = 0.5f;
    Texture2D tint(1, 1);
    tint.SetPixel(0, 0, {0, 1, 0, 1});
    tint.Apply();
    Camera* cam = fow->camera();
    cam->transform()->SetEulerAngles({90, 0, 0});
    cam->orthographicSize = 4;
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {0, 0, 0, 1};
    RenderTexture target(16, 16, 24);
    cam->targetTexture = &target;
    Publish(fow, std::vector<uint8_t>(16, 255));

    cam->Render();
    ExpectColor(target.GetPixel(8, 8), {1, 1, 1, 1}, "inside: full fog colour");
    ExpectColor(target.GetPixel(0, 8), {0.5f, 0.5f, 0.5f, 1}, "outside: half strength");

    fow->fogColorTexture = &tint;
    cam->Render();
    ExpectColor(target.GetPixel(8, 8), {0, 1, 0, 1}, "the texture tints the fog");
}

// With clear fog, the layers of clearFogMask show through the fog; the temporary camera, its object
// and its textures are gone after every frame.
TEST_F(FogOfWarRenderTest, ClearFogShowsItsLayersAndLeavesNothingBehind) {
    const Color fogColor{0, 0, 0, 1};
    const Color beacon{1, 1, 0, 1};
    MakeSprite({0.2f, 0.8f, 0.3f, 1}, {0, 0, 0}, 8);
    MakeSprite(beacon, {-2, 2, -1}, 1, 8);
    FogOfWar* fow = MakeFog({0, 0, -10}, true, {8, 8}, 8, FogOfWarPlane::XY);
    fow->fogColor = fogColor;
    fow->clearFog = true;
    fow->clearFogMask = 1 << 8;
    Camera* cam = fow->camera();
    cam->orthographicSize = 4;
    cam->clearFlags = CameraClearFlags::SolidColor;
    RenderTexture target(32, 32, 24);
    cam->targetTexture = &target;
    Publish(fow, std::vector<uint8_t>(64, 255));
    const int children = fow->transform()->childCount();
    const int temporaries = RenderTexture::temporaryInUseCount();

    cam->Render();
    ExpectColor(target.GetPixel(8, 24), beacon, "the clear layer shows through full fog");
    ExpectColor(target.GetPixel(24, 8), fogColor, "the rest is fogged");
    EXPECT_EQ(GameObject::Find("TempSkyboxFogCamera"), nullptr);
    EXPECT_EQ(fow->transform()->childCount(), children);
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), temporaries);
    EXPECT_EQ(Camera::allCameras().size(), 1u);

    // Frames through the loop too.
    Loop::StepFrames(3, 0.02f);
    EXPECT_EQ(GameObject::Find("TempSkyboxFogCamera"), nullptr);
    EXPECT_EQ(fow->transform()->childCount(), children);
    EXPECT_EQ(Camera::allCameras().size(), 1u);
}

TEST_F(FogOfWarRenderTest, DestroyingReleasesTargetsAndMaterials) {
    FogOfWar* fow = MakeFog({0, 0, -10}, true, {4, 4}, 4);
    fow->blurAmount = 1;
    fow->blurIterations = 2;
    Publish(fow, std::vector<uint8_t>(16, 255));
    ASSERT_NE(fow->blurTarget(), nullptr);
    ASSERT_NE(fow->blurSource(), nullptr);
    ASSERT_NE(FogOfWar::blurMaterial(), nullptr);
    // A second fog component shares the blur material; the first destroyed takes it along.
    FogOfWar* other = MakeFog({0, 0, -10}, true, {4, 4}, 4, FogOfWarPlane::XY, 1);
    Object::DestroyImmediate(fow->gameObject());
    EXPECT_EQ(FogOfWar::blurMaterial(), nullptr);
    // The next blur makes it again.
    other->blurAmount = 1;
    other->blurIterations = 1;
    Loop::Step(0.02f);
    EXPECT_NE(FogOfWar::blurMaterial(), nullptr);
    EXPECT_EQ(other->finalFogTexture(), other->blurTarget());
}

} // namespace
