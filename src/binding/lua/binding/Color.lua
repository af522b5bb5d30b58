local setmetatable = setmetatable

Color = {}
local C = Color
local statics = {
  white = function() return C.New(1, 1, 1, 1) end,
  black = function() return C.New(0, 0, 0, 1) end,
  red = function() return C.New(1, 0, 0, 1) end,
  green = function() return C.New(0, 1, 0, 1) end,
  blue = function() return C.New(0, 0, 1, 1) end,
  clear = function() return C.New(0, 0, 0, 0) end,
}
C.__index = C
setmetatable(C, { __index = function(t, k) local s = statics[k] return s and s() end,
                  __call = function(_, r, g, b, a) return C.New(r, g, b, a) end })

function C.New(r, g, b, a) return setmetatable({ r = r or 0, g = g or 0, b = b or 0, a = a or 1 }, C) end
function C.Lerp(x, y, t)
  if t < 0 then t = 0 elseif t > 1 then t = 1 end
  return C.New(x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t)
end
C.__eq = function(x, y) return x.r == y.r and x.g == y.g and x.b == y.b and x.a == y.a end
C.__tostring = function(c) return string.format("RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a) end
