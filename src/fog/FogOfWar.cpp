/*
 * Draws one team's units into a live byte grid and publishes a copy of it once the whole unit list
 * has been gone through. Update gives ProcessUnits a limited time per frame, and
 * _currentUnitProcessing remembers where it stopped, so a pass may span several frames.
 * CompletePass then copies the grid, refreshes and blurs the texture, and fades the live grid.
 * Queries read the copy, while Unfog and SetAll change the live grid and reach queries with a
 * later pass. Reinitialize and CompletePass need the workers to be idle before they change the map
 * or fade the grid.
 */
#include "fog/FogOfWar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "fog/FogOfWarConversion.h"
#include "fog/FogOfWarUnit.h"
#include "fog/FogOfWarUtils.h"

namespace FoW {

using engine::Vector2;
using engine::Vector3;

namespace {

std::vector<FogOfWar*>& InstanceList() {
    static std::vector<FogOfWar*> list;
    return list;
}

// Rounds a cell coordinate; positions far outside any grid (or not numbers) are pulled into the int
// range first, as every query clamps to the grid afterwards anyway.
int RoundCell(float v) {
    // The comparison is negated so that NaN, which fails every ordered comparison, lands here and
    // becomes 0. The 1e9 limits leave room in an int for the half resolution that
    // WorldPositionToFogPosition adds afterwards.
    if (!(v > -1e9f)) return v != v ? 0 : -1000000000;
    if (!(v < 1e9f)) return 1000000000;
    return RoundToInt(v);
}

} // namespace

FogOfWar::FogOfWar() = default;
FogOfWar::~FogOfWar() {
    std::erase(InstanceList(), this);
    // Workers draw into the drawer, which is destroyed before the pool otherwise.
    _threadPool.reset();
}

const std::vector<FogOfWar*>& FogOfWar::instances() { return InstanceList(); }

FogOfWar* FogOfWar::GetFogOfWarTeam(int wantedTeam) {
    for (FogOfWar* fow : InstanceList())
        if (fow->team == wantedTeam) return fow;
    return nullptr;
}

void FogOfWar::Awake() {
    _transform = transform();
    SetupRendering();
    Reinitialize();
}

void FogOfWar::OnEnable() {
    auto& list = InstanceList();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void FogOfWar::OnDisable() { std::erase(InstanceList(), this); }

void FogOfWar::OnDestroy() {
    // Workers may still be drawing into the grid this component owns.
    if (_threadPool) {
        _threadPool->WaitUntilFinished();
        _threadPool.reset();
    }
    ReleaseRendering();
}

// The published copy is replaced only when the cell count changes. A new copy holds 0 until it is
// next filled, although the live grid starts at 255.
void FogOfWar::Reinitialize() {
    size_t count =
        static_cast<size_t>(std::max(0, mapResolution.x)) * static_cast<size_t>(std::max(0, mapResolution.y));
    if (_fogValuesCopy.size() != count) _fogValuesCopy.assign(count, 0);
    _fogValuesResolution = mapResolution;
    // Workers draw with the old map; let them finish before the arrays change under them.
    if (_threadPool) _threadPool->WaitUntilFinished();
    if (!_drawer) _drawer = std::make_unique<FogOfWarDrawerSoftware>();
    _drawer->Initialise(FogOfWarMap(*this));
    _drawer->Clear(255);
    CreateFogMaterial();
}

bool FogOfWar::SetFogValues(std::span<const uint8_t> values) {
    if (!_drawer || !_drawer->SetValues(values)) return false;
    RenderOnce();
    return true;
}

void FogOfWar::SetRecord(bool value) {
    if (_drawer) _drawer->SetRecord(value);
}

void FogOfWar::SetAll(uint8_t value) {
    if (_drawer) _drawer->Clear(value);
}

double FogOfWar::ElapsedMilliseconds() const {
    auto elapsed = std::chrono::steady_clock::now() - _stopwatch;
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

void FogOfWar::Update() {
    if (multithreaded) {
        if (!_threadPool) _threadPool = std::make_unique<FogOfWarThreadPool>();
        // The clamp is written back, so a setting of 1 or 20 becomes 2 or 8 in the component
        // itself.
        threads = std::clamp(threads, 2, 8);
        _threadPool->maxThreads = threads;
        _threadPool->Clean();
    } else if (_threadPool) {
        _threadPool->StopAllThreads();
        _threadPool.reset(); // waits for the threads to end
    }
    // The map taken at Reinitialize may predate a change of `multithreaded`; the drawer must know
    // whether workers draw (atomic cell writes, no texture reads) from the first queued shape on.
    // Changed only while no worker draws: before the first queued shape, or after the pool ended.
    if (_drawer && _drawer->map().multithreaded != multithreaded) _drawer->SetMultithreaded(multithreaded);

    // Restarted once per Update; the ProcessUnits call below and the one ending CompletePass share
    // this budget.
    _stopwatch = std::chrono::steady_clock::now();
    ProcessUnits();
    _timeSinceLastUpdate += engine::Time::deltaTime();

    if (IsPassComplete()) {
        CompletePass();
    } else {
        _isFirstProcessingFrame = false;
    }
}

// With workers, being past the last unit is not enough, since queued shapes may still be drawing.
// An empty unit list counts as gone through, so fading continues without units.
bool FogOfWar::IsPassComplete() const {
    if (_currentUnitProcessing < static_cast<int>(FogOfWarUnit::registeredUnits().size())) return false;
    return !multithreaded || !_threadPool || _threadPool->hasAllFinished();
}

void FogOfWar::CompletePass() {
    if (!_drawer) return; // made in Awake

    // Copied before the fade below, so cells seen in this pass are published with the values they
    // were drawn with.
    _drawer->GetValues(_fogValuesCopy);
    _currentUnitProcessing = 0;

    // The texture follows the grid's resolution (mapResolution as of the last Reinitialize), so a
    // setting changed without Reinitialize never makes the upload mismatch the copy.
    Vector2i resolution = _fogValuesResolution;
    if (!_fogTexture) {
        _fogTexture = std::make_unique<engine::Texture2D>(resolution.x, resolution.y, engine::TextureFormat::Alpha8,
                                                          false, "FogTexture");
        _fogTexture->SetFilterMode(filterMode);
        _fogTexture->SetWrapMode(engine::TextureWrapMode::Clamp);
    } else if (_fogTexture->width() != resolution.x || _fogTexture->height() != resolution.y) {
        _fogTexture->Reinitialize(resolution.x, resolution.y);
    }
    if (_fogTexture->LoadRawTextureData(_fogValuesCopy)) _fogTexture->Apply(false);

    _finalFogTexture = Apply(_fogTexture.get(), resolution, blurAmount, blurIterations, blurType);

    _fadeAmount += fadeSpeed * _timeSinceLastUpdate;
    // Only whole byte steps are applied and the rest is carried over, or small fades at high frame
    // rates would be lost. With fadeSpeed 10 and 0.01 s, 0.1 * 255 = 25.5 gives 25 steps and
    // leaves about 0.002. Steps beyond 255 are dropped, because the full count is subtracted.
    unsigned fadeBytes = _fadeAmount > 0 ? static_cast<unsigned>(_fadeAmount * 255) : 0u;
    if (fadeBytes > 0) {
        _drawer->Fade(static_cast<int>(partialFogAmount * 255), static_cast<int>(std::min(fadeBytes, 255u)));
        _fadeAmount -= fadeBytes / 255.0f;
    }
    _timeSinceLastUpdate = 0;

    // A pass that took several frames is followed at once by the next one. A pass that finished in
    // its first frame waits for the next Update, or its units would be drawn twice in one frame.
    if (!_isFirstProcessingFrame) ProcessUnits();
    _isFirstProcessingFrame = true;
}

void FogOfWar::ProcessUnits() {
    auto& units = FogOfWarUnit::registeredUnits();
    std::erase(units, nullptr);
    FogOfWarDrawerSoftware* drawer = _drawer.get();
    while (_currentUnitProcessing < static_cast<int>(units.size())) {
        FogOfWarUnit* unit = units[static_cast<size_t>(_currentUnitProcessing)];
        ++_currentUnitProcessing;
        if (!unit || !unit->isActiveAndEnabled() || unit->team != team) continue;

        std::unique_ptr<FogOfWarShape> shape = unit->GetShape(*this, physics, plane);
        if (multithreaded && _threadPool) {
            // Shapes are made on this thread and only drawn by workers. The shared_ptr keeps the
            // lambda copyable, which a captured unique_ptr would not.
            std::shared_ptr<FogOfWarShape> queued(std::move(shape));
            _threadPool->Run([drawer, queued] { drawer->Draw(queued.get()); });
        } else {
            drawer->Draw(shape.get());
        }
        // Checked after drawing, so a call handles at least one unit of the team, if one is left,
        // even with a budget of 0. Skipped units do not reach this check.
        if (ElapsedMilliseconds() >= maxMillisecondsPerFrame) break;
    }
}

// Cells outside the grid are read from its nearest edge: in a 128 x 128 grid, (130, -3) becomes
// (127, 0), index 127.
int FogOfWar::CellIndex(Vector2i cell) const {
    int x = std::clamp(cell.x, 0, std::max(0, _fogValuesResolution.x - 1));
    int y = std::clamp(cell.y, 0, std::max(0, _fogValuesResolution.y - 1));
    return y * _fogValuesResolution.x + x;
}

// Scales from world units to cells, then moves the origin from the map's centre to its corner.
// With 128 cells over a mapSize of 64 and no offset, x = 10 gives 20 + 64 = 84. The result is not
// clamped, so it can lie outside the grid; CellIndex takes care of that.
Vector2i FogOfWar::WorldPositionToFogPosition(Vector3 position) const {
    Vector2 p = FogOfWarConversion::WorldToFogPlane(position, plane) - mapOffset;
    p.x *= mapResolution.x / mapSize;
    p.y *= mapResolution.y / mapSize;
    return Vector2i(RoundCell(p.x), RoundCell(p.y)) + Vector2i(mapResolution.x / 2, mapResolution.y / 2);
}

uint8_t FogOfWar::GetFogValue(Vector3 position) const {
    if (_fogValuesCopy.empty()) return 0;
    return _fogValuesCopy[static_cast<size_t>(CellIndex(WorldPositionToFogPosition(position)))];
}

bool FogOfWar::IsInFog(Vector3 position, uint8_t minfog) const { return GetFogValue(position) > minfog; }

// Takes the threshold as a fraction: 0.5 becomes 127, so fog starts at 128. An int argument fits
// neither overload better, so such a call needs a cast to compile.
bool FogOfWar::IsInFog(Vector3 position, float minfog) const {
    return GetFogValue(position) > static_cast<int>(minfog * 255);
}

bool FogOfWar::IsInCompleteFog(Vector3 position) const { return GetFogValue(position) > 240; }

// Values above 240 pass this test too, so complete fog also counts as partial.
bool FogOfWar::IsInPartialFog(Vector3 position) const { return GetFogValue(position) > 20; }

// Returns the average fog of the covered cells, 0 when all are visible and 1 in full fog. Corners
// are clamped to the resolution itself, not one less, because hi is an exclusive end: (2, 3) to
// (4, 5) covers 4 cells. A box that rounds to no cells gives 0.
float FogOfWar::VisibilityOfArea(const engine::Bounds& worldbounds) const {
    auto corner = [this](Vector3 world) {
        Vector2 p = FogOfWarConversion::WorldToFogPlane(world, plane);
        Vector2 f = FogOfWarConversion::WorldToFog(p, mapOffset, _fogValuesResolution, mapSize);
        return Vector2i(std::clamp(RoundCell(f.x), 0, _fogValuesResolution.x),
                        std::clamp(RoundCell(f.y), 0, _fogValuesResolution.y));
    };
    Vector2i lo = corner(worldbounds.min());
    Vector2i hi = corner(worldbounds.max());
    // A box whose plane axes are flipped (YZ with a negative extent) still names the same cells.
    if (lo.x > hi.x) FogOfWarUtils::Swap(lo.x, hi.x);
    if (lo.y > hi.y) FogOfWarUtils::Swap(lo.y, hi.y);
    double total = 0;
    long count = 0;
    for (int y = lo.y; y < hi.y; ++y)
        for (int x = lo.x; x < hi.x; ++x) {
            total += _fogValuesCopy[static_cast<size_t>(y) * _fogValuesResolution.x + x] / 255.0;
            ++count;
        }
    return count ? static_cast<float>(total / count) : 0.0f;
}

float FogOfWar::ExploredArea(int skip) const {
    // A skip of 0 or less would keep the loop below from advancing.
    int step = std::max(skip, 1);
    if (_fogValuesCopy.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < _fogValuesCopy.size(); i += static_cast<size_t>(step)) sum += _fogValuesCopy[i];
    double length = static_cast<double>(_fogValuesCopy.size());
    // The sum is divided by the fog a full grid would have in the sampled cells, then turned round
    // and doubled. With a step of 1, full fog gives 0, an average of 127.5 gives 1 and a wholly
    // visible grid gives 2.
    return static_cast<float>((sum / (length * -255.0 / step) + 1) * 2);
}

// The rect is in grid cells, not world units; the Bounds overload converts before calling this.
void FogOfWar::Unfog(engine::Rect rect) {
    if (_drawer) _drawer->Unfog(rect);
}

void FogOfWar::Unfog(const engine::Bounds& bounds) {
    auto toFog = [this](Vector3 world) {
        return FogOfWarConversion::WorldToFog(FogOfWarConversion::WorldToFogPlane(world, plane), mapOffset,
                                              mapResolution, mapSize);
    };
    Vector2 lo = toFog(bounds.min());
    Vector2 hi = toFog(bounds.max());
    Unfog(engine::Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y));
}

void FogOfWar::Unfog(Vector3 pos, float radius, uint8_t falloff, bool reversed) {
    if (!_drawer) return;
    FogOfWarShapeCircle shape;
    shape.innerRadius = 0.5f;
    shape.angle = 180;
    shape.falloff = falloff;
    shape.eyePosition = pos;
    shape.foward = Vector2::up;
    shape.offset = Vector2::zero;
    shape.radius = radius;
    shape.force = reversed;
    _drawer->DrawCircle(shape);
}

// Copies the settings only. The grid, drawer, textures and workers stay behind, and the copy makes
// its own drawer and grid in Awake. A new setting needs a line here as well as in the component's
// registration, or clones fall back to its default.
std::unique_ptr<engine::Component> FogOfWar::Clone(engine::CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<FogOfWar>();
    copy->mapResolution = mapResolution;
    copy->mapSize = mapSize;
    copy->mapOffset = mapOffset;
    copy->plane = plane;
    copy->physics = physics;
    copy->filterMode = filterMode;
    copy->fogColor = fogColor;
    copy->fogColorTexture = fogColorTexture;
    copy->fogFarPlane = fogFarPlane;
    copy->outsideFogStrength = outsideFogStrength;
    copy->clearFog = clearFog;
    copy->clearFogMask = clearFogMask;
    copy->blurAmount = blurAmount;
    copy->blurIterations = blurIterations;
    copy->blurType = blurType;
    copy->fogOfWarBlurShader = fogOfWarBlurShader;
    copy->fogOfWarShader = fogOfWarShader;
    copy->clearFogShader = clearFogShader;
    copy->team = team;
    copy->partialFogAmount = partialFogAmount;
    copy->fadeSpeed = fadeSpeed;
    copy->multithreaded = multithreaded;
    copy->threads = threads;
    copy->maxMillisecondsPerFrame = maxMillisecondsPerFrame;
    return copy;
}

} // namespace FoW
