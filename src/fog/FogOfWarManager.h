#pragma once
// The world map's fog of war as the scripts see it: one FogOfWar grid on an orthographic camera whose
// target texture a raw-image control shows over the map. The manager fits the fog to that image,
// turns map positions into fog coordinates, reveals circles at once or growing over time, answers fog
// queries, and saves and loads the grid in the writable data folder ("fogvalue.dat").
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "binding/LuaCallback.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/RectTransform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Graphic.h"
#include "fog/FogOfWar.h"

namespace Vaskor {

// The manager's parameterless per-frame callbacks: steps of running reveals and script functions,
// called in the order they were added. Each entry is removed by the id Add gave it, so a reveal takes
// out only its own step.
class FogUpdateList {
public:
    using Id = uint64_t;
    using Step = std::function<void()>;
    struct Entry {
        Id id;
        std::variant<Step, binding::LuaCallbackPtr> call;
    };

    Id Add(Step step);
    Id Add(binding::LuaCallbackPtr callback);
    // False when no entry has that id (already removed, or the list was replaced).
    bool Remove(Id id);
    void Clear();
    // Clears and releases the script functions it held (their owner is going away).
    void ReleaseAll();
    bool empty() const { return tEntries.empty(); }
    size_t size() const { return tEntries.size(); }
    const std::vector<Entry>& entries() const { return tEntries; }

    // Calls every entry present when the call begins; entries added or removed meanwhile take effect
    // from the next call. A script function that raises is reported and the others still run.
    void Invoke();

private:
    std::vector<Entry> tEntries;
    Id mNextId = 1;
};

class FogOfWarManager : public engine::Component {
public:
    static constexpr const char* kClassName = "Vaskor.FogOfWarManager";

    const char* TypeName() const override { return kClassName; }
    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;
    void RemapReferences(const engine::CloneContext& ctx) override;

    engine::Handle<FoW::FogOfWar> fow;
    engine::Handle<engine::Camera> fowCamera;
    std::vector<uint8_t> fogValues; // what was last saved or loaded
    engine::Handle<engine::Transform> fogImage;
    float fogImageScale = 0;
    // Shared so that the scripts' handle to the list stays valid while they hold it.
    std::shared_ptr<FogUpdateList> onUpdate = std::make_shared<FogUpdateList>();

    // Kept for the scripts; the manager itself does not use them.
    engine::Handle<engine::GameObject> satellite;
    float movementSpeed = 8;
    std::vector<engine::Handle<engine::Transform>> waypoints;
    engine::Handle<engine::RectTransform> imageRoot;
    engine::Handle<engine::Transform> startPosition;

    // The operations below that change the fog throw std::runtime_error when `fow` is not set.
    void SetRecord(bool value);
    // Fits the fog to the raw image: the fog camera and grid cover the image's width times scale,
    // the image shows the camera's target texture as a square at its anchors and lets pointer rays
    // through, and the grid returns to full fog. Throws when the image has no UI rect or the camera or
    // grid is missing (nothing is changed then).
    void SetFogImage(engine::RawImage& image, float scale);
    // The transform's position in fog coordinates: its world position in the fog image's local space,
    // times fogImageScale (the world position itself while there is no fog image).
    engine::Vector3 GetFogPos(const engine::Transform& trans) const;
    bool IsInFog(engine::Vector3 position, uint8_t minfog) const; // false without fow
    uint8_t GetFogValue(engine::Vector3 position) const;          // 0 without fow
    void Reset();                                                 // every live cell full fog
    void Clear();                                                 // every live cell visible

    // The path of the fog file in the writable data folder.
    static std::string FogFilePath();
    // Writes the grid of the last completed pass; false (and logged) when it could not be written.
    bool Save();
    // Reads the fog file into the live grid when it exists. A file that cannot be read, is cut short or
    // holds fewer bytes than the grid has cells changes nothing and gives false with `error`; a missing
    // file changes nothing and gives true.
    bool Load(std::string& error);

    // A circle at pos whose radius grows from 0 to radius over |duration| seconds of game time (at
    // once on its first step when the duration is 0).
    void RevealFog(engine::Vector3 pos, float radius, float duration, uint8_t falloff = 0, bool reversed = false);
    // Lowers the fog inside the circle at once (reversed: restores the recorded snapshot there).
    void PostCircle(engine::Vector3 pos, float radius, uint8_t falloff = 0, bool reversed = false);

protected:
    void Update() override;
    void OnDestroy() override;

private:
    FoW::FogOfWar& Fog(const char* operation) const;
};

// Keeps the manager's by-name registration in programs that meet it only in templates.
void RegisterFogManagerComponents();

} // namespace Vaskor
