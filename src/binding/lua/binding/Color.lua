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
C.__eq = function(x, y) return x.r == y.r and x.g == y.g and x.b == y.b and x.a == y.a end
C.__tostring = function(c) return string.format("RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a) end
