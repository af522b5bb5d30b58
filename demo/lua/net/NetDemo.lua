-- The demo's network tour, against the local servers of `vaskor serve`: logs in to the game server
-- with a packet built by SetPackHead and reads the reply in Network.OnSocket, says hello through the
-- chat server, then asks the chat server to drop the connection and shows the client reconnecting.
--
-- Use: local NetDemo = require "net.NetDemo" in Main.lua; the network manager calls Network.Start
-- after InitNecessary. The ports are those `vaskor serve` uses by default.
local NetDemo = {
  host = "127.0.0.1",
  gamePort = 9997,
  chatPort = nil,       -- nil: the configured social port (AppConst.SocialSocketPort)
  lines = {},           -- what the tour printed, in order
}

-- Message ids of the dev servers: the game server answers LOGIN, the chat server echoes CHAT and
-- closes the connection on KICK.
local LOGIN, CHAT, KICK = 1001, 2001, 2999
-- Request numbers, counted per connection.
local gameIndex, chatIndex = 0, 0
local chatConnects = 0

local function say(text)
  NetDemo.lines[#NetDemo.lines + 1] = text
  print("net: " .. text)
end

local netManager
local function manager()
  if not netManager or IsNull(netManager) then
    netManager = GameObject.Find("Main"):GetComponent("Vaskor.NetworkManager")
  end
  return netManager
end

local function packet(id, index)
  local buffer = Vaskor.ByteBuffer.New()
  buffer:SetPackHead(id, index, 0, "commander")
  return buffer
end

local function chatPacket(id)
  chatIndex = chatIndex + 1
  return packet(id, chatIndex)
end

local function sendChat(text)
  local line = chatPacket(CHAT)
  line:WriteString(text)
  manager():SendSocialMessage(line)
end

Network = {
  Start = function()
    Vaskor.AppConst.SocketAddress = NetDemo.host
    Vaskor.AppConst.SocketPort = NetDemo.gamePort
    Vaskor.AppConst.SocialSocketAddress = NetDemo.host
    if NetDemo.chatPort then Vaskor.AppConst.SocialSocketPort = NetDemo.chatPort end
    say(string.format("connecting to the game server %s:%d and the chat server %s:%d", NetDemo.host,
      NetDemo.gamePort, NetDemo.host, Vaskor.AppConst.SocialSocketPort))
    manager():SendConnect()
    manager():SendSocialConnect()
  end,

  -- Both connections report here: 191..199 from the game server, 291..295 from the chat server.
  OnSocket = function(code, buffer)
    if code == 191 then
      say("game: connected, logging in")
      gameIndex = gameIndex + 1
      local login = packet(LOGIN, gameIndex)
      login:WriteInt(42)
      manager():SendMessage(login)
    elseif code == 194 then
      local id, index, result, text = buffer:ReadShort(), buffer:ReadInt(), buffer:ReadInt(), buffer:ReadString()
      if id == LOGIN then
        say(string.format("game: login %d answered with result %d: %s", index, result, text))
      else
        say("game: message " .. id)
      end
    elseif code == 192 then
      say("game: could not connect (is `vaskor serve` running?)")
    elseif code == 193 then
      say("game: connection ended")
    elseif code == 199 then
      say("game: message " .. buffer:ReadShort() .. " could not be sent")
    elseif code == 291 then
      chatConnects = chatConnects + 1
      if chatConnects == 1 then
        say("chat: connected")
        sendChat("hello, alliance")
      else
        say("chat: reconnected")
        sendChat("back again")
      end
    elseif code == 294 then
      buffer:ReadShort(); buffer:ReadInt(); buffer:ReadInt(); buffer:ReadString()
      local text = buffer:ReadString()
      say("chat: echo: " .. text)
      if text == "hello, alliance" then
        say("chat: asking the server to drop us")
        manager():SendSocialMessage(chatPacket(KICK))
      end
    elseif code == 293 then
      say("chat: connection lost, retrying")
    elseif code == 295 then
      say("chat: gave up reconnecting")
    end
  end,

  Unload = function() say("closing the connections") end,
}

-- The social queue is fed by nothing in this client; its table is here for completeness.
NetworkSocial = {
  Start = function() end,
  OnSocket = function(code) say("social queue: " .. code) end,
  Unload = function() end,
}

return NetDemo
