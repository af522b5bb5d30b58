-- The UI tour: a view template (an overlay canvas scaled for 1136 x 640) is loaded through the asset
-- manager and its controls are bound through Vaskor.LuaBehaviour: two buttons, a toggle, a slider, an
-- input field, a scroll view of rows and a touch area that reports taps, drags and pinches. Every
-- reaction is printed and shown in the view's status line. demo/input/ui-demo.txt plays a person's
-- touches and typing into it (vaskor run --input).
local UiDemo = {}

local ViewPath = "Assets/Vaskor/Art/Prefab/UI/DemoView.prefab"
-- Tour frames (from the view's opening) at which the view changes what it listens to.
local EndEditFrom = 90

local status
local lines = {}

-- Prints a reaction and keeps the last three in the view's status line.
local function Say(line)
  print("ui: " .. line)
  lines[#lines + 1] = line
  if #lines > 3 then table.remove(lines, 1) end
  if status then status.text = table.concat(lines, "\n") end
end

local function Point(v)
  return string.format("(%d, %d)", math.floor(v.x + 0.5), math.floor(v.y + 0.5))
end

-- The touch area: began, moved (x, y while one finger drags; the fingers' distance while two pinch),
-- ended (a drag's end point and hit flag; nothing when a pinch lifts both fingers at once), click.
local function BindTouchArea(behaviour, area)
  local moves, distances = 0, {}
  local last
  behaviour:AddHandleUIInputEvent(area,
    function(pos)
      moves, distances, last = 0, {}, nil
      Say("touch area: began at " .. Point(pos))
    end,
    function(a, b)
      if b then
        moves = moves + 1
        last = Vector2.New(a, b)
      else
        distances[#distances + 1] = a
      end
    end,
    function(pos, hit)
      if #distances > 0 then
        Say(string.format("touch area: pinch from %d to %d pixels apart", math.floor(distances[1] + 0.5),
                          math.floor(distances[#distances] + 0.5)))
      end
      if pos then
        Say(string.format("touch area: drag ended at %s after %d moves (hit %s)", Point(pos), moves, tostring(hit)))
      elseif #distances == 0 then
        Say("touch area: the fingers lifted")
      end
    end,
    function(pos, hit)
      Say(string.format("touch area: click at %s (hit %s)", Point(pos), tostring(hit)))
    end)
end

-- The scroll view reports its normalised position on every change; the tour prints where a scroll
-- starts, and where it comes to rest once inertia has run out.
local function BindScrollView(behaviour, scroll)
  local moving, quiet, lastY = false, 0, nil
  -- Positions to two places, without a "-0.00" at the bottom end.
  local function Place(y) return string.format("%.2f", math.floor(y * 100 + 0.5) / 100) end
  behaviour:AddScrollValueChangedEvent(scroll, function(pos)
    -- The first report is the view's layout placing its content: where the scroll starts from.
    if not lastY then
      lastY = pos.y
      return
    end
    if not moving then
      -- The elastic end still creeps towards its place after it looked settled.
      if math.abs(pos.y - lastY) < 0.01 then return end
      Say("scroll view: moving from " .. Place(lastY))
    end
    moving, quiet, lastY = true, 0, pos.y
  end)
  UpdateBeat:Add(function()
    if not moving then return end
    quiet = quiet + 1
    if quiet == 3 then
      moving = false
      Say("scroll view: came to rest at " .. Place(lastY))
    end
  end)
end

function UiDemo.Start()
  local request = UAsset.AssetManager.LoadAsset(ViewPath, GameObject)
  if not request or not request.asset then
    print("ui: " .. ViewPath .. " did not load")
    return
  end
  local view = GameObject.Instantiate(request.asset)
  local panel = view.transform:Find("Panel")
  local function Child(path) return panel:Find(path).gameObject end
  status = Child("Status"):GetComponent("Text")
  local zoomLabel = Child("ZoomValue"):GetComponent("Text")

  local behaviour = view:AddComponent("Vaskor.LuaBehaviour")
  for _, name in ipairs({ "Attack", "Defend" }) do
    behaviour:AddClick(Child(name), function(go) Say("clicked " .. go.name) end)
  end
  behaviour:AddToggleClick(Child("FogToggle"), function(go, isOn)
    Say(go.name .. (isOn and " is on" or " is off"))
  end)
  behaviour:AddSliderOnValueChanged(Child("ZoomSlider"):GetComponent("Slider"), function(value)
    zoomLabel.text = string.format("zoom %d", value)
    Say(string.format("zoom %d", value))
  end)
  local field = Child("NameField"):GetComponent("InputField")
  behaviour:AddInputFieldOnValueChanged(field, function(text) Say("name field: " .. text) end)
  BindScrollView(behaviour, Child("ScrollView"):GetComponent("ScrollRect"))
  BindTouchArea(behaviour, Child("TouchArea"))
  Say("the view is open")

  -- Later the field reports only the end of an edit; this binding replaces the one above (the two
  -- share the field's key), so the typing after it is heard once, when Return ends the edit.
  local frames = 0
  local function Later()
    frames = frames + 1
    if frames == EndEditFrom then
      UpdateBeat:Remove(Later)
      behaviour:AddInputFieldOnEndEdit(field, function(text) Say("name field: the edit ended with " .. text) end)
      Say("name field: only the end of an edit is reported now")
    end
  end
  UpdateBeat:Add(Later)
end

return UiDemo
