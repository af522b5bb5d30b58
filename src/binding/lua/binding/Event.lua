-- Frame events. Listeners added or removed while an event fires take effect from the next firing;
-- a listener that raises an error is reported and the others still run.
local xpcall, traceback, setmetatable = xpcall, debug.traceback, setmetatable

local Event = {}
Event.__index = Event

function Event.New(name)
  return setmetatable({ name = name, list = {} }, Event)
end

function Event:Add(func, obj)
  local listener = { func = func, obj = obj }
  local list = {}
  for i = 1, #self.list do list[i] = self.list[i] end
  list[#list + 1] = listener
  self.list = list
  return listener
end

function Event:Remove(func, obj)
  local list = {}
  for _, l in ipairs(self.list) do
    if not (l == func or (l.func == func and l.obj == obj)) then list[#list + 1] = l end
  end
  self.list = list
end

function Event:Count() return #self.list end

local function report(err) return traceback(err, 2) end

function Event:Fire(...)
  local list = self.list
  for i = 1, #list do
    local l = list[i]
    local ok, err
    if l.obj ~= nil then ok, err = xpcall(l.func, report, l.obj, ...) else ok, err = xpcall(l.func, report, ...) end
    if not ok then binding.ReportError(err) end
  end
end

_G.Event = Event
UpdateBeat = Event.New("Update")
LateUpdateBeat = Event.New("LateUpdate")
FixedUpdateBeat = Event.New("FixedUpdate")
CoUpdateBeat = Event.New("CoUpdate")

-- Called by the frame driver every frame, after all updates, and on every physics step.
function binding.OnUpdate(deltaTime, unscaledDeltaTime)
  UpdateBeat:Fire(deltaTime, unscaledDeltaTime)
end

function binding.OnLateUpdate()
  LateUpdateBeat:Fire()
  CoUpdateBeat:Fire()
end

function binding.OnFixedUpdate(fixedDeltaTime)
  FixedUpdateBeat:Fire(fixedDeltaTime)
end
