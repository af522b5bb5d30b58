#pragma once
// The fog of war of one side (a team number): a byte grid over a square of a world plane (255 = never
// seen, 0 = fully visible). Every frame the side's units lower cells where they see, seen cells drift
// back up to a partial-fog level, and after each completed pass a copy of the grid is published for
// queries and as an 8-bit texture for rendering.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/Bounds.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"
#include "fog/FogOfWarDrawerSoftware.h"
#include "fog/FogOfWarMap.h"
#include "fog/FogOfWarThreadPool.h"
#include "fog/FogOfWarTypes.h"

namespace engine {
class Camera;
class Material;
class RenderTexture;
class Transform;
} // namespace engine

namespace FoW {

class FogOfWar : public engine::Component, public engine::ImageEffect {
public:
    FogOfWar();
    ~FogOfWar() override;

    const char* TypeName() const override { return "FoW.FogOfWar"; }
    bool AllowMultiple() const override { return true; }

    // Settings (set in the scene).
    Vector2i mapResolution{128, 128};
    float mapSize = 128;
    engine::Vector2 mapOffset;
    FogOfWarPlane plane = FogOfWarPlane::XZ;
    FogOfWarPhysics physics = FogOfWarPhysics::Physics3D;
    engine::FilterMode filterMode = engine::FilterMode::Bilinear;

    // Rendering settings.
    engine::Color fogColor = engine::Color::black;
    engine::Handle<engine::Texture2D> fogColorTexture;
    bool fogFarPlane = true;
    float outsideFogStrength = 1;
    bool clearFog = false;
    int clearFogMask = -1; // layer mask: all layers
    int blurAmount = 0;
    int blurIterations = 0;
    FogOfWarBlurType blurType = FogOfWarBlurType::Gaussian3;
    std::string fogOfWarBlurShader = "FogOfWar/Blur";
    std::string fogOfWarShader = "FogOfWar/Fog";
    std::string clearFogShader = "FogOfWar/ClearFog";

    int team = 0;
    float partialFogAmount = 0.5f;
    float fadeSpeed = 10;
    bool multithreaded = false;
    int threads = 2;
    double maxMillisecondsPerFrame = 5.0;

    // mapResolution as templates give it (a 2D vector, rounded to whole cells).
    engine::Vector2 GetMapResolutionField() const { return mapResolution.ToVector2(); }
    void SetMapResolutionField(engine::Vector2 value) { mapResolution = Vector2i(value); }

    // The enabled fog components, in the order they were enabled.
    static const std::vector<FogOfWar*>& instances();
    // The first enabled fog component of the team, or null.
    static FogOfWar* GetFogOfWarTeam(int team);

    // Rebuilds the grid after settings changed: the live grid returns to full fog.
    void Reinitialize();

    // The published grid (the state after the last completed pass).
    std::span<const uint8_t> fogValues() const { return _fogValuesCopy; }
    // Copies the bytes cell by cell into the live grid and renders once; false, nothing changed,
    // when there are fewer bytes than cells.
    bool SetFogValues(std::span<const uint8_t> values);

    void SetRecord(bool value);
    void SetAll(uint8_t value);

    // Queries, on the published grid.
    Vector2i WorldPositionToFogPosition(engine::Vector3 position) const;
    uint8_t GetFogValue(engine::Vector3 position) const;
    bool IsInFog(engine::Vector3 position, uint8_t minfog) const;
    bool IsInFog(engine::Vector3 position, float minfog) const;
    bool IsInCompleteFog(engine::Vector3 position) const;
    bool IsInPartialFog(engine::Vector3 position) const;
    float VisibilityOfArea(const engine::Bounds& worldbounds) const;
    float ExploredArea(int skip = 1) const;

    // Direct reveals, drawn at once on the calling thread.
    void Unfog(engine::Rect rect);
    void Unfog(const engine::Bounds& bounds);
    void Unfog(engine::Vector3 pos, float radius, uint8_t falloff = 0, bool reversed = false);

    // The published grid as an Alpha8 texture, and the same after blurring.
    engine::Texture2D* fogTexture() const { return _fogTexture.get(); }
    engine::Texture* finalFogTexture() const { return _finalFogTexture; }

    FogOfWarDrawerSoftware* drawer() const { return _drawer.get(); }
    FogOfWarThreadPool* threadPool() const { return _threadPool.get(); }
    int currentUnitProcessing() const { return _currentUnitProcessing; }

    // Rendering (FogOfWarRender.cpp).
    engine::Texture* Apply(engine::Texture* fogtexture, Vector2i resolution, int amount, int iterations,
                           FogOfWarBlurType type);
    void SetupRenderTarget(Vector2i resolution, engine::RenderTexture*& tex, const std::string& targetName);
    engine::Matrix4x4 CalculateCameraFrustumCorners(engine::Camera* cam, engine::Transform* camtransform);
    void RenderFog(engine::Texture* source, engine::RenderTexture* destination, engine::Camera* cam,
                   engine::Transform* camtransform);
    void RenderFogFull(engine::Texture* source, engine::RenderTexture* destination, engine::Camera* cam,
                       engine::Transform* camtransform);
    void RenderClearFog(engine::Texture* source, engine::RenderTexture* destination);
    static void CustomGraphicsBlit(engine::Texture* source, engine::RenderTexture* dest, engine::Material* material);

    std::unique_ptr<engine::Component> Clone(engine::CloneContext& ctx) const override;

    // The camera's image effect: the fog over what its own camera drew.
    void OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) override;
    engine::Camera* camera() const { return _camera.Get(); }
    engine::Material* fogMaterial() const { return _material.get(); }
    static engine::Material* blurMaterial() { return _blurMaterial.get(); }
    // The blur's ping-pong targets ("RT_Target", "RT_Source"); null until a blur needs them.
    engine::RenderTexture* blurTarget() const { return _target; }
    engine::RenderTexture* blurSource() const { return _source; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

private:
    // Rendering hooks (FogOfWarRender.cpp): set up the camera and shared ids at creation, create the
    // fog material when missing, render once after the grid was set, release everything at the end.
    void SetupRendering();
    void CreateFogMaterial();
    void RenderOnce();
    void ReleaseRendering();

    void ProcessUnits();
    bool IsPassComplete() const;
    void CompletePass();
    double ElapsedMilliseconds() const;
    int CellIndex(Vector2i cell) const;

    std::unique_ptr<FogOfWarThreadPool> _threadPool;
    int _currentUnitProcessing = 0;
    float _timeSinceLastUpdate = 0;
    std::chrono::steady_clock::time_point _stopwatch;
    bool _isFirstProcessingFrame = true;
    float _fadeAmount = 0;
    std::unique_ptr<engine::Texture2D> _fogTexture;
    engine::Texture* _finalFogTexture = nullptr;
    std::vector<uint8_t> _fogValuesCopy;
    Vector2i _fogValuesResolution; // the resolution _fogValuesCopy was made for
    std::unique_ptr<FogOfWarDrawerSoftware> _drawer;
    engine::Transform* _transform = nullptr;
    engine::Handle<engine::Camera> _camera;
    std::unique_ptr<engine::Material> _material;
    // Owned by this component; released when it is destroyed.
    engine::RenderTexture* _target = nullptr;
    engine::RenderTexture* _source = nullptr;
    // Shared by every fog component; whichever is destroyed first destroys it.
    static std::unique_ptr<engine::Material> _blurMaterial;
};

// Registers the fog components' types and fields by name (start-up and the packer call it).
void RegisterFogComponents();

} // namespace FoW
