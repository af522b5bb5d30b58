#pragma once
// Shows an image file of the packaged assets folder as a sprite on its object's sprite renderer:
// before its first frame a frame task downloads the file (a file URL), makes a 16-bit (4 bits per
// channel) texture without mipmaps from it, a sprite over the whole texture with its pivot at the
// centre named "wtex" + fileName, and puts it on the renderer in opaque white. Nothing happens for an
// empty fileName. The texture and the sprite go with the component.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/FrameTask.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

class LoadFromStreamAssets : public engine::Component {
public:
    const char* TypeName() const override { return "LoadFromStreamAssets"; }

    // Relative to the packaged assets folder; set in the scene or template.
    std::string fileName;
    std::unique_ptr<engine::Texture2D> mTex;
    std::unique_ptr<engine::Sprite> mSprite;

    // Whether the download was started (a task is or was running), and whether it still runs.
    bool Started() const { return static_cast<bool>(mTask); }
    bool IsLoading() const { return mTask.IsRunning(); }

    // The file URL of a local path, its bytes percent-encoded where a URL would read them otherwise.
    static std::string FileUrl(const std::string& path);

    // Does nothing; naming it from start-up keeps this class's by-name declaration in the program.
    static void KeepDeclared();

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
