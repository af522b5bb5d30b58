/*
 * Drives one fog grid through the fow handle and keeps the per-frame list that growing reveals and
 * script functions run on. SetFogImage sizes camera and grid to the image and stores the transform
 * and scale that GetFogPos converts with, so it has to run before map positions can be turned into
 * fog coordinates. Operations that change the grid reach it through Fog(), which throws without
 * one, while the queries answer with a default. Save and Load move bytes between the grid and the
 * fog file and keep a copy in fogValues.
 */
#include "fog/FogOfWarManager.h"

#include <filesystem>
#include <stdexcept>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Transform.h"
#include "fog/FogFile.h"
#include "fog/FogOfWarChunkManager.h"
#include "fog/RevealFog.h"

namespace Vaskor {

using engine::Vector2;
using engine::Vector3;

// Ids count up from 1 and Clear does not reset them, so an id kept from before a Clear cannot take
// out a newer entry.
FogUpdateList::Id FogUpdateList::Add(Step step) {
    tEntries.push_back({mNextId, std::move(step)});
    return mNextId++;
}

FogUpdateList::Id FogUpdateList::Add(binding::LuaCallbackPtr callback) {
    tEntries.push_back({mNextId, std::move(callback)});
    return mNextId++;
}

bool FogUpdateList::Remove(Id id) {
    return std::erase_if(tEntries, [id](const Entry& e) { return e.id == id; }) > 0;
}

void FogUpdateList::Clear() { tEntries.clear(); }

// Scripts may hold the shared list beyond the manager's life, so its functions are released here
// and not left until the list itself is freed.
void FogUpdateList::ReleaseAll() {
    for (Entry& entry : tEntries)
        if (auto* callback = std::get_if<binding::LuaCallbackPtr>(&entry.call)) binding::ReleaseCallback(*callback);
    tEntries.clear();
}

void FogUpdateList::Invoke() {
    if (tEntries.empty()) return;
    // A copy: steps remove themselves and scripts add functions while the list runs.
    const std::vector<Entry> calls = tEntries;
    for (const Entry& entry : calls) {
        if (const Step* step = std::get_if<Step>(&entry.call)) {
            if (*step) (*step)();
        } else if (const auto& callback = std::get<binding::LuaCallbackPtr>(entry.call); callback) {
            // A callback can become null after the copy was made, through an earlier entry of the
            // same run, so this is tested right before the call.
            if (!callback->IsNull()) callback->Call();
        }
    }
}

FoW::FogOfWar& FogOfWarManager::Fog(const char* operation) const {
    FoW::FogOfWar* fog = fow.Get();
    if (!fog) throw std::runtime_error(std::string(kClassName) + "." + operation + ": fow is not set");
    return *fog;
}

void FogOfWarManager::SetRecord(bool value) { Fog("SetRecord").SetRecord(value); }

void FogOfWarManager::SetFogImage(engine::RawImage& image, float scale) {
    FoW::FogOfWar& fog = Fog("SetFogImage");
    engine::Camera* camera = fowCamera.Get();
    if (!camera) throw std::runtime_error(std::string(kClassName) + ".SetFogImage: fowCamera is not set");
    auto* rect = dynamic_cast<engine::RectTransform*>(image.transform());
    if (!rect) throw std::runtime_error(std::string(kClassName) + ".SetFogImage: the image has no UI rect");

    fogImageScale = scale;
    const float w = rect->sizeDelta().x;
    // orthographicSize is half the height of the view: a width of 400 at scale 0.5 gives 100 here
    // and a mapSize of 200, so camera and grid cover the same extent.
    camera->orthographicSize = w * scale * 0.5f;
    fog.mapSize = w * scale;
    image.texture = engine::Handle<engine::Texture>(camera->targetTexture.Get());
    rect->SetSizeDelta(Vector2{w, w});
    rect->SetAnchoredPosition(Vector2::zero);
    image.raycastTarget = false;
    fogImage = engine::Handle<engine::Transform>(rect);
    // Comes last, so that the grid is set up again with the mapSize assigned above.
    fog.Reinitialize();
}

Vector3 FogOfWarManager::GetFogPos(const engine::Transform& trans) const {
    const Vector3 world = trans.position();
    const engine::Transform* image = fogImage.Get();
    if (!image) return world;
    // At a scale of 0.5 a local x of 100 becomes fog x 50, in the same units as the mapSize that
    // SetFogImage derives from that scale.
    return image->InverseTransformPoint(world) * fogImageScale;
}

bool FogOfWarManager::IsInFog(Vector3 position, uint8_t minfog) const {
    const FoW::FogOfWar* fog = fow.Get();
    return fog && fog->IsInFog(position, minfog);
}

uint8_t FogOfWarManager::GetFogValue(Vector3 position) const {
    const FoW::FogOfWar* fog = fow.Get();
    return fog ? fog->GetFogValue(position) : 0;
}

void FogOfWarManager::Reset() { Fog("Reset").SetAll(255); }

void FogOfWarManager::Clear() { Fog("Clear").SetAll(0); }

std::string FogOfWarManager::FogFilePath() {
    const std::string& folder = engine::Platform::Current().persistentDataPath;
    return (folder.empty() ? engine::Platform::DefaultPersistentDataPath() : folder) + "/" + kFogFileName;
}

bool FogOfWarManager::Save() {
    FoW::FogOfWar& fog = Fog("Save");
    const auto grid = fog.fogValues();
    // Taken before the write, so fogValues holds this grid even when the write fails.
    fogValues.assign(grid.begin(), grid.end());
    const std::string path = FogFilePath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string error;
    if (!SaveFogFile(path, fogValues, error)) {
        engine::Log::Error(std::string(kClassName) + ".Save: " + error);
        return false;
    }
    return true;
}

bool FogOfWarManager::Load(std::string& error) {
    FoW::FogOfWar& fog = Fog("Load");
    bool missing = false;
    auto values = LoadFogFile(FogFilePath(), missing, error);
    // Tested before the values, so a first run without a file counts as success and not as a read
    // error.
    if (missing) return true;
    if (!values) return false;
    const size_t cells = fog.drawer() ? fog.drawer()->values().size() : 0;
    // Only too few bytes are refused here; a longer file goes on to SetFogValues. Without a drawer
    // the cell count is 0 and this check passes.
    if (values->size() < cells) {
        error = FogFilePath() + " holds " + std::to_string(values->size()) + " fog bytes but the grid has " +
                std::to_string(cells) + " cells";
        return false;
    }
    if (!fog.SetFogValues(*values)) {
        error = FogFilePath() + ": the fog grid did not take the loaded bytes";
        return false;
    }
    // Stored only once the grid has taken the bytes, so a failed load keeps the earlier copy.
    fogValues = std::move(*values);
    return true;
}

void FogOfWarManager::RevealFog(Vector3 pos, float radius, float duration, uint8_t falloff, bool reversed) {
    // Called for its check alone: without a grid it throws before a reveal is created.
    Fog("RevealFog");
    // This shared_ptr ends with the statement, so the reveal lives on only through a reference
    // taken during Start.
    std::make_shared<Vaskor::RevealFog>(this, pos, radius, duration, falloff, reversed)->Start();
}

void FogOfWarManager::PostCircle(Vector3 pos, float radius, uint8_t falloff, bool reversed) {
    Fog("PostCircle").Unfog(pos, radius, falloff, reversed);
}

void FogOfWarManager::Update() {
    if (onUpdate) onUpdate->Invoke();
}

void FogOfWarManager::OnDestroy() {
    if (onUpdate) onUpdate->ReleaseAll();
}

std::unique_ptr<engine::Component> FogOfWarManager::Clone(engine::CloneContext& ctx) const {
    // fogValues and onUpdate are not copied: the clone begins with an empty list of its own and
    // does not run the original's reveals or script functions.
    auto copy = std::make_unique<FogOfWarManager>();
    copy->fow = fow;
    copy->fowCamera = fowCamera;
    copy->fogImage = fogImage;
    copy->fogImageScale = fogImageScale;
    copy->satellite = satellite;
    copy->movementSpeed = movementSpeed;
    copy->waypoints = waypoints;
    copy->imageRoot = imageRoot;
    copy->startPosition = startPosition;
    (void)ctx;
    return copy;
}

void FogOfWarManager::RemapReferences(const engine::CloneContext& ctx) {
    // The handles Clone copied still name the original's objects; this replaces each with what ctx
    // maps it to. A handle that gives null is left alone.
    auto remap = [&ctx]<class T>(engine::Handle<T>& handle) {
        if (T* target = handle.Get()) handle = engine::Handle<T>(ctx.MapAs<T>(target));
    };
    remap(fow);
    remap(fowCamera);
    remap(fogImage);
    remap(satellite);
    remap(imageRoot);
    remap(startPosition);
    for (auto& waypoint : waypoints) remap(waypoint);
}

VASKOR_COMPONENT(FogOfWarManager, "Vaskor.FogOfWarManager", f.Field("fow", &FogOfWarManager::fow);
                 f.Field("fowCamera", &FogOfWarManager::fowCamera); f.Field("fogImage", &FogOfWarManager::fogImage);
                 f.Field("fogImageScale", &FogOfWarManager::fogImageScale);
                 f.Field("satellite", &FogOfWarManager::satellite);
                 f.Field("movementSpeed", &FogOfWarManager::movementSpeed);
                 f.Field("waypoints", &FogOfWarManager::waypoints); f.Field("imageRoot", &FogOfWarManager::imageRoot);
                 f.Field("startPosition", &FogOfWarManager::startPosition);)

void RegisterFogManagerComponents() { FoW::RegisterFogChunkComponents(); }

} // namespace Vaskor
