#pragma once
// Shows an image file of the packaged assets folder as a sprite on its object's sprite renderer:
// before its first frame a frame task fetches the file, makes a 16-bit (4 bits per channel) texture
// without mipmaps from it, a sprite over the whole texture with its pivot at the centre named
// "wtex" + fileName, and puts it on the renderer in opaque white. Nothing happens for an empty
// fileName. The texture goes with the component.
//
// The texture, sprite and renderer classes live above the bundle layer; they reach this component
// through StreamImageHooks, which their layer installs.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/FrameTask.h"

struct StreamImageHooks {
    // A texture of the image's size decoded from its bytes; null with *error when they do not decode.
    std::function<std::unique_ptr<engine::Object>(std::string_view bytes, std::string* error)> makeTexture;
    // A sprite over the whole texture, pivot (0.5, 0.5), with the given name.
    std::function<std::unique_ptr<engine::Object>(engine::Object& texture, const std::string& name)> makeSprite;
    // Puts the sprite on the object's sprite renderer with an opaque white colour; false without one.
    std::function<bool(engine::GameObject& go, engine::Object* sprite)> setRendererSprite;

    static StreamImageHooks& Current();
};

class LoadFromStreamAssets : public engine::Component {
public:
    const char* TypeName() const override { return "LoadFromStreamAssets"; }

    std::string fileName;
    std::unique_ptr<engine::Object> mTex;
    std::unique_ptr<engine::Object> mSprite;

    // Whether the fetch was started (a task is or was running).
    bool Started() const { return static_cast<bool>(mTask); }

    std::unique_ptr<engine::Component> Clone(engine::CloneContext&) const override {
        auto copy = std::make_unique<LoadFromStreamAssets>();
        copy->fileName = fileName;
        return copy;
    }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::TaskHandle mTask;
};
