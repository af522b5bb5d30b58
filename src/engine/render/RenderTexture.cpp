/*
 * Holds float colour and depth arrays for each render texture and keeps the textures the engine
 * owns in one static pool. SetSize is the one place that allocates pixels, and it hands their
 * address to the Texture base for direct sampling. The static methods reach the pool through
 * ThePool, which first joins the engine reset, so ResetAll later frees what was pooled. Callers
 * get raw pointers while the pool keeps ownership.
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/render/RenderState.h"

namespace engine {
namespace {

struct Pool {
    struct Entry {
        // Held by pointer, so a texture handed out stays at its address when the vector grows or
        // erases other entries.
        std::unique_ptr<RenderTexture> texture;
        bool inUse = false;
    };
    std::vector<Entry> temporaries;
    std::vector<std::unique_ptr<RenderTexture>> owned;
    std::unique_ptr<RenderTexture> screen;
    Handle<RenderTexture> active;
};

Pool& ThePool() {
    // Joined before the pool is first built, so no texture can be in it without a reset registered
    // to free it.
    JoinRenderReset();
    static Pool pool;
    return pool;
}

} // namespace

void RenderTexture::ClampSize(int& width, int& height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        Log::Warning("RenderTexture: size " + std::to_string(width) + "x" + std::to_string(height) + " clamped to 1.." +
                     std::to_string(kMaxSide));
    width = std::clamp(width, 1, kMaxSide);
    height = std::clamp(height, 1, kMaxSide);
}

RenderTexture::RenderTexture(int width, int height, int depth, std::string name)
    : Texture(std::move(name)), mDepth(std::max(depth, 0)) {
    // Render targets are read back at their own size: clamping, not repeating, is what effects expect
    // at the edges.
    SetWrapMode(TextureWrapMode::Clamp);
    // The member's default is 1, so without this a 1x1 texture would match its current size in
    // SetSize and return with no pixels allocated.
    mWidth = -1; // forces the allocation below
    SetSize(width, height);
}

void RenderTexture::SetSize(int width, int height) {
    ClampSize(width, height);
    // Compared after clamping: asking for 0x0 on a 1x1 texture is no change and keeps its
    // contents.
    if (width == mWidth && height == mHeight) return;
    mWidth = width;
    mHeight = height;
    const size_t count = size_t(width) * size_t(height);
    tColor.assign(count, Color::clear);
    tDepth.assign(mDepth > 0 ? count : 0, 1.0f);
    // assign may move the storage, so the base gets the new address after every reallocation.
    // Spans taken from pixels() before a size change are stale for the same reason.
    SetDirectTexels(tColor.data(), mWidth, mHeight);
}

Color RenderTexture::GetPixel(int x, int y) const {
    return tColor[size_t(Wrap(y, mHeight)) * size_t(mWidth) + size_t(Wrap(x, mWidth))];
}

Color RenderTexture::GetPixelBilinear(float u, float v) const {
    const Color* c = tColor.data();
    const size_t w = size_t(mWidth);
    return BilinearWith(u, v, mWidth, mHeight, [c, w](int x, int y) { return c[size_t(y) * w + size_t(x)]; });
}

Color RenderTexture::GetPixelPoint(float u, float v) const {
    const Color* c = tColor.data();
    const size_t w = size_t(mWidth);
    return PointWith(u, v, mWidth, mHeight, [c, w](int x, int y) { return c[size_t(y) * w + size_t(x)]; });
}

void RenderTexture::SetPixel(int x, int y, Color color) {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
    tColor[size_t(y) * size_t(mWidth) + size_t(x)] = color;
}

void RenderTexture::Clear(bool clearDepth, bool clearColor, Color color, float depthValue) {
    if (clearColor) std::fill(tColor.begin(), tColor.end(), color);
    // Without a depth buffer tDepth is empty, so asking to clear depth does nothing.
    if (clearDepth) std::fill(tDepth.begin(), tDepth.end(), depthValue);
}

std::vector<uint8_t> RenderTexture::EncodeToPNG() const {
    std::vector<uint8_t> rgba(size_t(mWidth) * size_t(mHeight) * 4);
    for (int y = 0; y < mHeight; ++y) {
        // Rows are stored bottom first but written top first: with a height of 4, output row 0
        // reads stored row 3 and output row 3 reads stored row 0.
        const Color* row = tColor.data() + size_t(mHeight - 1 - y) * size_t(mWidth);
        uint8_t* out = rgba.data() + size_t(y) * size_t(mWidth) * 4;
        for (int x = 0; x < mWidth; ++x) {
            out[x * 4 + 0] = ToByte(row[x].r);
            out[x * 4 + 1] = ToByte(row[x].g);
            out[x * 4 + 2] = ToByte(row[x].b);
            out[x * 4 + 3] = ToByte(row[x].a);
        }
    }
    return EncodePng(rgba.data(), mWidth, mHeight, 4);
}

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depth) {
    Pool& pool = ThePool();
    // Clamped before the search, because pooled textures hold clamped sizes: a request for width 0
    // must look for width 1 to find its match.
    ClampSize(width, height);
    depth = std::max(depth, 0);
    // A script may have destroyed a temporary (Object.Destroy): it is never handed out again.
    std::erase_if(pool.temporaries, [](const Pool::Entry& e) { return e.texture->IsDestroyed(); });
    for (auto& entry : pool.temporaries) {
        RenderTexture* t = entry.texture.get();
        // Depth matches by presence, not by bits: a request for 16 can get a texture made with 24,
        // whose depth() still says 24.
        if (!entry.inUse && t->mWidth == width && t->mHeight == height && (t->mDepth > 0) == (depth > 0)) {
            entry.inUse = true;
            return t;
        }
    }
    pool.temporaries.push_back({std::make_unique<RenderTexture>(width, height, depth, "TempBuffer"), true});
    return pool.temporaries.back().texture.get();
}

void RenderTexture::ReleaseTemporary(RenderTexture* texture) {
    if (!texture) return;
    for (auto& entry : ThePool().temporaries)
        if (entry.texture.get() == texture) {
            // The texture stays in the pool with its pixels; only the flag changes, so the next
            // GetTemporary of that size can return it uncleared.
            entry.inUse = false;
            // A released temporary is no longer a valid target.
            if (active() == texture) SetActive(nullptr);
            return;
        }
    Log::Warning("RenderTexture.ReleaseTemporary: '" + texture->GetName() + "' is not a temporary");
}

RenderTexture* RenderTexture::CreateOwned(int width, int height, int depth) {
    auto& owned = ThePool().owned;
    std::erase_if(owned, [](const auto& t) { return t->IsDestroyed(); });
    owned.push_back(std::make_unique<RenderTexture>(width, height, depth));
    return owned.back().get();
}

int RenderTexture::temporaryCount() { return static_cast<int>(ThePool().temporaries.size()); }

int RenderTexture::temporaryInUseCount() {
    const auto& t = ThePool().temporaries;
    return static_cast<int>(std::count_if(t.begin(), t.end(), [](const auto& e) { return e.inUse; }));
}

RenderTexture* RenderTexture::active() { return ThePool().active.Get(); }

void RenderTexture::SetActive(RenderTexture* texture) {
    ThePool().active = texture;
    OnActiveTargetChanged();
}

RenderTexture* RenderTexture::activeOrScreen() {
    RenderTexture* target = active();
    return target ? target : screen();
}

RenderTexture* RenderTexture::screen() {
    Pool& pool = ThePool();
    // A destroyed screen buffer is replaced by a new object, while a living one keeps its address
    // and is resized in place. A size change clears it; an unchanged size leaves the image alone.
    if (!pool.screen || pool.screen->IsDestroyed())
        pool.screen = std::make_unique<RenderTexture>(Screen::width(), Screen::height(), 24, "Screen");
    else
        pool.screen->SetSize(Screen::width(), Screen::height());
    return pool.screen.get();
}

void RenderTexture::ResetAll() {
    Pool& pool = ThePool();
    // Emptied directly, not through SetActive, so OnActiveTargetChanged does not run during the
    // reset; ResetRender calls GL::Reset afterwards.
    pool.active = {};
    pool.temporaries.clear();
    pool.owned.clear();
    pool.screen.reset();
}

} // namespace engine
