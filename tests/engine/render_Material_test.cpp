/*
 * Checks materials read from bundle entries, changed from code, and rejected when their JSON is
 * wrong. The fixture writes two textures and a material that refers to them into an in-memory
 * bundle, and the first test reads that material back through its getters. The second uses a
 * material made directly, to pin down what getters return for absent properties and for properties
 * of another kind. The last feeds bad JSON to Material::FromJson and looks for the part of the
 * message that tells the author what to correct.
 */
#include "engine/render/Material.h"

#include <gtest/gtest.h>

#include "AssetFiles.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/Log.h"

namespace {
using namespace engine;
using asset_files::AsString;
using asset_files::Png;

const std::string kNoise = "Assets/Vaskor/Art/Shader/Tex/noise.png";
const std::string kMask = "Assets/Vaskor/Art/Shader/Tex/mask.png";

class MaterialTest : public ::testing::Test {
protected:
    void SetUp() override {
        BundleWriter writer("shader/fog");
        writer.Add(kNoise, AssetType::Texture, AsString(Png(2, 2, 4, [](int, int) { return Color::gray; })));
        writer.Add(kMask, AssetType::Texture, AsString(Png(2, 2, 3, [](int, int) { return Color::red; })));
        // The JSON carries the edge cases that the first test reads: vectors of two, three and
        // four numbers, a null texture and a keyword listed twice. The raw string is closed and
        // reopened around each texture path to splice it in.
        writer.Add("Assets/Vaskor/Art/Shader/Fog.mat", AssetType::Material,
                   std::string(R"({
            "shader": "Vaskor/FogBlur",
            "properties": {"_Color": [1, 0.5, 0, 0.25], "_Tint": [0.2, 0.4, 0.6], "_Width": 2.5,
                           "_Offset": [1, 2, 3, 4], "_Scroll": [5, 6], "_MainTex": {"$asset": ")" +
                               kNoise + R"("},
                           "_MaskTex": {"$asset": ")" +
                               kMask + R"("}, "_Detail": null},
            "keywords": ["FOG_ON", "BLUR_HIGH", "FOG_ON"]})"));
        std::string error;
        mBundle = AssetBundle::LoadFromMemory(writer.ToBytes(), "shader/fog", &error);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use mBundle
        // without a null check.
        ASSERT_TRUE(mBundle) << error;
    }

    // Declared ahead of the bundle, so it exists before SetUp opens the bundle and is destroyed
    // after it.
    asset_files::AssetObjects mRegistered;
    std::unique_ptr<AssetBundle> mBundle;
};

TEST_F(MaterialTest, AMaterialEntryCarriesShaderPropertiesTexturesAndKeywords) {
    auto* material = mBundle->LoadAsset<Material>("Assets/Vaskor/Art/Shader/Fog.mat");
    ASSERT_TRUE(material);
    EXPECT_EQ(material->GetName(), "Fog");
    EXPECT_STREQ(material->TypeName(), "Material");
    EXPECT_EQ(material->shader(), "Vaskor/FogBlur");
    EXPECT_EQ(material->GetColor("_Color"), Color(1, 0.5f, 0, 0.25f));
    EXPECT_EQ(material->color(), Color(1, 0.5f, 0, 0.25f));
    EXPECT_EQ(material->GetColor("_Tint"), Color(0.2f, 0.4f, 0.6f, 1)) << "three numbers: an opaque colour";
    // The same three stored numbers as above: a missing fourth component reads as 1 in a colour
    // but as 0 in a vector.
    EXPECT_EQ(material->GetVector("_Tint"), (Vector4{0.2f, 0.4f, 0.6f, 0}));
    EXPECT_EQ(material->GetVector("_Scroll"), (Vector4{5, 6, 0, 0}));
    EXPECT_EQ(material->GetVector("_Offset"), (Vector4{1, 2, 3, 4}));
    EXPECT_EQ(material->GetFloat("_Width"), 2.5f);
    // This compares pointers, so the material must hold the very object the bundle hands out, not
    // a second decoded copy.
    EXPECT_EQ(material->mainTexture(), mBundle->LoadAsset(kNoise, AssetType::Texture));
    EXPECT_EQ(material->GetTexture("_MaskTex"), mBundle->LoadAsset(kMask, AssetType::Texture));
    // A null in the JSON still defines the property, so it exists and is listed as a texture while
    // its value is null.
    EXPECT_TRUE(material->HasProperty("_Detail"));
    EXPECT_EQ(material->GetTexture("_Detail"), nullptr);
    // Names come back sorted, not in JSON order, where _Detail is last. Colours, vectors and
    // floats are left out.
    EXPECT_EQ(material->GetTexturePropertyNames(), (std::vector<std::string>{"_Detail", "_MainTex", "_MaskTex"}));
    // Keywords keep the order of first appearance, so the second FOG_ON is dropped and the list is
    // not sorted.
    EXPECT_EQ(material->shaderKeywords(), (std::vector<std::string>{"FOG_ON", "BLUR_HIGH"}));
    EXPECT_TRUE(material->IsKeywordEnabled("BLUR_HIGH"));
    // Keyword names are case-sensitive.
    EXPECT_FALSE(material->IsKeywordEnabled("fog_on"));

    std::vector<const Object*> seen;
    material->VisitAssetReferences([&](const Object* o) { seen.push_back(o); });
    // References are visited in the order of their property names, and the empty _Detail is
    // skipped, so a visitor sees two objects and no null.
    EXPECT_EQ(seen, (std::vector<const Object*>{material->mainTexture(), material->GetTexture("_MaskTex")}));
}

TEST_F(MaterialTest, PropertiesAndKeywordsChangeFromCode) {
    // A material needs no bundle: this one is built with a shader name and an object name and
    // starts without properties.
    Material material("UI/Default", "m");
    EXPECT_FALSE(material.HasProperty("_Width"));
    EXPECT_EQ(material.GetFloat("_Width"), 0);
    EXPECT_EQ(material.color(), Color::white) << "no _Color: white";
    material.SetFloat("_Width", 3);
    material.SetColor("_Color", Color::green);
    material.SetVector("_Offset", {1, 2, 3, 4});
    EXPECT_EQ(material.GetFloat("_Width"), 3);
    EXPECT_EQ(material.GetColor("_Color"), Color::green);
    EXPECT_EQ(material.GetVector("_Color"), (Vector4{0, 1, 0, 1})) << "colours and vectors are one kind";
    EXPECT_EQ(material.GetColor("_Offset"), Color(1, 2, 3, 4));
    // Getters do not convert between kinds: asking a colour for a float gives 0, just as an absent
    // property does, and asking a float for a texture gives null.
    EXPECT_EQ(material.GetFloat("_Color"), 0) << "another kind reads as nothing";
    EXPECT_EQ(material.GetTexture("_Width"), nullptr);
    // One name holds one value, so storing a float discards the colour that was there.
    material.SetFloat("_Color", 7);
    EXPECT_EQ(material.GetFloat("_Color"), 7) << "setting replaces the kind";
    // The property exists but holds a float, so it reads as clear. The white seen earlier is what
    // color() gives when there is no _Color at all.
    EXPECT_EQ(material.GetColor("_Color"), Color::clear);

    // The texture lives on the stack, so the material may refer to it but must not delete it.
    Texture2D texture(1, 1);
    material.SetTexture("_MainTex", &texture);
    EXPECT_EQ(material.mainTexture(), &texture);

    material.EnableKeyword("A");
    material.EnableKeyword("B");
    // Enabling a keyword again neither adds a second entry nor moves the first one.
    material.EnableKeyword("A");
    EXPECT_EQ(material.shaderKeywords(), (std::vector<std::string>{"A", "B"}));
    material.DisableKeyword("A");
    // C was not enabled, so this must leave the list as it is.
    material.DisableKeyword("C");
    EXPECT_FALSE(material.IsKeywordEnabled("A"));
    EXPECT_EQ(material.shaderKeywords(), std::vector<std::string>{"B"});
    material.SetShader("Vaskor/Other");
    EXPECT_EQ(material.shader(), "Vaskor/Other");
}

TEST_F(MaterialTest, BadMaterialEntriesAreClearErrors) {
    // Each problem is a fragment of the expected message, which leaves the rest of the wording
    // free, but the path to the bad value must be right, down to the element in "_V[1]". Fog.mat
    // does sit in the fixture's open bundle; its row still fails because a texture is looked up at
    // that path, and the entry there is a material.
    struct Case {
        const char* what;
        std::string json;
        const char* problem;
    } cases[] = {
        {"not JSON", "{", "not valid JSON"},
        {"a string", "\"x\"", "not a JSON object"},
        {"no shader", "{\"properties\": {}}", "\"shader\" must be a shader name"},
        {"shader a number", "{\"shader\": 1}", "\"shader\" must be a shader name"},
        {"properties an array", "{\"shader\": \"S\", \"properties\": []}", "\"properties\" must be an object"},
        {"a string property", "{\"shader\": \"S\", \"properties\": {\"_Name\": \"x\"}}",
         "\"properties._Name\" must be a number, an array of 2 to 4 numbers"},
        {"a bool property", "{\"shader\": \"S\", \"properties\": {\"_On\": true}}", "\"properties._On\" must be"},
        {"a vector of 5", "{\"shader\": \"S\", \"properties\": {\"_V\": [1, 2, 3, 4, 5]}}",
         "\"properties._V\" must be an array of 2 to 4 numbers"},
        {"a vector of 1", "{\"shader\": \"S\", \"properties\": {\"_V\": [1]}}", "array of 2 to 4 numbers"},
        {"a vector with null", "{\"shader\": \"S\", \"properties\": {\"_V\": [1, null]}}",
         "\"properties._V[1]\" must be a number"},
        {"an object not a reference", "{\"shader\": \"S\", \"properties\": {\"_T\": {\"path\": \"x\"}}}",
         "\"properties._T\" must be"},
        {"a texture in no bundle", "{\"shader\": \"S\", \"properties\": {\"_T\": {\"$asset\": \"Assets/none.png\"}}}",
         "\"properties._T\": texture 'Assets/none.png' is in no open bundle"},
        {"a reference to a material",
         "{\"shader\": \"S\", \"properties\": {\"_T\": {\"$asset\": \"" +
             std::string("Assets/Vaskor/Art/Shader/Fog.mat") + "\"}}}",
         "texture 'Assets/Vaskor/Art/Shader/Fog.mat' is in no open bundle"},
        {"keywords a string", "{\"shader\": \"S\", \"keywords\": \"A\"}", "\"keywords\" must be an array"},
        {"a keyword a number", "{\"shader\": \"S\", \"keywords\": [\"A\", 2]}",
         "\"keywords\" must hold non-empty names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new string for each row, so a message left by an earlier row cannot satisfy this one.
        std::string error;
        EXPECT_FALSE(Material::FromJson(c.json, "m", &error));
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
}

} // namespace
