#include "engine/render/Shader.h"

namespace engine {

void Shader::RegisterBuiltins() {}

} // namespace engine
