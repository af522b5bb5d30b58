-- The hot update tour: downloads update.zip from the update server (`vaskor serve --http-root`, as
-- tools/run-demo.sh starts it), which replaces the script bundle of game.Greeter. The client checks the
-- archive's signature when update.publicKey is set; the next start runs the new script.
local UpdateDemo = {}

function UpdateDemo.Start()
  local Greeter = require "game.Greeter"
  if Greeter.updated then
    print("update: this start runs the updated script: " .. Greeter.Hello("commander"))
    return
  end
  local gm = GameObject.Find("Main"):GetComponent("Vaskor.GameManager")
  gm:SetProgressCallFunc(function(p) print(string.format("update: progress %.2f", p)) end)
  gm:SetUpdateErrorCallFunc(function() print("update: failed (is the update server running?)") end)
  gm:SetUpdateFinishCallFunc(function()
    package.loaded["game.Greeter"] = nil
    print("update: installed; game.Greeter now says: " .. require("game.Greeter").Hello("commander"))
  end)
  gm:StartHotUpdate(Vaskor.AppConst.WebUrl .. "update.zip")
end

return UpdateDemo
