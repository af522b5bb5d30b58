local sqrt, type, setmetatable = math.sqrt, type, setmetatable

Vector2 = {}
local V = Vector2
local statics = {
  zero = function() return V.New(0, 0) end,
  one = function() return V.New(1, 1) end,
  up = function() return V.New(0, 1) end,
  right = function() return V.New(1, 0) end,
}
V.__index = V
setmetatable(V, { __index = function(t, k) local s = statics[k] return s and s() end,
                  __call = function(_, x, y) return V.New(x, y) end })

function V.New(x, y) return setmetatable({ x = x or 0, y = y or 0 }, V) end
function V:Clone() return V.New(self.x, self.y) end
function V:Set(x, y) self.x, self.y = x or 0, y or 0 end
function V:SqrMagnitude() return self.x * self.x + self.y * self.y end
function V:Magnitude() return sqrt(self.x * self.x + self.y * self.y) end
function V:Normalize()
  local m = self:Magnitude()
  if m > 1e-5 then return V.New(self.x / m, self.y / m) end
  return V.New(0, 0)
end
function V.Dot(a, b) return a.x * b.x + a.y * b.y end
function V.Distance(a, b) return sqrt((a.x - b.x) ^ 2 + (a.y - b.y) ^ 2) end
function V.Lerp(a, b, t)
  if t < 0 then t = 0 elseif t > 1 then t = 1 end
  return V.New(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t)
end

V.__add = function(a, b) return V.New(a.x + b.x, a.y + b.y) end
V.__sub = function(a, b) return V.New(a.x - b.x, a.y - b.y) end
V.__mul = function(a, b)
  if type(a) == "number" then return V.New(a * b.x, a * b.y) end
  if type(b) == "number" then return V.New(a.x * b, a.y * b) end
  return V.New(a.x * b.x, a.y * b.y)
end
V.__div = function(a, d) return V.New(a.x / d, a.y / d) end
V.__unm = function(a) return V.New(-a.x, -a.y) end
V.__eq = function(a, b) return (a.x - b.x) ^ 2 + (a.y - b.y) ^ 2 < 1e-10 end
V.__tostring = function(a) return string.format("(%.1f, %.1f)", a.x, a.y) end
