/*
 * Checks cameras from their coordinate conversions to the pixels they leave in a RenderTexture.
 * The fixture fixes the screen size and builds cameras and sprites; the tests then draw, either
 * with Camera::Render or through Loop::Step, and read pixels back. Small image effects sit on a
 * camera's game object, are called during its render and keep what they saw for the test to check
 * afterwards. Sprites, textures and targets are held by the fixture or the test and handed over as
 * raw pointers, so they must stay alive while a camera draws.
 */
#include "engine/render/Camera.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "engine/core/ObjectTemplate.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "support/Golden.h"

namespace {
using namespace engine;

// The components are checked separately, so one failing call reports each of them that is off,
// labelled with where.
void ExpectNear(Vector3 actual, Vector3 expected, const std::string& where, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << where;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << where;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << where;
}

void ExpectColor(Color actual, Color expected, const std::string& where, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    EXPECT_NEAR(actual.a, expected.a, tolerance) << where;
}

// The 200 x 100 screen gives an aspect of 2, which the expected coordinates rest on. A camera with
// a targetTexture takes its size from that instead.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override { Screen::SetResolution(200, 100); }

    // The object keeps its default angles and looks along +z, so a camera at z = -10 sees what
    // lies around the origin.
    static Camera* MakeCamera(Vector3 position, bool orthographic, std::string name = "Camera") {
        GameObject* go = GameObject::Create(std::move(name));
        go->transform()->SetPosition(position);
        auto* camera = go->AddComponent<Camera>();
        camera->orthographic = orthographic;
        return camera;
    }

    // A sprite of the whole texture, pivot in the centre.
    SpriteRenderer* MakeSprite(Texture2D* texture, Vector3 position, float pixelsPerUnit, int order = 0,
                               Vector2 pivot = {0.5f, 0.5f}) {
        // The renderer gets a raw pointer while tSprites keeps the sprite alive; holding
        // unique_ptrs lets the vector grow without moving sprites in use. World size is pixels
        // divided by pixelsPerUnit, so a texture of 2 texels at 1 covers 2 x 2 units.
        tSprites.push_back(
            Sprite::Create(texture, {0, 0, float(texture->width()), float(texture->height())}, pivot, pixelsPerUnit));
        GameObject* go = GameObject::Create("Sprite");
        go->transform()->SetPosition(position);
        auto* r = go->AddComponent<SpriteRenderer>();
        r->sprite = tSprites.back().get();
        r->sortingOrder = order;
        return r;
    }

    // The caller owns the texture and has to keep it for as long as a sprite showing it is drawn.
    static std::unique_ptr<Texture2D> SolidTexture(Color color, int size = 2) {
        auto t = std::make_unique<Texture2D>(size, size, TextureFormat::RGBA32);
        t->SetPixels(std::vector<Color>(size_t(size * size), color));
        t->SetFilterMode(FilterMode::Point);
        return t;
    }

    EngineScope mScope;
    std::vector<std::unique_ptr<Sprite>> tSprites;
};

// Orthographic, 200x100 pixels, size 5: the view is 20 x 10 world units around the camera.
TEST_F(CameraTest, OrthographicPointsAndRays) {
    // Half height 5 over 50 pixels is 10 pixels a unit. The point (-5, 2.5, 3) lands at 100 - 50
    // and 50 + 25, and its z is the distance in front of the camera, 3 + 10 = 13.
    Camera* camera = MakeCamera({0, 0, -10}, true);
    EXPECT_FLOAT_EQ(camera->aspect(), 2);
    ExpectNear(camera->WorldToScreenPoint({0, 0, 0}), {100, 50, 10}, "centre");
    ExpectNear(camera->WorldToScreenPoint({10, 5, 0}), {200, 100, 10}, "top-right corner");
    ExpectNear(camera->WorldToScreenPoint({-5, 2.5f, 3}), {50, 75, 13}, "inside, deeper");
    ExpectNear(camera->WorldToViewportPoint({-5, 2.5f, 3}), {0.25f, 0.75f, 13}, "viewport");
    ExpectNear(camera->ScreenToWorldPoint({50, 75, 13}), {-5, 2.5f, 3}, "back to the world");

    const Ray ray = camera->ScreenPointToRay({50, 75, 0});
    // The near plane is 0.3 ahead of the camera, which gives -10 + 0.3 = -9.7.
    ExpectNear(ray.origin, {-5, 2.5f, -9.7f}, "ray starts on the near plane");
    ExpectNear(ray.direction, {0, 0, 1}, "and runs along forward");
}

// Perspective, 90 degrees: at distance d the view is 2d high and 4d wide.
TEST_F(CameraTest, PerspectivePointsAndRays) {
    Camera* camera = MakeCamera({0, 0, 0}, false);
    camera->fieldOfView = 90;
    ExpectNear(camera->WorldToScreenPoint({0, 0, 5}), {100, 50, 5}, "on the axis");
    // At depth 10 the view reaches 20 to the right and 10 up. The point is halfway to both edges,
    // at 100 + 50 and 50 + 25 pixels.
    ExpectNear(camera->WorldToScreenPoint({10, 5, 10}), {150, 75, 10}, "off the axis");
    ExpectNear(camera->ScreenToWorldPoint({150, 75, 10}), {10, 5, 10}, "back");
    const Ray ray = camera->ScreenPointToRay({150, 75, 0});
    // The vector (1, 0.5, 1) has length sqrt(2.25) = 1.5. The ray's origin is where this line
    // crosses depth 0.3, at 0.3 * (1, 0.5, 1); that depth is measured along forward, not along the
    // ray.
    ExpectNear(ray.direction, Vector3{1, 0.5f, 1} / 1.5f, "through the point");
    ExpectNear(ray.origin, {0.3f, 0.15f, 0.3f}, "from the near plane");

    // Turned to look along +x: its right is -z.
    camera->transform()->SetEulerAngles({0, 90, 0});
    // Depth is now the 5 along x, and z = -5 is 5 to the right, half of the 10 units visible on
    // that side.
    ExpectNear(camera->WorldToScreenPoint({5, 0, -5}), {150, 50, 5}, "turned");
    ExpectNear(camera->ViewportPointToRay({0.5f, 0.5f, 0}).direction, {1, 0, 0}, "turned forward");
}

TEST_F(CameraTest, ViewportRectSetsPixelsAndAspect) {
    Camera* camera = MakeCamera({0, 0, 0}, false);
    camera->fieldOfView = 90;
    camera->rect = {0.5f, 0, 0.5f, 1};
    EXPECT_EQ(camera->pixelRect(), (Rect{100, 0, 100, 100}));
    EXPECT_EQ(camera->pixelWidth(), 100);
    EXPECT_FLOAT_EQ(camera->aspect(), 1);
    ExpectNear(camera->WorldToScreenPoint({0, 0, 5}), {150, 50, 5}, "centre of the right half");
    ExpectNear(camera->WorldToScreenPoint({5, 5, 5}), {200, 100, 5}, "corner");
    // Viewport coordinates count from the camera's own rect, so x is (125 - 100) / 100 = 0.25. The
    // z value passes through unchanged.
    ExpectNear(camera->ScreenToViewportPoint({125, 25, 1}), {0.25f, 0.25f, 1}, "screen to viewport");
    camera->SetAspect(3);
    EXPECT_FLOAT_EQ(camera->aspect(), 3);
    camera->ResetAspect();
    EXPECT_FLOAT_EQ(camera->aspect(), 1);

    RenderTexture target(40, 20);
    camera->targetTexture = &target;
    EXPECT_EQ(camera->pixelRect(), (Rect{20, 0, 20, 20})) << "the target's size, not the screen's";
}

TEST_F(CameraTest, MainAndAllCamerasFollowTagsStateAndDepth) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* a = MakeCamera({}, true, "A");
    Camera* b = MakeCamera({}, true, "B");
    Camera* c = MakeCamera({}, true, "C");
    a->depth = 2;
    b->depth = -1;
    c->depth = 2;
    // Cameras come in ascending depth; a and c tie at 2 and keep the order they were made in.
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{b, a, c}));
    // Tagging c before b shows that the order of tagging does not choose the main camera.
    c->gameObject()->SetTag("MainCamera");
    b->gameObject()->SetTag("MainCamera");
    EXPECT_EQ(Camera::main(), b) << "the first one made";
    b->SetEnabled(false);
    EXPECT_EQ(Camera::main(), c);
    c->gameObject()->SetActive(false);
    // The camera a is still active but has no tag, so it is listed below without being taken as
    // the main one.
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{a}));
}

TEST_F(CameraTest, TemplatesCarryCameras) {
    std::string error;
    // Enum values are given by name, the rect and the colour as arrays of numbers, and the culling
    // mask as a number: 5 sets the bits of layers 0 and 2.
    auto t = ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Cam", "components": [
        {"type": "Camera", "fields": {"orthographic": true, "orthographicSize": 3, "depth": 4,
         "rect": [0, 0, 0.5, 0.5], "clearFlags": "SolidColor", "backgroundColor": [1, 0, 0, 1],
         "cullingMask": 5, "depthTextureMode": "Depth"}}]}})",
                                   "Cam.prefab", &error);
    ASSERT_TRUE(t) << error;
    GameObject* go = t->Instantiate();
    ASSERT_TRUE(go);
    auto* camera = go->GetComponent<Camera>();
    ASSERT_TRUE(camera);
    EXPECT_TRUE(camera->orthographic);
    EXPECT_EQ(camera->orthographicSize, 3);
    EXPECT_EQ(camera->depth, 4);
    EXPECT_EQ(camera->rect, (Rect{0, 0, 0.5f, 0.5f}));
    EXPECT_EQ(camera->clearFlags, CameraClearFlags::SolidColor);
    EXPECT_EQ(camera->backgroundColor, Color::red);
    EXPECT_EQ(camera->cullingMask, 5);
    EXPECT_TRUE(camera->depthTextureMode & DepthTextureMode::Depth);
}

// The scene in tests/fixtures/render/sprite-scene.png: a checker sprite, a half-transparent gradient
// over it, a small mirrored and turned one behind both, and two that must not show (a layer the
// camera culls, a disabled renderer). Set VASKOR_UPDATE_GOLDEN=1 to write the file anew after a
// deliberate change, then look at it before committing it.
TEST_F(CameraTest, SpriteSceneMatchesTheGoldenImage) {
    Texture2D checker(8, 8, TextureFormat::RGBA32, false, "checker");
    // Squares are 2 x 2 texels. The bottom-left one has the even sum 0 + 0 and is yellow.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) checker.SetPixel(x, y, ((x / 2 + y / 2) % 2) ? Color::red : Color::yellow);
    checker.SetFilterMode(FilterMode::Point);
    Texture2D gradient(4, 4, TextureFormat::RGBA32, false, "gradient");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) gradient.SetPixel(x, y, {x / 3.0f, 0.2f, y / 3.0f, 1});
    gradient.SetWrapMode(TextureWrapMode::Clamp);
    auto green = SolidTexture(Color::green);

    RenderTexture target(64, 48);
    Camera* camera = MakeCamera({0, 0, -10}, true);
    camera->orthographicSize = 2.4f; // 10 pixels a unit
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = {0.1f, 0.1f, 0.2f, 1};
    camera->targetTexture = &target;
    camera->cullingMask = ~(1 << 9);

    MakeSprite(&checker, {-1, 0, 0}, 4);
    SpriteRenderer* over = MakeSprite(&gradient, {0.5f, 0.5f, 0}, 2, 1);
    over->color = {1, 1, 1, 0.6f};
    // The pivot is the sprite's bottom-left corner, so the turn and the scale work about that
    // corner. Order -1 puts it behind the checker at 0 and the gradient at 1.
    SpriteRenderer* small = MakeSprite(&checker, {1.5f, -1.5f, 0}, 4, -1, {0, 0});
    small->flipX = true;
    small->transform()->SetEulerAngles({0, 0, 30});
    small->transform()->SetLocalScale({0.5f, 0.5f, 1});
    // Both green sprites lie inside the view, which reaches 3.2 sideways and 2.4 up, so the mask
    // and the disabled renderer are what must hide them.
    MakeSprite(green.get(), {-2.5f, 1.8f, 0}, 4)->gameObject()->SetLayer(9);
    MakeSprite(green.get(), {2.5f, 1.8f, 0}, 4)->SetEnabled(false);

    camera->Render();

    // Spot checks that stand without the file. The checker covers pixels 12..32 x 14..34 (2 texels a
    // square, 2.5 pixels a texel); the gradient blends over its top-right; culled and disabled
    // sprites are absent.
    ExpectColor(target.GetPixel(0, 47), {0.1f, 0.1f, 0.2f, 1}, "background");
    // The texture stores 8 bits a channel, so yellow's green of 0.92 becomes 235 / 255 = 0.9216,
    // off by more than the default tolerance of 0.001.
    ExpectColor(target.GetPixel(13, 15), Color::yellow, "checker, bottom-left square", 2.0f / 255);
    ExpectColor(target.GetPixel(18, 15), Color::red, "checker, next square");
    // Yellow also has a green value above 0.9, so red has to be low as well before a pixel counts
    // as green.
    for (const Color& c : target.pixels()) EXPECT_FALSE(c.g > 0.9f && c.r < 0.1f) << "a green sprite showed";
    const Color blended = target.GetPixel(30, 30);
    EXPECT_GT(blended.b, 0.2f) << "the gradient covers the checker's top-right";
    // The gradient's constant green gives 0.12 and the yellow below it 0.368, together 0.488.
    EXPECT_NEAR(blended.g, 0.6f * 0.2f + 0.4f * 0.92f, 0.01f) << "and lets the yellow square show through";

    std::string error;
    EXPECT_EQ(testing_support::PixelsDifferingFromGolden(target, "render/sprite-scene.png", 2.0f / 255, &error), 0)
        << "pixels differ from tests/fixtures/render/sprite-scene.png " << error;
}

TEST_F(CameraTest, SortingOrderThenDistanceDecidesWhatIsOnTop) {
    auto red = SolidTexture(Color::red), blue = SolidTexture(Color::blue), white = SolidTexture(Color::white);
    RenderTexture target(10, 10, 24);
    Camera* camera = MakeCamera({0, 0, -10}, true);
    camera->targetTexture = &target;
    camera->orthographicSize = 1;
    // Same order: the nearer (blue) is drawn last, over the farther; the higher order wins over both
    // even though it is the farthest.
    MakeSprite(blue.get(), {0, 0, 1}, 1);
    // Red is made after blue, so drawing in creation order would leave red on top.
    MakeSprite(red.get(), {0, 0, 3}, 1);
    camera->Render();
    ExpectColor(target.GetPixel(5, 5), Color::blue, "nearer on top");
    // Half-transparent white over blue gives 0.5 in red and green and keeps blue at 1.
    MakeSprite(white.get(), {0, 0, 5}, 1, 2)->color = {1, 1, 1, 0.5f};
    camera->Render();
    ExpectColor(target.GetPixel(5, 5), {0.5f, 0.5f, 1, 1}, "higher order blended over, whatever its distance");
}

TEST_F(CameraTest, UnknownShaderDrawsMagentaAndIsLoggedOnce) {
    LogCapture log;
    auto texture = SolidTexture(Color::white);
    RenderTexture target(4, 4);
    Camera* camera = MakeCamera({0, 0, -10}, true);
    camera->targetTexture = &target;
    camera->orthographicSize = 1;
    Material missing(std::string("Nope/Missing"), "lost");
    MakeSprite(texture.get(), {}, 1)->material = &missing;
    camera->Render();
    camera->Render();
    ExpectColor(target.GetPixel(2, 2), Color::magenta, "magenta");
    EXPECT_EQ(log.Count("Nope/Missing"), 1u);
}

TEST_F(CameraTest, CamerasRenderEveryFrameByDepth) {
    RenderTexture target(4, 4);
    // The camera with the higher depth is made first, so rendering in creation order would let the
    // other one paint over its half.
    Camera* later = MakeCamera({}, true);
    later->depth = 1;
    later->clearFlags = CameraClearFlags::SolidColor;
    later->backgroundColor = Color::blue;
    later->rect = {0, 0, 0.5f, 1};
    later->targetTexture = &target;
    Camera* first = MakeCamera({}, true);
    first->clearFlags = CameraClearFlags::SolidColor;
    first->backgroundColor = Color::red;
    first->targetTexture = &target;
    Loop::Step(0.02f);
    ExpectColor(target.GetPixel(0, 0), Color::blue, "the later camera's half");
    ExpectColor(target.GetPixel(3, 0), Color::red, "the first camera's");
    first->SetEnabled(false);
    // The clear removes the red of the previous frame; otherwise the pixel could not show that the
    // disabled camera stayed out.
    target.Clear(false, true, Color::clear);
    Loop::Step(0.02f);
    ExpectColor(target.GetPixel(3, 0), Color::clear, "a disabled camera does not render");
    // After a reset the next camera joins the loop again.
    Engine::Reset();
    Camera* again = MakeCamera({}, true);
    again->clearFlags = CameraClearFlags::SolidColor;
    again->backgroundColor = Color::green;
    again->targetTexture = &target;
    Loop::Step(0.02f);
    ExpectColor(target.GetPixel(3, 0), Color::green, "after a reset");
}

// A program that only looks at the screen on some frames: screen cameras skip the others, cameras
// with a target keep rendering every frame, and a reset brings back drawing every frame.
TEST_F(CameraTest, ScreenCamerasRenderOnlyOnTheFramesTheProgramWants) {
    RenderTexture target(2, 2);
    Camera* toTarget = MakeCamera({}, true);
    toTarget->clearFlags = CameraClearFlags::SolidColor;
    toTarget->backgroundColor = Color::red;
    toTarget->targetTexture = &target;
    Camera* toScreen = MakeCamera({}, true);
    toScreen->clearFlags = CameraClearFlags::SolidColor;
    toScreen->backgroundColor = Color::green;
    bool wanted = false;
    // The lambda holds wanted by reference, so assigning it below changes the answer for the next
    // frame without another call. The variable has to outlive the frames that ask for it.
    Camera::SetScreenWanted([&] { return wanted; });
    RenderTexture* screen = RenderTexture::screen();
    screen->Clear(false, true, Color::clear);
    Loop::Step(0.02f);
    ExpectColor(target.GetPixel(0, 0), Color::red, "a camera with a target renders");
    ExpectColor(screen->GetPixel(0, 0), Color::clear, "the screen is not drawn when nobody wants it");
    wanted = true;
    Loop::Step(0.02f);
    ExpectColor(screen->GetPixel(0, 0), Color::green, "the screen is drawn on a wanted frame");

    Engine::Reset();
    Camera* again = MakeCamera({}, true);
    again->clearFlags = CameraClearFlags::SolidColor;
    again->backgroundColor = Color::blue;
    Loop::Step(0.02f);
    ExpectColor(RenderTexture::screen()->GetPixel(0, 0), Color::blue, "a reset draws the screen every frame");
}

TEST_F(CameraTest, TheDefaultUiMaterialsShaderIsBuiltIn) {
    Shader::RegisterBuiltins();
    EXPECT_NE(Shader::Find("UI/Default"), nullptr);
}

// Image effects: each reads what the one before wrote, the depth texture holds the scene's depth
// while they run, and the last writes the camera's target.
struct Recorded {
    Color source;
    // Minus one is outside the range of both depths, so it marks a value that was not written.
    float depthAtCentre = -1;
    float linearEye = -1;
    bool depthWhileRunning = false;
};

// Alpha passes through, so an opaque image stays opaque, and inverting twice gives back the input.
Color Invert(const FragmentInput& in, const ShaderContext& ctx) {
    const Color c = ShaderContext::Sample(ctx.GetTexture("_MainTex"), in.uv);
    return {1 - c.r, 1 - c.g, 1 - c.b, c.a};
}

// The material refers to its shader by name, so a test has to register Test/Invert before this
// effect draws.
class InvertEffect : public Component, public ImageEffect {
public:
    InvertEffect() : mMaterial(std::string("Test/Invert")) {}
    bool ReceivesFrameEvents() const override { return false; }
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override {
        Graphics::Blit(source, destination, &mMaterial);
    }
    Material mMaterial;
};

// Watches the chain from inside: it samples the middle of source and, if a depth texture is set,
// reads that too and turns it into a distance. The results stay in record after the render. With
// blit off, destination is left unwritten.
class RecordingEffect : public Component, public ImageEffect {
public:
    bool ReceivesFrameEvents() const override { return false; }
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override {
        record.source = source->GetPixel(source->width() / 2, source->height() / 2);
        if (Texture* depth = Shader::GetGlobalTexture("_CameraDepthTexture")) {
            record.depthWhileRunning = true;
            record.depthAtCentre = depth->GetPixel(depth->width() / 2, depth->height() / 2).r;
            // The context is filled by hand because this runs outside a shader. The conversion
            // needs the two planes and the kind of projection, since the same stored depth means
            // different distances in perspective and orthographic views.
            ShaderContext ctx;
            ctx.nearClip = Camera::current()->nearClipPlane;
            ctx.farClip = Camera::current()->farClipPlane;
            ctx.orthographic = Camera::current()->orthographic;
            record.linearEye = ctx.LinearEyeDepth(record.depthAtCentre);
        }
        if (blit) Graphics::Blit(source, destination);
    }
    Recorded record;
    bool blit = true;
};

TEST_F(CameraTest, ImageEffectsChainInComponentOrder) {
    Shader::Register("Test/Invert", {ShaderPass{nullptr, &Invert, BlendMode::Off, false, false, 0, ""}});
    auto texture = SolidTexture({0.2f, 0.4f, 0.6f, 1});
    RenderTexture target(8, 8);
    Camera* camera = MakeCamera({0, 0, -10}, true);
    camera->targetTexture = &target;
    camera->orthographicSize = 1;
    MakeSprite(texture.get(), {}, 1);
    // Effects run in the order they are added here. Inverting (0.2, 0.4, 0.6) gives (0.8, 0.6,
    // 0.4); had the disabled third effect run, the target would hold the sprite's own colour
    // again.
    auto* invert = camera->gameObject()->AddComponent<InvertEffect>();
    auto* record = camera->gameObject()->AddComponent<RecordingEffect>();
    auto* skipped = camera->gameObject()->AddComponent<InvertEffect>();
    skipped->SetEnabled(false);

    camera->Render();
    ExpectColor(record->record.source, {0.8f, 0.6f, 0.4f, 1}, "the second effect sees the first's output");
    ExpectColor(target.GetPixel(4, 4), {0.8f, 0.6f, 0.4f, 1}, "the last wrote the target; disabled ones do not run");
    EXPECT_FALSE(record->record.depthWhileRunning) << "no depth texture unless asked for";
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0) << "every temporary is released";

    // An effect that does not write its destination leaves the target as it was.
    invert->SetEnabled(false);
    // The sprite is still in view for this render, yet the target keeps its green: with an effect
    // enabled, the scene does not go straight to the target.
    record->blit = false;
    target.Clear(false, true, Color::green);
    camera->Render();
    ExpectColor(target.GetPixel(4, 4), Color::green, "untouched target");
}

// With a viewport rect the effects work on the viewport's pixels only; with clearFlags Nothing they
// start from what the target held there.
TEST_F(CameraTest, ImageEffectsOnAViewportKeepTheRestOfTheTarget) {
    Shader::Register("Test/Invert", {ShaderPass{nullptr, &Invert, BlendMode::Off, false, false, 0, ""}});
    RenderTexture target(8, 4);
    target.Clear(false, true, {0.25f, 0.5f, 1, 1});
    Camera* camera = MakeCamera({0, 0, -10}, true);
    camera->targetTexture = &target;
    // The viewport is columns 4 to 7, so the checks at x = 1 and x = 6 fall on either side of its
    // edge.
    camera->rect = {0.5f, 0, 0.5f, 1};
    camera->clearFlags = CameraClearFlags::Nothing;
    camera->gameObject()->AddComponent<InvertEffect>();
    camera->Render();
    ExpectColor(target.GetPixel(1, 1), {0.25f, 0.5f, 1, 1}, "outside the viewport");
    ExpectColor(target.GetPixel(6, 1), {0.75f, 0.5f, 0, 1}, "inside: the old pixels, inverted");
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
}

// As the clear-fog path does: an effect renders another camera into a texture of its own; the outer
// camera is current again afterwards, with its own shader values, and the inner image is there.
class NestedRenderEffect : public Component, public ImageEffect {
public:
    bool ReceivesFrameEvents() const override { return false; }
    // The inner render runs in the middle of the outer one. The current camera and the shader
    // values are noted right after it, before Blit, to catch anything it left behind.
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override {
        inner->Render();
        currentAfter = Camera::current();
        zBufferAfter = Shader::GetGlobalVector("_ZBufferParams");
        Graphics::Blit(source, destination);
    }
    Camera* inner = nullptr;
    Camera* currentAfter = nullptr;
    Vector4 zBufferAfter;
};

TEST_F(CameraTest, ACameraRenderedInsideAnEffectRestoresTheOuterOne) {
    RenderTexture outerTarget(4, 4), innerTarget(4, 4);
    Camera* outer = MakeCamera({}, true, "Outer");
    outer->targetTexture = &outerTarget;
    // With far / near = 11 the expected vector is (-10, 11, -10 / 11, 11 / 11). The inner camera
    // keeps its default planes, so values left over from it would differ.
    outer->nearClipPlane = 1;
    outer->farClipPlane = 11;
    Camera* inner = MakeCamera({}, true, "Inner");
    // Disabling keeps it out of the frame loop; an explicit Render still draws it.
    inner->SetEnabled(false);
    inner->targetTexture = &innerTarget;
    inner->clearFlags = CameraClearFlags::SolidColor;
    inner->backgroundColor = Color::green;
    auto* effect = outer->gameObject()->AddComponent<NestedRenderEffect>();
    effect->inner = inner;
    outer->Render();
    EXPECT_EQ(effect->currentAfter, outer);
    EXPECT_EQ(effect->zBufferAfter, (Vector4{1 - 11.0f, 11, (1 - 11.0f) / 11, 1})) << "the outer camera's planes";
    ExpectColor(innerTarget.GetPixel(1, 1), Color::green, "the inner camera's image");
    EXPECT_EQ(Camera::current(), nullptr);
}

TEST_F(CameraTest, DepthTextureHoldsASpriteAtAKnownDistance) {
    auto texture = SolidTexture(Color::white);
    RenderTexture target(8, 8);
    struct Case {
        bool orthographic;
        float expectedDevice;
    };
    // Near 1, far 11, the sprite 6 in front: perspective 11 * 5 / (10 * 6), orthographic 5 / 10.
    for (const Case& c : {Case{false, 55.0f / 60}, Case{true, 0.5f}}) {
        // The reset removes the camera and sprite of the previous case, while target and texture
        // belong to the test and are reused.
        Engine::Reset();
        Camera* camera = MakeCamera({0, 0, -6}, c.orthographic);
        camera->targetTexture = &target;
        camera->nearClipPlane = 1;
        camera->farClipPlane = 11;
        camera->orthographicSize = 1;
        camera->depthTextureMode |= DepthTextureMode::Depth;
        MakeSprite(texture.get(), {}, 1);
        auto* record = camera->gameObject()->AddComponent<RecordingEffect>();
        camera->Render();
        const std::string where = c.orthographic ? "orthographic" : "perspective";
        ASSERT_TRUE(record->record.depthWhileRunning) << where;
        EXPECT_NEAR(record->record.depthAtCentre, c.expectedDevice, 1e-4) << where;
        // Stored depths of 0.9167 and 0.5 must both lead back to the same distance of 6.
        EXPECT_NEAR(record->record.linearEye, 6, 1e-3) << where;
        EXPECT_EQ(Shader::GetGlobalTexture("_CameraDepthTexture"), nullptr) << where << ": only while effects run";
        // The renderer still points at its sprite, so no camera may draw between here and the next
        // reset.
        tSprites.clear();
    }
}

} // namespace
