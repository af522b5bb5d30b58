-- The art tour: the asset manager reads the manifests, a template with a sprite is loaded from its
-- bundle by asset path and placed in the scene, and the game manager switches to the world scene,
-- reporting the load's progress every frame.
local ArtDemo = {}

local ButtonPath = "Assets/Vaskor/Art/Prefab/Common/Button.prefab"
local WorldPath = "Assets/Vaskor/Art/Scene/World.unity"

local function Describe(go)
  local renderer = go:GetComponent("SpriteRenderer")
  local sprite = renderer and renderer.sprite
  if not sprite then return go.name .. " without a sprite" end
  return string.format("%s showing sprite %s (%dx%d)", go.name, sprite.name, sprite.texture.width, sprite.texture.height)
end

function ArtDemo.Start()
  if not UAsset.AssetManager.Initialize() then
    print("art: the asset manifests did not load")
    return
  end
  local request = UAsset.AssetManager.LoadAsset(ButtonPath, GameObject)
  if not request or not request.asset then
    print("art: " .. ButtonPath .. " did not load")
    return
  end
  local button = GameObject.Instantiate(request.asset)
  print("art: placed " .. Describe(button) .. "; its bundle needs " ..
        table.concat(UAsset.AssetManager.GetAllDependencies(ButtonPath), ", "))

  local gm = GameObject.Find("Main"):GetComponent("Vaskor.GameManager")
  gm:ReplaceSceneAsync(WorldPath, function(progress)
    print(string.format("art: world scene %d%%", math.floor(progress * 100 + 0.5)))
    if progress >= 1 then
      print("art: the world scene is open beside the first: " .. Describe(GameObject.Find("Map")) .. ", " ..
            Describe(GameObject.Find("Harbour")))
      require("fog.FogDemo").Start()
    end
  end)
end

return ArtDemo
