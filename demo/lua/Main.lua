-- The demo's start-up script: read from the script bundle lua/lua, unscrambled, then run.
local Greeter = require "game.Greeter"
local Items = require "Config.ItemCfg"
-- Connects to `vaskor serve`: a login on the game server, a chat line, a reconnect.
require "net.NetDemo"

print("Main.lua: running on " .. Vaskor.AppConst.AppName .. ", device type " .. Vaskor.Util.getDevieceType())

function InitNecessary()
  print("InitNecessary: " .. Greeter.Hello("commander"))
  print("InitNecessary: " .. #Items .. " items in the configuration, first is " .. Items[1].name)
end

-- The UI tour opens its view once the fog tour has had its pictures taken; demo/input/ui-demo.txt
-- counts its frames from the same start.
local UiTourFrame = 300

local frames = 0
local function OnUpdate(deltaTime)
  frames = frames + 1
  if frames % 30 == 0 then
    print(string.format("frame %d: game time %.2f s", Time.frameCount, Time.time))
  end
  if Time.frameCount == UiTourFrame then require("ui.UiDemo").Start() end
end

function Main()
  print("Main: the game's flow starts")
  require("update.UpdateDemo").Start()
  require("art.ArtDemo").Start()
  UpdateBeat:Add(OnUpdate)
  coroutine.start(function()
    print("coroutine: waiting 1 second of game time")
    coroutine.wait(1)
    print(string.format("coroutine: resumed at %.2f s; now waiting 5 frames", Time.time))
    local from = Time.frameCount
    coroutine.step(5)
    print("coroutine: " .. (Time.frameCount - from) .. " frames later, done")
  end)
end

function ShowClickEffect(pos)
  print(string.format("ShowClickEffect at (%d, %d)", pos.x, pos.y))
end

function OnApplicationQuit()
  print("OnApplicationQuit: " .. frames .. " frames seen by the scripts")
end

function PlayButtonClickAudio(spriteName, buttonName)
  print("PlayButtonClickAudio: " .. spriteName .. " / " .. buttonName)
end
