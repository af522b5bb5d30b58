local sqrt, type, setmetatable = math.sqrt, type, setmetatable

Vector3 = {}
local V = Vector3
local statics = {
  zero = function() return V.New(0, 0, 0) end,
  one = function() return V.New(1, 1, 1) end,
  up = function() return V.New(0, 1, 0) end,
  down = function() return V.New(0, -1, 0) end,
  right = function() return V.New(1, 0, 0) end,
  left = function() return V.New(-1, 0, 0) end,
  forward = function() return V.New(0, 0, 1) end,
  back = function() return V.New(0, 0, -1) end,
}
V.__index = V
setmetatable(V, { __index = function(t, k) local s = statics[k] return s and s() end,
                  __call = function(_, x, y, z) return V.New(x, y, z) end })

function V.New(x, y, z) return setmetatable({ x = x or 0, y = y or 0, z = z or 0 }, V) end
function V:Clone() return V.New(self.x, self.y, self.z) end
function V:Set(x, y, z) self.x, self.y, self.z = x or 0, y or 0, z or 0 end
function V:SqrMagnitude() return self.x * self.x + self.y * self.y + self.z * self.z end
function V:Magnitude() return sqrt(self:SqrMagnitude()) end
function V:Normalize()
  local m = self:Magnitude()
  if m > 1e-5 then return V.New(self.x / m, self.y / m, self.z / m) end
  return V.New(0, 0, 0)
end
function V.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function V.Cross(a, b)
  return V.New(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
end
function V.Distance(a, b) return sqrt((a.x - b.x) ^ 2 + (a.y - b.y) ^ 2 + (a.z - b.z) ^ 2) end
function V.Lerp(a, b, t)
  if t < 0 then t = 0 elseif t > 1 then t = 1 end
  return V.New(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t)
end

V.__add = function(a, b) return V.New(a.x + b.x, a.y + b.y, a.z + b.z) end
V.__sub = function(a, b) return V.New(a.x - b.x, a.y - b.y, a.z - b.z) end
V.__mul = function(a, b)
  if type(a) == "number" then return V.New(a * b.x, a * b.y, a * b.z) end
  if type(b) == "number" then return V.New(a.x * b, a.y * b, a.z * b) end
  return V.New(a.x * b.x, a.y * b.y, a.z * b.z)
end
V.__div = function(a, d) return V.New(a.x / d, a.y / d, a.z / d) end
V.__unm = function(a) return V.New(-a.x, -a.y, -a.z) end
V.__eq = function(a, b) return (a.x - b.x) ^ 2 + (a.y - b.y) ^ 2 + (a.z - b.z) ^ 2 < 1e-10 end
V.__tostring = function(a) return string.format("(%.1f, %.1f, %.1f)", a.x, a.y, a.z) end
