-- Base scripts of the binding layer: value types, frame events and coroutines that wait on frames.
-- The host runs this once, before the game's first script.
require "binding.Vector2"
require "binding.Vector3"
require "binding.Color"
require "binding.Event"
require "binding.Coroutine"

-- A destroyed engine object keeps its Lua handle; scripts test it with IsNull.
function IsNull(obj)
  return obj == nil or binding.IsDestroyed(obj)
end
