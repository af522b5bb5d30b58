// Reads arbitrary bytes as an object template and as a scene, and builds whatever reads: the reader must
// refuse bad input with a message and never crash, recurse without bound or build a tree that breaks;
// a built tree that can be written must read back and be written again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectTemplate.h"

namespace fuzztpl {

enum class Shade : int8_t { Dark = -1, Light = 1 };

class Asset : public engine::Object {
public:
    static constexpr const char* kTypeName = "FuzzAsset";
    const char* TypeName() const override { return kTypeName; }
};

// One field of every kind, so mutations reach each value reader.
class Everything : public engine::Component {
public:
    const char* TypeName() const override { return "Fuzz.Everything"; }
    bool b = false;
    int8_t i8 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    float f = 0;
    double d = 0;
    std::string s;
    engine::Vector2 v2;
    engine::Vector3 v3;
    engine::Vector4 v4;
    engine::Color c;
    engine::Quaternion q;
    Shade shade = Shade::Dark;
    engine::Handle<engine::GameObject> object;
    engine::Handle<Everything> peer;
    engine::Handle<engine::Transform> transform;
    engine::Handle<Asset> asset;
    std::vector<float> floats;
    std::vector<engine::Handle<engine::GameObject>> objects;
    std::vector<engine::Handle<Asset>> assets;
};

class Once : public engine::Component {
public:
    const char* TypeName() const override { return "Fuzz.Once"; }
    bool AllowMultiple() const override { return false; }
};

VASKOR_COMPONENT(Everything, "Fuzz.Everything", f.Field("b", &Everything::b); f.Field("i8", &Everything::i8);
                 f.Field("u32", &Everything::u32); f.Field("i64", &Everything::i64); f.Field("f", &Everything::f);
                 f.Field("d", &Everything::d); f.Field("s", &Everything::s); f.Field("v2", &Everything::v2);
                 f.Field("v3", &Everything::v3); f.Field("v4", &Everything::v4); f.Field("c", &Everything::c);
                 f.Field("q", &Everything::q);
                 f.Enum("shade", &Everything::shade, {{"Dark", Shade::Dark}, {"Light", Shade::Light}});
                 f.Field("object", &Everything::object); f.Field("peer", &Everything::peer);
                 f.Field("transform", &Everything::transform); f.Field("asset", &Everything::asset);
                 f.Field("floats", &Everything::floats); f.Field("objects", &Everything::objects);
                 f.Field("assets", &Everything::assets);)
VASKOR_COMPONENT(Once, "Fuzz.Once", )

} // namespace fuzztpl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        engine::Log::SetSink(nullptr);
        return true;
    }();
    (void)quiet;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto tmpl = engine::ObjectTemplate::Parse(text, "fuzz.prefab", &error);
    auto scene = engine::ObjectTemplate::ParseScene(text, "fuzz.unity", &error);
    // Building is bounded by what the input can describe; very large trees only cost time here.
    // What was built and could be written must read back.
    if (tmpl && tmpl->ObjectCount() <= 2000) {
        engine::GameObject* root = tmpl->InstantiateRoots().front();
        std::string written = engine::ObjectTemplate::WriteTemplate(*root, &error);
        if (!written.empty()) {
            auto again = engine::ObjectTemplate::Parse(written, "written.prefab", &error);
            if (!again) __builtin_trap();
            engine::GameObject* copy = again->InstantiateRoots().front();
            // Not compared byte for byte: a transform normalises its rotation, which may move the last bit.
            if (engine::ObjectTemplate::WriteTemplate(*copy, &error).empty()) __builtin_trap();
        }
    }
    if (scene && scene->ObjectCount() <= 2000) {
        std::vector<engine::GameObject*> roots = scene->InstantiateRoots();
        std::string written = engine::ObjectTemplate::WriteScene(roots, &error);
        if (!written.empty() && !engine::ObjectTemplate::ParseScene(written, "written.unity", &error)) __builtin_trap();
    }
    engine::Engine::Reset();
    return 0;
}
