-- The fog tour, in the world scene: a fog camera keeps the fog of war of team 0 over a 32-unit map;
-- two scouts walk their rounds and see what their line of sight reaches (the wall cuts it); the map
-- fog manager reveals a circle that grows over two seconds, saves the fog to fogvalue.dat and reads
-- it back. `vaskor run --capture FRAME:FILE.png` writes pictures of it (tools/run-demo.sh takes three).
local FogDemo = {}

-- Each scout walks a closed path of points at a steady speed, in world units per second.
local Rounds = {
  Scout1 = { speed = 3, points = { {-11, -9}, {-2, -9}, {-2, 9}, {-11, 9} } },
  Scout2 = { speed = 2.5, points = { {11, 10}, {5, 2}, {11, -8} } },
}

local function PathLength(points)
  local total = 0
  for i = 1, #points do
    local a, b = points[i], points[i % #points + 1]
    total = total + math.sqrt((b[1] - a[1]) ^ 2 + (b[2] - a[2]) ^ 2)
  end
  return total
end

-- Where a walker is after `distance` along its closed path.
local function PointAt(points, distance)
  for i = 1, #points do
    local a, b = points[i], points[i % #points + 1]
    local length = math.sqrt((b[1] - a[1]) ^ 2 + (b[2] - a[2]) ^ 2)
    if distance <= length then
      local t = distance / length
      return a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t
    end
    distance = distance - length
  end
  return points[1][1], points[1][2]
end

function FogDemo.Start()
  local manager = GameObject.Find("FogManager"):GetComponent("Vaskor.FogOfWarManager")
  local scouts = {}
  for name, round in pairs(Rounds) do
    scouts[#scouts + 1] = { transform = GameObject.Find(name).transform, round = round, length = PathLength(round.points) }
  end
  local started = Time.time
  local frames = 0
  UpdateBeat:Add(function()
    local walked = Time.time - started
    for _, scout in ipairs(scouts) do
      local x, y = PointAt(scout.round.points, (walked * scout.round.speed) % scout.length)
      scout.transform.position = Vector3.New(x, y, 0)
    end
    frames = frames + 1
    if frames == 30 then
      -- A watchtower's view opening up over two seconds, beside the river.
      manager:RevealFog(Vector3.New(6, -3, 0), 5, 2, 0, false)
      print("fog: a reveal grows at (6, -3) over 2 seconds")
    elseif frames == 150 then
      local here = Vector3.New(-2, 0, 0)
      local behind = Vector3.New(6, 9, 0)
      print(string.format("fog: the value where scout 1 walks is %d; behind the wall %d", manager:GetFogValue(here),
                          manager:GetFogValue(behind)))
      manager:Save()
      print("fog: saved the grid to fogvalue.dat")
    elseif frames == 160 then
      manager:Reset()
      manager:Load()
      print("fog: reset to full fog and loaded the saved grid back")
    end
  end)
  print("fog: two scouts start their rounds")
end

return FogDemo
