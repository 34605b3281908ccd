-- A location tree for the in-game utilities' tests: Game, World, Level,
-- Segment. Deroriz/Hub holds the hub E01 and the challenge rooms CHAL2 and
-- CHAL3; Rome/SoR holds CX00, a challenge C1 and a killing move K1; the
-- warp's other targets are left out.

beGameInfo = {
  name = "Game",
  hSteps = 4,
  hStepName1 = "Game",
  hStepName2 = "World",
  hStepName3 = "Level",
  hStepName4 = "Segment",
  objects = {},
  modifiers = { next = {} },
  WorldList = { Deroriz = "loc/deroriz.lua", Rome = "loc/rome.lua" },
}

function beGameInfo.setLocationEnv()
  Environment.ROOT = "loc"
end

function beSetPlayerStart()
end

function beGameRunGlobalScripts()
end

function makeStep(name, listName, list)
  local t = { name = name, state = "Dormant" }
  t[listName] = list
  t.setLocationEnv = function() end
  t.activate = function() %t.state = "Active" end
  return t
end

function makeSegment(name, segType)
  local t = { type = segType, frameSyncMsg = name .. "_SYNC", map = "maps/" .. name, objects = {} }
  t.setLocationEnv = function() Environment.LOCAL = "loc/" .. %name end
  t.activate = function() end
  t.dormant = function() end
  t.free = function() end
  return t
end

SegModifierClass = class{}
