#include "engine/render/Graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace {
using namespace engine;

void ExpectColor(Color actual, Color expected, const std::string& where, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    EXPECT_NEAR(actual.a, expected.a, tolerance) << where;
}

Color Solid(const FragmentInput&, const ShaderContext& ctx) { return ctx.GetColor("_Color"); }
Color UvAsColor(const FragmentInput& in, const ShaderContext&) { return {in.uv.x, in.uv.y, 0, 1}; }
Color Varying0(const FragmentInput& in, const ShaderContext&) {
    return {in.varying[0].x, in.varying[0].y, in.varying[0].z, in.varying[0].w};
}

// As the fog's full-screen pass does: z holds a corner index, and the vertex function looks the
// corner's value up in a matrix row and hands it on.
VertexOutput CornerRow(const VertexInput& in, const ShaderContext& ctx) {
    VertexOutput out = DefaultVertex({{in.position.x, in.position.y, 0}, in.uv, in.color}, ctx);
    const Matrix4x4 rows = ctx.GetMatrix("_Corners");
    out.varying[0] = rows.GetRow(static_cast<int>(in.position.z));
    return out;
}

class GraphicsTest : public ::testing::Test {
protected:
    EngineScope mScope;
};

TEST_F(GraphicsTest, BlitCopiesAndScalesTextures) {
    Texture2D image(2, 2, TextureFormat::RGBA32);
    image.SetPixels(std::vector<Color>{Color::red, Color::green, Color::blue, Color::white});
    RenderTexture same(2, 2);
    Graphics::Blit(&image, &same);
    ExpectColor(same.GetPixel(0, 0), Color::red, "bottom-left");
    ExpectColor(same.GetPixel(1, 1), Color::white, "top-right");

    // Another size goes through the copy shader, sampled with the source's filter.
    image.SetFilterMode(FilterMode::Point);
    RenderTexture larger(4, 4);
    Graphics::Blit(&image, &larger);
    ExpectColor(larger.GetPixel(1, 1), Color::red, "scaled (1,1)");
    ExpectColor(larger.GetPixel(2, 0), Color::green, "scaled (2,0)");
    ExpectColor(larger.GetPixel(3, 3), Color::white, "scaled (3,3)");

    // Null destination: the screen buffer.
    Graphics::Blit(&same, nullptr);
    ExpectColor(RenderTexture::screen()->GetPixel(0, 0), Color::red, "screen");
}

TEST_F(GraphicsTest, BlitWithMaterialSetsMainTexAndRunsTheChosenPasses) {
    Shader::Register("Test/TwoPasses", {ShaderPass{nullptr, &Solid, BlendMode::Off, false, false, 0, "Red"},
                                        ShaderPass{nullptr, &UvAsColor, BlendMode::Alpha, false, false, 0, "Uv"}});
    Material material(Shader::Find("Test/TwoPasses"), "m");
    ASSERT_EQ(material.passCount(), 2);
    material.SetColor("_Color", Color::red);
    Texture2D source(1, 1);
    RenderTexture dest(4, 2);

    Graphics::Blit(&source, &dest, &material, 0);
    EXPECT_EQ(material.GetTexture("_MainTex"), &source);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) ExpectColor(dest.GetPixel(x, y), Color::red, "pass 0");

    // Pass 1 alone: uv over the destination, at pixel centres.
    Graphics::Blit(&source, &dest, &material, 1);
    ExpectColor(dest.GetPixel(0, 0), {0.125f, 0.25f, 0, 1}, "pass 1 (0,0)");
    ExpectColor(dest.GetPixel(3, 1), {0.875f, 0.75f, 0, 1}, "pass 1 (3,1)");

    // -1: every pass in order, the second blended over the first (alpha 1 replaces).
    dest.Clear(false, true, Color::clear);
    Graphics::Blit(&source, &dest, &material, -1);
    ExpectColor(dest.GetPixel(2, 0), {0.625f, 0.25f, 0, 1}, "all passes");
}

TEST_F(GraphicsTest, SamplersThroughAShader) {
    // Two texels, black and white, drawn over four pixels: u = 0.125, 0.375, 0.625, 0.875.
    Texture2D image(2, 1, TextureFormat::RGBA32);
    image.SetPixels(std::vector<Color>{Color::black, Color::white});
    Material material(std::string("Unlit/Texture"));
    RenderTexture dest(4, 1);
    struct Case {
        FilterMode filter;
        TextureWrapMode wrap;
        float expected[4];
    };
    const Case cases[] = {
        {FilterMode::Point, TextureWrapMode::Clamp, {0, 0, 1, 1}},
        {FilterMode::Bilinear, TextureWrapMode::Clamp, {0, 0.25f, 0.75f, 1}},
        // Repeat: the first pixel blends with the last texel across the edge.
        {FilterMode::Bilinear, TextureWrapMode::Repeat, {0.25f, 0.25f, 0.75f, 0.75f}},
    };
    for (const Case& c : cases) {
        image.SetFilterMode(c.filter);
        image.SetWrapMode(c.wrap);
        Graphics::Blit(&image, &dest, &material);
        for (int x = 0; x < 4; ++x) {
            const float v = c.expected[x];
            ExpectColor(dest.GetPixel(x, 0), {v, v, v, 1},
                        "filter " + std::to_string(int(c.filter)) + " wrap " + std::to_string(int(c.wrap)) + " pixel " +
                            std::to_string(x));
        }
    }
}

TEST_F(GraphicsTest, GLQuadCarriesCornerIndicesInZ) {
    Shader::Register("Test/Corners", {ShaderPass{&CornerRow, &Varying0, BlendMode::Off, false, false, 0, ""}});
    Material material(Shader::Find("Test/Corners"));
    // Rows by corner index: 3 bottom-left, 2 bottom-right, 1 top-right, 0 top-left; the values are
    // the corner's (x, y), so the interpolated value at a pixel is its own position.
    Matrix4x4 rows;
    rows.SetRow(0, {0, 1, 0, 1});
    rows.SetRow(1, {1, 1, 0, 1});
    rows.SetRow(2, {1, 0, 0, 1});
    rows.SetRow(3, {0, 0, 0, 1});
    material.SetMatrix("_Corners", rows);

    RenderTexture target(4, 4);
    RenderTexture::SetActive(&target);
    ASSERT_TRUE(material.SetPass(0));
    GL::PushMatrix();
    GL::LoadOrtho();
    GL::Begin(GL::QUADS);
    GL::MultiTexCoord2(0, 0, 0);
    GL::Vertex3(0, 0, 3);
    GL::MultiTexCoord2(0, 1, 0);
    GL::Vertex3(1, 0, 2);
    GL::MultiTexCoord2(0, 1, 1);
    GL::Vertex3(1, 1, 1);
    GL::MultiTexCoord2(0, 0, 1);
    GL::Vertex3(0, 1, 0);
    GL::End();
    GL::PopMatrix();
    RenderTexture::SetActive(nullptr);

    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ExpectColor(target.GetPixel(x, y), {(x + 0.5f) / 4, (y + 0.5f) / 4, 0, 1},
                        "pixel " + std::to_string(x) + "," + std::to_string(y));
    EXPECT_FALSE(material.SetPass(1));
    EXPECT_FALSE(material.SetPass(-1));
}

// A blended quad over a part of the target: every pixel is covered once or not at all, so no pixel
// on the diagonal both triangles share is blended twice, and none is left out.
TEST_F(GraphicsTest, BlendedQuadsCoverEachPixelOnce) {
    Shader::Register("Test/Half", {ShaderPass{nullptr, &Solid, BlendMode::Alpha, false, false, 0, ""}});
    Material material(Shader::Find("Test/Half"));
    material.SetColor("_Color", {1, 1, 1, 0.5f});
    RenderTexture target(13, 11);
    target.Clear(false, true, Color::black);
    RenderTexture::SetActive(&target);
    material.SetPass(0);
    GL::LoadOrtho();
    // Two quads sharing an edge at x = 0.43, from odd fractions so edges cut through pixels.
    const float xs[3] = {0.07f, 0.43f, 0.91f};
    GL::Begin(GL::QUADS);
    for (int q = 0; q < 2; ++q) {
        GL::Vertex3(xs[q], 0.13f, 0);
        GL::Vertex3(xs[q + 1], 0.21f, 0);
        GL::Vertex3(xs[q + 1], 0.87f, 0);
        GL::Vertex3(xs[q], 0.79f, 0);
    }
    GL::End();
    RenderTexture::SetActive(nullptr);

    int covered = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x) {
            const float r = target.GetPixel(x, y).r;
            EXPECT_TRUE(r == 0.0f || r == 0.5f) << "pixel " << x << "," << y << " = " << r;
            covered += r == 0.5f;
        }
    EXPECT_GT(covered, 40);
    // A pixel whose centre is inside: (0.5 + 5) / 13 = 0.42 lies left of the shared edge.
    EXPECT_EQ(target.GetPixel(5, 5).r, 0.5f);
}

TEST_F(GraphicsTest, UnknownShadersDrawMagentaInBlitsAndGL) {
    LogCapture log;
    Material lost(std::string("Nope/NotRegistered"), "lost");
    EXPECT_EQ(lost.shaderObject(), nullptr);
    EXPECT_EQ(lost.passCount(), 1);
    Texture2D source(1, 1);
    RenderTexture blitted(2, 2);
    Graphics::Blit(&source, &blitted, &lost);
    ExpectColor(blitted.GetPixel(1, 1), Color::magenta, "blit");

    RenderTexture drawn(2, 2);
    RenderTexture::SetActive(&drawn);
    ASSERT_TRUE(lost.SetPass(0));
    GL::LoadOrtho();
    GL::Begin(GL::TRIANGLES);
    GL::Vertex3(0, 0, 0);
    GL::Vertex3(2, 0, 0);
    GL::Vertex3(0, 2, 0);
    GL::End();
    RenderTexture::SetActive(nullptr);
    ExpectColor(drawn.GetPixel(0, 1), Color::magenta, "GL triangles");
    EXPECT_EQ(log.Count("Nope/NotRegistered"), 1u) << "named once";
}

// A floor seen in perspective: the uv at each pixel is where that pixel's ray meets the floor, not
// an even blend across the screen.
TEST_F(GraphicsTest, InterpolationIsPerspectiveCorrect) {
    Shader::Register("Test/Uv", {ShaderPass{nullptr, &UvAsColor, BlendMode::Off, false, false, 0, ""}});
    Material material(Shader::Find("Test/Uv"));
    const int size = 16;
    RenderTexture target(size, size);
    RenderTexture::SetActive(&target);
    material.SetPass(0);
    GL::LoadProjectionMatrix(Matrix4x4::Perspective(90, 1, 0.1f, 100));
    GL::LoadIdentity();
    // The floor y = -1 from 1 to 3 in front (view space looks down -z), 2 wide.
    GL::Begin(GL::QUADS);
    GL::TexCoord2(0, 0);
    GL::Vertex3(-1, -1, -1);
    GL::TexCoord2(1, 0);
    GL::Vertex3(1, -1, -1);
    GL::TexCoord2(1, 1);
    GL::Vertex3(1, -1, -3);
    GL::TexCoord2(0, 1);
    GL::Vertex3(-1, -1, -3);
    GL::End();
    RenderTexture::SetActive(nullptr);

    int checked = 0;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            // The ray through the pixel centre (tan 45 = 1) meets y = -1 at distance t.
            const float dx = (px + 0.5f) / size * 2 - 1, dy = (py + 0.5f) / size * 2 - 1;
            if (dy >= -0.05f) continue;
            const float t = -1 / dy, x = dx * t;
            if (std::abs(x) > 0.95f || t < 1.05f || t > 2.95f) continue; // well inside the quad
            ExpectColor(target.GetPixel(px, py), {(x + 1) / 2, (t - 1) / 2, 0, 1},
                        "pixel " + std::to_string(px) + "," + std::to_string(py), 1e-3f);
            ++checked;
        }
    EXPECT_GT(checked, 20);
}

TEST_F(GraphicsTest, GLWithoutAPassDrawsNothingAndSaysSoOnce) {
    LogCapture log;
    RenderTexture target(2, 2);
    RenderTexture::SetActive(&target);
    for (int i = 0; i < 2; ++i) {
        GL::Begin(GL::QUADS);
        GL::Vertex3(0, 0, 0);
        GL::Vertex3(1, 0, 0);
        GL::Vertex3(1, 1, 0);
        GL::Vertex3(0, 1, 0);
        GL::End();
    }
    EXPECT_EQ(log.Count("no material pass selected"), 1u);
    ExpectColor(target.GetPixel(0, 0), Color::clear, "untouched");
    RenderTexture::SetActive(nullptr);
}

// The default vertex function maps through the matrices; with depth on, the nearer quad wins
// whatever the order it is drawn in.
TEST_F(GraphicsTest, DepthTestKeepsTheNearerQuad) {
    Shader::Register("Test/Depth", {ShaderPass{nullptr, &Solid, BlendMode::Off, true, true, 0, ""}});
    Material nearMat(Shader::Find("Test/Depth")), farMat(Shader::Find("Test/Depth"));
    nearMat.SetColor("_Color", Color::red);
    farMat.SetColor("_Color", Color::blue);
    RenderTexture target(4, 4, 24);
    RenderTexture::SetActive(&target);
    GL::LoadOrtho(); // z -100..100: view z 10 is nearer than view z -10
    auto quad = [](float z) {
        GL::Begin(GL::QUADS);
        GL::Vertex3(0, 0, z);
        GL::Vertex3(1, 0, z);
        GL::Vertex3(1, 1, z);
        GL::Vertex3(0, 1, z);
        GL::End();
    };
    nearMat.SetPass(0);
    quad(10);
    farMat.SetPass(0);
    quad(-10);
    ExpectColor(target.GetPixel(1, 1), Color::red, "near drawn first");
    EXPECT_NEAR(target.depthPixels()[5], 0.45f, 1e-5f); // (-10 + 100) / 200, as the clear was 1
    RenderTexture::SetActive(nullptr);
}

TEST(ShaderTest, PropertyIdsGlobalsAndMaterialFallback) {
    EngineScope scope;
    const int id = Shader::PropertyToID("_TestStrength");
    EXPECT_EQ(Shader::PropertyToID("_TestStrength"), id);
    EXPECT_NE(Shader::PropertyToID("_TestOther"), id);
    EXPECT_EQ(Shader::PropertyName(id), "_TestStrength");

    Material material(std::string("Unlit/Color"));
    ShaderContext ctx(&material);
    EXPECT_EQ(ctx.GetFloat(id), 0);
    Shader::SetGlobalFloat("_TestStrength", 2.5f);
    EXPECT_EQ(ctx.GetFloat(id), 2.5f) << "globals fill in what the material lacks";
    material.SetFloat(id, 4);
    EXPECT_EQ(ctx.GetFloat("_TestStrength"), 4) << "the material wins";
    EXPECT_EQ(material.GetVector(id), Vector4{}) << "another kind reads as zero";

    Texture2D texture(1, 1);
    Shader::SetGlobalTexture("_TestTex", &texture);
    EXPECT_EQ(ctx.GetTexture("_TestTex"), &texture);
    Engine::Reset();
    EXPECT_EQ(Shader::GetGlobalTexture("_TestTex"), nullptr) << "a reset forgets globals";
    EXPECT_EQ(Shader::PropertyToID("_TestStrength"), id) << "ids stay";
}

TEST(SamplerTest, FloorToIntMatchesFloorAndClampsTheRest) {
    const struct {
        float v;
        int expected;
    } cases[] = {{0, 0},
                 {0.99f, 0},
                 {-0.25f, -1},
                 {-1, -1},
                 {-1.5f, -2},
                 {255.5f, 255},
                 {3e9f, 2000000000},
                 {-3e9f, -2000000000},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {std::numeric_limits<float>::infinity(), 2000000000}};
    for (const auto& c : cases) EXPECT_EQ(FloorToInt(c.v), c.expected) << c.v;
}

TEST(ShaderTest, LinearDepthFromDeviceDepth) {
    ShaderContext ctx;
    ctx.nearClip = 1;
    ctx.farClip = 11;
    // Eye depth 6: device depth f (z - n) / ((f - n) z) = 55 / 60.
    const float device = 55.0f / 60.0f;
    EXPECT_NEAR(ctx.LinearEyeDepth(device), 6, 1e-4);
    EXPECT_NEAR(ctx.Linear01Depth(device), 6.0f / 11, 1e-5);
    EXPECT_NEAR(ctx.Linear01Depth(0), 1.0f / 11, 1e-6);
    EXPECT_NEAR(ctx.Linear01Depth(1), 1, 1e-6);
    ctx.orthographic = true;
    EXPECT_NEAR(ctx.Linear01Depth(0.5f), 0.5f, 1e-6);
    EXPECT_NEAR(ctx.LinearEyeDepth(0.5f), 6, 1e-5);
}

} // namespace
