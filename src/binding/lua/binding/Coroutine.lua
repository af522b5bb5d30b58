-- Coroutines that wait for frames or seconds of game time. They resume after the frame's updates, in
-- the order they started waiting.
local create, resume, running, yield, status = coroutine.create, coroutine.resume, coroutine.running,
  coroutine.yield, coroutine.status
local traceback = debug.traceback

local waiting = {}   -- list of { co = , time = | frame = }
local stopped = setmetatable({}, { __mode = "k" })

local function report(co, err)
  binding.ReportError(traceback(co, tostring(err)))
end

local function step(co, ...)
  if stopped[co] then return end
  local ok, err = resume(co, ...)
  if not ok then report(co, err) end
end

function coroutine.start(f, ...)
  local co = create(f)
  step(co, ...)
  return co
end

local function current(co)
  co = co or running()
  if co == nil then error("coroutine.wait and coroutine.step need a running coroutine", 3) end
  return co
end

-- Waits t seconds of game time.
function coroutine.wait(t, co, ...)
  co = current(co)
  waiting[#waiting + 1] = { co = co, time = Time.time + t }
  return yield(...)
end

-- Waits n frames (1 when left out).
function coroutine.step(n, co, ...)
  co = current(co)
  waiting[#waiting + 1] = { co = co, frame = Time.frameCount + (n or 1) }
  return yield(...)
end

function coroutine.stop(co)
  if co then stopped[co] = true end
end

local function tick()
  if #waiting == 0 then return end
  local now, frame = Time.time, Time.frameCount
  local due, rest = {}, {}
  for _, w in ipairs(waiting) do
    if stopped[w.co] then
      -- dropped
    elseif (w.time and now >= w.time) or (w.frame and frame >= w.frame) then
      due[#due + 1] = w
    else
      rest[#rest + 1] = w
    end
  end
  waiting = rest
  for _, w in ipairs(due) do
    if status(w.co) == "suspended" then step(w.co) end
  end
end

CoUpdateBeat:Add(tick)

function coroutine.waitingcount() return #waiting end
