/*
 * Exposes the engine's cameras and render textures to Lua by registering two classes on a
 * LuaState. Small free functions adapt engine fields and methods to signatures the LuaClass
 * builder can bind, and the registration function at the end chains them onto their script names.
 * Two camera calls return a ray as a plain Lua table, so they are raw Lua functions that read
 * their own arguments. Requested texture sizes are checked here before the engine sees them, and a
 * bad one is thrown as a ScriptError.
 */
#include "binding/RenderApiLua.h"

#include "binding/LuaClass.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"

namespace binding {
namespace {
using binding::detail::ScriptError;
using engine::Camera;
using engine::RenderTexture;
using engine::Vector3;

// Camera fields as properties.
#define VASKOR_CAMERA_FIELD(Type, field, Name)                                                                         \
    Type Get##Name(Camera* c) { return c->field; }                                                                     \
    void Set##Name(Camera* c, Type v) { c->field = v; }
// Each use makes a getter and a setter, here GetOrthographic and SetOrthographic. The setter
// stores the value as it comes, with no range check.
VASKOR_CAMERA_FIELD(bool, orthographic, Orthographic)
VASKOR_CAMERA_FIELD(float, orthographicSize, OrthographicSize)
VASKOR_CAMERA_FIELD(float, fieldOfView, FieldOfView)
VASKOR_CAMERA_FIELD(float, nearClipPlane, NearClipPlane)
VASKOR_CAMERA_FIELD(float, farClipPlane, FarClipPlane)
VASKOR_CAMERA_FIELD(float, depth, Depth)
VASKOR_CAMERA_FIELD(engine::Color, backgroundColor, BackgroundColor)
VASKOR_CAMERA_FIELD(int, cullingMask, CullingMask)
#undef VASKOR_CAMERA_FIELD

// Enums travel as their numbers: clearFlags Skybox 0, SolidColor 1, Depth 2, Nothing 3;
// depthTextureMode None 0, Depth 1.
int GetClearFlags(Camera* c) { return static_cast<int>(c->clearFlags); }
void SetClearFlags(Camera* c, int v) {
    // A number outside 0..3 is dropped without an error and the camera keeps its current flags: 4
    // or -1 changes nothing.
    if (v >= 0 && v <= 3) c->clearFlags = static_cast<engine::CameraClearFlags>(v);
}
int GetDepthTextureMode(Camera* c) { return static_cast<int>(c->depthTextureMode); }
// Masking with 1 keeps the number inside the enum: 2 becomes 0 and 3 becomes 1, so an odd number
// turns the depth texture on.
void SetDepthTextureMode(Camera* c, int v) { c->depthTextureMode = static_cast<engine::DepthTextureMode>(v & 1); }
RenderTexture* GetTargetTexture(Camera* c) { return c->targetTexture.Get(); }
void SetTargetTexture(Camera* c, RenderTexture* t) { c->targetTexture = t; }
float GetAspect(Camera* c) { return c->aspect(); }
void SetAspect(Camera* c, float v) { c->SetAspect(v); }
int PixelWidth(Camera* c) { return c->pixelWidth(); }
int PixelHeight(Camera* c) { return c->pixelHeight(); }
Camera* MainCamera() { return Camera::main(); }
Camera* CurrentCamera() { return Camera::current(); }
void RenderCamera(Camera* c) { c->Render(); }

Vector3 WorldToScreenPoint(Camera* c, Vector3 p) { return c->WorldToScreenPoint(p); }
Vector3 ScreenToWorldPoint(Camera* c, Vector3 p) { return c->ScreenToWorldPoint(p); }
Vector3 WorldToViewportPoint(Camera* c, Vector3 p) { return c->WorldToViewportPoint(p); }
Vector3 ViewportToWorldPoint(Camera* c, Vector3 p) { return c->ViewportToWorldPoint(p); }
Vector3 ScreenToViewportPoint(Camera* c, Vector3 p) { return c->ScreenToViewportPoint(p); }
Vector3 ViewportToScreenPoint(Camera* c, Vector3 p) { return c->ViewportToScreenPoint(p); }

// Rays go to scripts as {origin = Vector3, direction = Vector3}.
int PushRay(lua_State* L, const engine::Ray& ray) {
    // No array slots and two named ones, enough for both fields. Each lua_setfield pops the vector
    // just pushed, so the table is back on top for the next one and for the return.
    lua_createtable(L, 0, 2);
    LuaType<Vector3>::Push(L, ray.origin);
    lua_setfield(L, -2, "origin");
    LuaType<Vector3>::Push(L, ray.direction);
    lua_setfield(L, -2, "direction");
    return 1;
}

// The engine method is a template argument, so each instance is a plain lua_CFunction that needs
// no upvalue to know which cast to run.
template <engine::Ray (Camera::*Cast)(Vector3) const>
int RayFrom(lua_State* L) {
    // Is is asked before Get, so a wrong type and a handle without a live camera both end as null
    // and meet the same error below.
    Camera* camera = LuaType<Camera*>::Is(L, 1) ? LuaType<Camera*>::Get(L, 1) : nullptr;
    if (!camera || !LuaType<Vector3>::Is(L, 2)) return luaL_error(L, "expected camera:%s(Vector3)", "PointToRay");
    return PushRay(L, (camera->*Cast)(LuaType<Vector3>::Get(L, 2)));
}

// RenderTexture. The engine clamps a bad size to something drawable; a script asking for one gets an
// error instead, since a 1-pixel image in place of what it asked for only fails later and quietly.
void CheckSize(const char* operation, int width, int height) {
    // Both ends are allowed: 1 and kMaxSide pass, while 0, a negative number and kMaxSide + 1 are
    // refused. One bad side is enough to refuse the size.
    auto bad = [](int side) { return side < 1 || side > RenderTexture::kMaxSide; };
    if (bad(width) || bad(height))
        throw ScriptError(std::string("RenderTexture.") + operation + ": a size of " + std::to_string(width) + "x" +
                          std::to_string(height) + " is not 1.." + std::to_string(RenderTexture::kMaxSide) +
                          " on each side");
}
// The check runs before anything is created, so a refused size leaves no texture behind. An
// omitted depth is passed on as 0.
RenderTexture* NewRenderTexture(int width, int height, std::optional<int> depth) {
    CheckSize("New", width, height);
    return RenderTexture::CreateOwned(width, height, depth.value_or(0));
}
RenderTexture* GetTemporary(int width, int height, std::optional<int> depth) {
    CheckSize("GetTemporary", width, height);
    return RenderTexture::GetTemporary(width, height, depth.value_or(0));
}
void ReleaseTemporary(RenderTexture* t) { RenderTexture::ReleaseTemporary(t); }
RenderTexture* ActiveTexture() { return RenderTexture::active(); }
void SetActiveTexture(RenderTexture* t) { RenderTexture::SetActive(t); }
int Width(RenderTexture* t) { return t->width(); }
int Height(RenderTexture* t) { return t->height(); }
int DepthBits(RenderTexture* t) { return t->depth(); }
// The PNG file's bytes as a Lua string (Vaskor.Util.WriteBytesFile writes it).
std::string EncodeToPNG(RenderTexture* t) {
    // The string is built from the byte range and not from a C string, because PNG data contains
    // zero bytes that would cut it short.
    const std::vector<uint8_t> png = t->EncodeToPNG();
    return std::string(png.begin(), png.end());
}

} // namespace

// The order of the chain doesn't follow the order of the functions above, so a new camera field
// needs both its accessor pair and a line here. Only Render carries kMayCallLua among the camera's
// entries.
void RegisterRenderApi(LuaState& state) {
    LuaClass<Camera>(state, "Camera")
        .Base<engine::Component>()
        .StaticReadOnly<&MainCamera>("main")
        .StaticReadOnly<&CurrentCamera>("current")
        .Property<&GetOrthographic, &SetOrthographic>("orthographic")
        .Property<&GetOrthographicSize, &SetOrthographicSize>("orthographicSize")
        .Property<&GetFieldOfView, &SetFieldOfView>("fieldOfView")
        .Property<&GetNearClipPlane, &SetNearClipPlane>("nearClipPlane")
        .Property<&GetFarClipPlane, &SetFarClipPlane>("farClipPlane")
        .Property<&GetDepth, &SetDepth>("depth")
        .Property<&GetBackgroundColor, &SetBackgroundColor>("backgroundColor")
        .Property<&GetCullingMask, &SetCullingMask>("cullingMask")
        .Property<&GetClearFlags, &SetClearFlags>("clearFlags")
        .Property<&GetDepthTextureMode, &SetDepthTextureMode>("depthTextureMode")
        .Property<&GetTargetTexture, &SetTargetTexture>("targetTexture")
        .Property<&GetAspect, &SetAspect>("aspect")
        .ReadOnly<&PixelWidth>("pixelWidth")
        .ReadOnly<&PixelHeight>("pixelHeight")
        .Method<&RenderCamera>("Render", kMayCallLua) // image effects may be scripted
        .Method<&WorldToScreenPoint>("WorldToScreenPoint")
        .Method<&ScreenToWorldPoint>("ScreenToWorldPoint")
        .Method<&WorldToViewportPoint>("WorldToViewportPoint")
        .Method<&ViewportToWorldPoint>("ViewportToWorldPoint")
        .Method<&ScreenToViewportPoint>("ScreenToViewportPoint")
        .Method<&ViewportToScreenPoint>("ViewportToScreenPoint")
        .Raw("ScreenPointToRay", &RayFrom<&Camera::ScreenPointToRay>)
        .Raw("ViewportPointToRay", &RayFrom<&Camera::ViewportPointToRay>);

    // Creation and release are statics called on the class table, while size, depth and encoding
    // are read from a texture handle. Width, height and depth have no setter, since they are fixed
    // by the arguments given at creation.
    LuaClass<RenderTexture>(state, "RenderTexture")
        .Base<engine::Object>()
        .Static<&NewRenderTexture>("New")
        .Static<&GetTemporary>("GetTemporary")
        .Static<&ReleaseTemporary>("ReleaseTemporary")
        .StaticProperty<&ActiveTexture, &SetActiveTexture>("active")
        .ReadOnly<&Width>("width")
        .ReadOnly<&Height>("height")
        .ReadOnly<&DepthBits>("depth")
        .Method<&EncodeToPNG>("EncodeToPNG");
}

} // namespace binding
