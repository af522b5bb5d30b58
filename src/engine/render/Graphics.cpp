#include "engine/render/Graphics.h"

#include "engine/render/Material.h"

namespace engine {
namespace {

struct GLState {
    const Material* material = nullptr;
    int pass = -1;
};

GLState& GLNow() {
    static GLState state;
    return state;
}

} // namespace

void GL::SetPass(const Material* material, int pass) {
    GLNow().material = material;
    GLNow().pass = pass;
}

} // namespace engine
