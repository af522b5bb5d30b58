/*
 * Makes sprites either from values given in code or from a bundle entry's JSON, with both ways
 * passing through Check before anything is built. Create logs a problem, while FromJson hands it
 * back through *error. FromJson reads all keys first, then resolves the texture, checks the rect
 * and border against its size, and only then changes the texture's settings. The finished sprite
 * holds its texture weakly and reports it through VisitAssetReferences.
 */
#include "engine/render/Sprite.h"

#include "engine/core/AssetLinks.h"
#include "engine/core/Log.h"
#include "engine/render/AssetJson.h"

namespace engine {
namespace aj = asset_json;

// The null test comes first because the later ones read the texture's size. The pivot is not
// checked, so it may lie outside the rect.
std::string Sprite::Check(const Texture2D* texture, const Rect& rect, float pixelsPerUnit, Vector4 border) {
    if (!texture) return "it has no texture";
    // Written as a negated "above 0" so that NaN is refused too; the pixelsPerUnit test below does
    // the same.
    if (!(rect.width > 0 && rect.height > 0)) return "its rect " + rect.ToString() + " is empty";
    if (rect.x < 0 || rect.y < 0 || rect.xMax() > float(texture->width()) || rect.yMax() > float(texture->height()))
        return "its rect " + rect.ToString() + " leaves the " + std::to_string(texture->width()) + "x" +
               std::to_string(texture->height()) + " texture";
    if (!(pixelsPerUnit > 0)) return "pixelsPerUnit must be above 0";
    // Opposite borders may meet but not overlap: in a rect 10 wide, left 5 and right 5 pass, while
    // left 6 and right 5 add up to 11 and are refused.
    if (border.x < 0 || border.y < 0 || border.z < 0 || border.w < 0 || border.x + border.z > rect.width ||
        border.y + border.w > rect.height)
        return "its border " + border.ToString() + " does not fit its rect";
    return {};
}

std::unique_ptr<Sprite> Sprite::Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                       Vector4 border, std::string name) {
    if (std::string problem = Check(texture, rect, pixelsPerUnit, border); !problem.empty()) {
        Log::Error("cannot create sprite" + (name.empty() ? std::string() : " '" + name + "'") + ": " + problem);
        return nullptr;
    }
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    std::unique_ptr<Sprite> sprite(new Sprite(std::move(name)));
    sprite->mTexture = Handle<Texture2D>(texture);
    sprite->mRect = rect;
    sprite->mPivot = pivot;
    sprite->mBorder = border;
    sprite->mPixelsPerUnit = pixelsPerUnit;
    return sprite;
}

std::unique_ptr<Sprite> Sprite::FromJson(std::string_view text, std::string name, std::string* error) {
    auto fail = [error](std::string problem) -> std::unique_ptr<Sprite> {
        if (error) *error = std::move(problem);
        return nullptr;
    };
    nlohmann::json json;
    if (std::string problem = aj::ParseObject(text, json); !problem.empty()) return fail(problem);

    std::string texturePath;
    if (!json.contains("texture")) return fail("\"texture\" is missing");
    const nlohmann::json& textureRef = json["texture"];
    if (std::string problem = aj::ReadAssetPath(textureRef, "texture", texturePath); !problem.empty())
        return fail(problem);

    // These are the defaults for absent keys. The rect has no fixed default, so hasRect remembers
    // whether to use the texture's size once it is known.
    float rect[4] = {0, 0, 0, 0}, pivot[2] = {0.5f, 0.5f}, border[4] = {0, 0, 0, 0}, ppu = 100;
    bool hasRect = json.contains("rect");
    std::string problem;
    if (hasRect) problem = aj::ReadFloats(json["rect"], "rect", 4, 4, rect);
    // Each later read waits for problem to be empty, so the first fault is the one reported.
    if (problem.empty() && json.contains("pivot")) problem = aj::ReadFloats(json["pivot"], "pivot", 2, 2, pivot);
    if (problem.empty() && json.contains("border")) problem = aj::ReadFloats(json["border"], "border", 4, 4, border);
    if (problem.empty() && json.contains("pixelsPerUnit"))
        problem = aj::ReadFloat(json["pixelsPerUnit"], "pixelsPerUnit", ppu);

    // The settings may sit beside the reference or at the top level; the top level wins.
    std::optional<FilterMode> filter;
    std::optional<TextureWrapMode> wrap;
    // A const name for the same object, so that both pointers in the loop's list have one type.
    const nlohmann::json& top = json;
    // The reference is read first and the top level second, so the later assignment wins. Both are
    // still parsed: a bad mode inside the reference fails the sprite even if the top level gives a
    // good one.
    for (const nlohmann::json* holder : {&textureRef, &top}) {
        if (!problem.empty()) break;
        if (holder->contains("filterMode")) {
            FilterMode mode{};
            problem = aj::ReadFilterMode((*holder)["filterMode"], "filterMode", mode);
            filter = mode;
        }
        if (problem.empty() && holder->contains("wrapMode")) {
            TextureWrapMode mode{};
            problem = aj::ReadWrapMode((*holder)["wrapMode"], "wrapMode", mode);
            wrap = mode;
        }
    }
    if (!problem.empty()) return fail(problem);

    auto* texture = dynamic_cast<Texture2D*>(ResolveAsset(texturePath, "Texture2D"));
    if (!texture) return fail("its texture '" + texturePath + "' is in no open bundle, or does not load");
    Rect area = hasRect ? Rect{rect[0], rect[1], rect[2], rect[3]}
                        : Rect{0, 0, float(texture->width()), float(texture->height())};
    Vector4 edges{border[0], border[1], border[2], border[3]};
    if (std::string bad = Check(texture, area, ppu, edges); !bad.empty()) return fail(bad);
    // Applied after the last check, so a refused sprite leaves the texture as it was. The setting
    // belongs to the texture, not the sprite, so it affects whatever else draws with that texture;
    // an absent key leaves the current mode alone.
    if (filter) texture->SetFilterMode(*filter);
    if (wrap) texture->SetWrapMode(*wrap);

    std::unique_ptr<Sprite> sprite(new Sprite(std::move(name)));
    sprite->mTexture = Handle<Texture2D>(texture);
    sprite->mRect = area;
    sprite->mPivot = {pivot[0], pivot[1]};
    sprite->mBorder = edges;
    sprite->mPixelsPerUnit = ppu;
    return sprite;
}

void Sprite::VisitAssetReferences(const std::function<void(const Object*)>& visit) const {
    if (Texture2D* texture = mTexture.Get()) visit(texture);
}

} // namespace engine
