#pragma once
// A sprite: a rectangle of a texture with a pivot, nine-slice borders and a scale (pixels per world
// unit). It refers to its texture weakly; the texture stays loaded while the sprite is in use because
// the sprite reports it as an asset it refers to.
//
// Sprite entries of bundles are JSON:
//   {"texture": {"$asset": "Assets/.../btn.png"}, "rect": [x, y, w, h], "pivot": [0.5, 0.5],
//    "border": [left, bottom, right, top], "pixelsPerUnit": 100, "filterMode": "Bilinear",
//    "wrapMode": "Clamp"}
// Only "texture" is required: the rect defaults to the whole texture, the pivot to the centre, the
// border to none, pixelsPerUnit to 100. Rects count pixels from the texture's bottom-left corner. The
// texture settings (at the top level or inside "texture") are applied to the texture, whose bundle
// entry holds only the image file.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Texture2D.h"

namespace engine {

class Sprite : public Object {
public:
    // A sprite over `rect` of texture (pixels, bottom-left origin) with its pivot given as a fraction
    // of the rect (0.5, 0.5 is the centre). Null, with the reason logged, when the texture is null,
    // the rect is empty or leaves the texture, or the border does not fit the rect.
    static std::unique_ptr<Sprite> Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit = 100,
                                          Vector4 border = {}, std::string name = {});
    // From a sprite entry's JSON; the texture is found with ResolveAsset(path, "Texture2D"). Null with
    // *error (naming the key at fault, or the texture path that no open bundle holds).
    static std::unique_ptr<Sprite> FromJson(std::string_view json, std::string name, std::string* error);

    const char* TypeName() const override { return "Sprite"; }

    // Null once the texture is unloaded.
    Texture2D* texture() const { return mTexture.Get(); }
    const Rect& rect() const { return mRect; }
    // The same rect: sprites are never packed into an atlas with trimming here.
    const Rect& textureRect() const { return mRect; }
    // Fraction of the rect (0..1 inside it).
    Vector2 pivot() const { return mPivot; }
    // left, bottom, right, top, in pixels.
    Vector4 border() const { return mBorder; }
    float pixelsPerUnit() const { return mPixelsPerUnit; }
    // The rect's size in world units.
    Vector2 size() const { return {mRect.width / mPixelsPerUnit, mRect.height / mPixelsPerUnit}; }

    void VisitAssetReferences(const std::function<void(const Object*)>& visit) const override;

private:
    Sprite(std::string name) : Object(std::move(name)) {}
    // The problem with the values, or empty when they make a sprite.
    static std::string Check(const Texture2D* texture, const Rect& rect, float pixelsPerUnit, Vector4 border);

    Handle<Texture2D> mTexture;
    Rect mRect;
    Vector2 mPivot{0.5f, 0.5f};
    Vector4 mBorder;
    float mPixelsPerUnit = 100;
};

} // namespace engine
