// Graphics::DrawMesh and the camera's hook after its sprites: the drawing calls the UI draws through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace {
using namespace engine;

// Takes the colour from the mesh and ignores the material, so a red pixel proves that the vertex
// colours came through.
Color VertexColor(const FragmentInput& in, const ShaderContext&) { return in.color; }
// Looks the colour up by name through the context, which is where a draw's overrides can take the
// place of the material's own value.
Color OverrideColor(const FragmentInput&, const ShaderContext& ctx) { return ctx.GetColor("_Tint"); }

// Registers two one-pass shaders for each test. mScope is a member, so it is built before SetUp
// registers them and goes away after the test body has ended.
class DrawMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With blending off a drawn pixel is replaced outright, so the counts can compare exact
        // colours. The null vertex function means the default one, which maps through the draw's
        // matrices.
        Shader::Register("Test/VertexColor",
                         {ShaderPass{nullptr, &VertexColor, BlendMode::Off, false, false, 0, "Colour"}});
        Shader::Register("Test/Tint", {ShaderPass{nullptr, &OverrideColor, BlendMode::Off, false, false, 0, "Tint"}});
    }

    // An 8 x 8 target drawn in pixels: projection over the whole of it, view and model identity.
    static MeshDraw PixelDraw(RenderTexture* target, const Material* material) {
        // The projection spans 0 to 8 over 8 pixels, so one unit is one pixel and vertex positions
        // and scissor rectangles can be read as pixels.
        MeshDraw d;
        d.target = target;
        d.viewport = {0, 0, 8, 8};
        d.projection = Matrix4x4::Ortho(0, 8, 0, 8, -1, 1);
        d.material = material;
        return d;
    }

    static int Count(const RenderTexture& t, Color c) {
        int n = 0;
        for (int y = 0; y < t.height(); ++y)
            for (int x = 0; x < t.width(); ++x) n += t.GetPixel(x, y) == c;
        return n;
    }

    EngineScope mScope;
};

// One quad over the whole target as two triangles.
const std::vector<VertexInput> kQuad = {
    {{0, 0, 0}, {}, Color::red}, {{0, 8, 0}, {}, Color::red}, {{8, 8, 0}, {}, Color::red}, {{8, 0, 0}, {}, Color::red}};
// Vertices 0 and 2 are the bottom-left and top-right corners, so both triangles share that
// diagonal: the first lies above it, the second below.
const std::vector<int> kQuadIndices = {0, 1, 2, 2, 3, 0};

TEST_F(DrawMeshTest, DrawsIndexedTrianglesClippedByTheScissor) {
    Material material(std::string("Test/VertexColor"));
    RenderTexture target(8, 8);
    struct Case {
        bool scissor;
        Rect rect;
        int expected;
        const char* what;
    };
    // A pixel counts as inside when its centre is. The third scissor runs from x = 1.4 to 3.6 and
    // holds the centres 1.5, 2.5 and 3.5: 3 columns of 8 rows, 24 pixels.
    const Case cases[] = {
        {false, {}, 64, "the whole target"},
        {true, {2, 2, 4, 3}, 12, "a 4 x 3 scissor"},
        {true, {1.4f, 0, 2.2f, 8}, 24, "pixels whose centres are inside: columns 1..3"},
        {true, {-5, -5, 100, 100}, 64, "a scissor past the target"},
        {true, {3, 3, 0, 4}, 0, "an empty scissor"},
    };
    for (const Case& c : cases) {
        // The cases share one target, so red left by the case before would be counted again
        // without this clear.
        target.Clear(false, true, Color::clear);
        MeshDraw d = PixelDraw(&target, &material);
        // The flag, not the rectangle, turns clipping on: an empty rectangle with the flag off
        // draws all 64 pixels, while one of zero width with it on draws none.
        d.hasScissor = c.scissor;
        d.scissor = c.rect;
        Graphics::DrawMesh(d, kQuad, kQuadIndices);
        EXPECT_EQ(Count(target, Color::red), c.expected) << c.what;
    }
}

TEST_F(DrawMeshTest, ModelMatrixOverridesAndBadIndices) {
    Material material(std::string("Test/Tint"));
    material.SetColor("_Tint", Color::blue);
    Material overrides(std::string(), "overrides");
    overrides.SetColor("_Tint", Color::green);
    RenderTexture target(8, 8);
    target.Clear(false, true, Color::clear);
    MeshDraw d = PixelDraw(&target, &material);
    // Half the size, moved to the top-right quarter.
    d.model = Matrix4x4::TRS({4, 4, 0}, Quaternion::identity, {0.5f, 0.5f, 1});
    // Scaling comes before the move, so the corners 0 and 8 land on 4 and 8: a block of 4 x 4
    // pixels that holds (6, 6) but not (1, 1).
    Graphics::DrawMesh(d, kQuad, kQuadIndices);
    EXPECT_EQ(Count(target, Color::blue), 16);
    EXPECT_EQ(target.GetPixel(6, 6), Color::blue);
    EXPECT_EQ(target.GetPixel(1, 1), Color::clear);

    d.overrides = &overrides;
    // No clear is needed first: the same 16 pixels are drawn again and turn from blue to green.
    Graphics::DrawMesh(d, kQuad, kQuadIndices);
    EXPECT_EQ(Count(target, Color::green), 16) << "the overrides win over the material";

    // A triangle with an index out of range is dropped; the good one still draws.
    target.Clear(false, true, Color::clear);
    d.model = Matrix4x4::identity;
    // Read in threes: 0, 1, 2 is good, 2, 3, 9 points past the four vertices, and -1, 0, 1 starts
    // below zero.
    Graphics::DrawMesh(d, kQuad, std::vector<int>{0, 1, 2, 2, 3, 9, -1, 0, 1});
    // The overrides are still set, hence green. Above the diagonal lie 7 + 6 + ... + 1 = 28
    // pixels; the 8 whose centres are right on it belong to the other triangle, so they stay
    // clear.
    EXPECT_EQ(Count(target, Color::green), 28) << "one triangle of the quad: the pixels above its diagonal";
    d.material = nullptr;
    Graphics::DrawMesh(d, kQuad, kQuadIndices); // nothing to draw with: nothing happens
}

TEST_F(DrawMeshTest, CameraHookRunsAfterTheSpritesWithItsTargetAndViewport) {
    RenderTexture target(20, 10);
    GameObject* go = GameObject::Create("Camera");
    auto* camera = go->AddComponent<Camera>();
    camera->targetTexture = &target;
    // The right half of a 20 x 10 target, which the hook must receive in pixels: x from 10, 10
    // wide and 10 high.
    camera->rect = {0.5f, 0, 0.5f, 1};
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = Color::black;
    int calls = 0;
    // The hook is set for the class, not for one camera, and it captures locals by reference, so
    // it must not run after this test has returned.
    Camera::SetAfterSpritesHook([&](Camera& c, RenderTexture* t, Rect viewport) {
        ++calls;
        EXPECT_EQ(&c, camera);
        EXPECT_EQ(Camera::current(), camera);
        EXPECT_EQ(t, &target);
        EXPECT_EQ(viewport, (Rect{10, 0, 10, 10}));
        EXPECT_EQ(t->GetPixel(15, 5), Color::black) << "the clear is done";
    });
    camera->Render();
    EXPECT_EQ(calls, 1);
    // The reset must drop the hook. If it still ran for the second camera, calls would reach 2,
    // and its check of c against the now null pointer would fail too.
    Engine::Reset();
    camera = nullptr;
    GameObject* again = GameObject::Create("Camera");
    again->AddComponent<Camera>()->targetTexture = &target;
    again->GetComponent<Camera>()->Render();
    EXPECT_EQ(calls, 1) << "the reset dropped the hook";
}

} // namespace
