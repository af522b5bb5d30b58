// Scripts driving cameras and render textures, and reading textures back as PNG bytes.
#include <gtest/gtest.h>

#include "binding/LuaState.h"
#include "binding/MemoryClient.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "support/LuaEval.h"

namespace {
using namespace engine;

// Hosts a Lua state in a component beside a main camera. Run and Eval share that state, so a
// global set by one chunk can be read by later expressions and by DecodeGlobal.
class RenderApiLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A camera without a target texture takes its pixel size from the screen, so this fixes
        // the 200 x 100 that the conversions below count on.
        Screen::SetResolution(200, 100);
        client = GameObject::Create("host")->AddComponent<testing_support::MemoryClient>();
        ASSERT_NE(client->State(), nullptr);
        GameObject* go = GameObject::Create("cam");
        go->SetTag("MainCamera");
        go->transform()->SetPosition({0, 0, -10});
        camera = go->AddComponent<Camera>();
    }
    // A failing expression gives back its error message as the string, which lets tests look for
    // the text of an error.
    std::string Eval(const std::string& expression) {
        return testing_support::EvalToString(client->State()->L(), expression);
    }
    // A failed ASSERT leaves only this function: the test is marked as failed, but its body goes
    // on with the next line.
    void Run(const std::string& chunk) { ASSERT_TRUE(client->DoString(chunk, "=test")); }
    // The PNG file a script left in a global string, decoded.
    std::unique_ptr<Texture2D> DecodeGlobal(const char* name, std::string* error) {
        // The global must hold a string. Its length is asked for because PNG data contains zero
        // bytes, and the value stays on the stack until decoding is done, as the pointer belongs
        // to Lua.
        lua_State* L = client->State()->L();
        lua_getglobal(L, name);
        size_t size = 0;
        const char* bytes = lua_tolstring(L, -1, &size);
        auto image = Texture2D::FromImage(std::span(reinterpret_cast<const uint8_t*>(bytes), size), name, error);
        lua_pop(L, 1);
        return image;
    }

    // Declared ahead of the pointers and built before SetUp creates any object. The two pointers
    // below own nothing.
    EngineScope scope;
    binding::LuaClient* client = nullptr;
    Camera* camera = nullptr;
};

TEST_F(RenderApiLuaTest, CameraFieldsConversionsAndRays) {
    Run(R"(
        cam = Camera.main
        cam.orthographic = true
        cam.orthographicSize = 5
        cam.clearFlags = 1
        cam.backgroundColor = Color.New(1, 0, 0, 1)
        cam.depthTextureMode = 1
    )");
    // Scripts pass enums as plain numbers: the 1s above must arrive as SolidColor and as the Depth
    // bit.
    EXPECT_TRUE(camera->orthographic);
    EXPECT_EQ(camera->clearFlags, CameraClearFlags::SolidColor);
    EXPECT_EQ(camera->backgroundColor, Color::red);
    EXPECT_TRUE(camera->depthTextureMode & DepthTextureMode::Depth);
    EXPECT_EQ(Eval("cam.pixelWidth .. 'x' .. cam.pixelHeight .. ' ' .. cam.aspect"), "200x100 2");
    // Half the height is 5 and half the width 10. So x = (-5 + 10) / 20 * 200 = 50, y = (2.5 + 5)
    // / 10 * 100 = 75, and z is the distance from the camera, 3 + 10 = 13.
    EXPECT_EQ(Eval("cam:WorldToScreenPoint(Vector3.New(-5, 2.5, 3))"), Eval("Vector3.New(50, 75, 13)"));
    EXPECT_EQ(Eval("cam:ScreenToWorldPoint(Vector3.New(50, 75, 13))"), Eval("Vector3.New(-5, 2.5, 3)"));
    Run("ray = cam:ScreenPointToRay(Vector3.New(50, 75, 0))");
    EXPECT_EQ(Eval("ray.direction"), Eval("Vector3.New(0, 0, 1)"));
    // The ray starts at the near plane, 0.3 in front of the camera: -10 + 0.3 = -9.7. Rounding to
    // tenths keeps float error out of the comparison.
    EXPECT_EQ(Eval("math.floor(ray.origin.z * 10 + 0.5)"), "-97");
    EXPECT_NE(Eval("cam:ScreenPointToRay(1)").find("expected camera"), std::string::npos);
    // Set only while a camera renders, so a script outside of that reads nil.
    EXPECT_EQ(Eval("Camera.current"), "nil");
}

TEST_F(RenderApiLuaTest, ScriptsRenderIntoTexturesAndEncodeThem) {
    Run(R"(
        rt = RenderTexture.New(8, 4, 24)
        cam = Camera.main
        cam.targetTexture = rt
        cam.clearFlags = 1
        cam.backgroundColor = Color.New(0, 1, 0, 1)
        cam:Render()
        png = rt:EncodeToPNG()
        tmp = RenderTexture.GetTemporary(4, 4)
        RenderTexture.active = tmp
    )");
    EXPECT_EQ(Eval("rt.width .. 'x' .. rt.height .. ' ' .. rt.depth"), "8x4 24");
    // A PNG file starts with a byte that is no text, followed by these three letters.
    EXPECT_EQ(Eval("png:sub(2, 4)"), "PNG");
    std::string error;
    auto image = DecodeGlobal("png", &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width(), 8);
    EXPECT_EQ(image->GetPixel(3, 2), Color::green);

    EXPECT_EQ(Eval("RenderTexture.active == tmp"), "true");
    // Releasing the temporary that is active must also unset it as the target, or later drawing
    // would go to a texture already handed back.
    Run("RenderTexture.ReleaseTemporary(tmp)");
    EXPECT_EQ(Eval("RenderTexture.active"), "nil");
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);

    // A size that is no image is the calling script's error, not a silent one-pixel texture.
    for (const char* call : {"RenderTexture.New(0, 4)", "RenderTexture.New(8, -1)", "RenderTexture.GetTemporary(0, 0)",
                             "RenderTexture.New(100000, 2)"}) {
        // pcall returns false and then the message, and select picks the message. Had the call
        // succeeded, the second value would be the texture and the search would fail.
        const std::string result = Eval(std::string("select(2, pcall(function() return ") + call + " end))");
        EXPECT_NE(result.find("is not 1..8192 on each side"), std::string::npos) << call << ": " << result;
    }
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0) << "a refused temporary is not taken";
}

TEST_F(RenderApiLuaTest, TexturesEncodeToPngBytes) {
    Texture2D texture(3, 2, TextureFormat::RGBA32, false, "tex");
    texture.SetPixel(2, 1, Color::blue);
    // The renderer is given a bare pointer, so this sprite and the texture under it have to stay
    // alive until the script has encoded the image.
    auto sprite = Sprite::Create(&texture, {0, 0, 3, 2}, {0.5f, 0.5f});
    GameObject::Create("s")->AddComponent<SpriteRenderer>()->sprite = sprite.get();
    Run("png = GameObject.Find('s'):GetComponent('SpriteRenderer').sprite.texture:EncodeToPNG()");
    EXPECT_EQ(Eval("png:sub(2, 4)"), "PNG");
    std::string error;
    auto image = DecodeGlobal("png", &error);
    ASSERT_TRUE(image) << error;
    // The one blue pixel is in the top-right corner, so an image flipped either way would put it
    // somewhere else.
    EXPECT_EQ(image->GetPixel(2, 1), Color::blue);
    EXPECT_EQ(image->GetPixel(0, 0), Color::clear);
}

} // namespace
