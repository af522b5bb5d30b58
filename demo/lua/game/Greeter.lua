-- A module required as "game.Greeter": it comes from the script bundle lua/lua_game.
local cjson = require "cjson"
local Greeter = {}

function Greeter.Hello(name)
  return "hello, " .. name .. " (" .. cjson.encode({ from = "game.Greeter" }) .. ")"
end

return Greeter
