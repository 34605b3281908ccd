-- A test hierarchy of four steps: Game, World, Level, Segment.
-- Worlds W1 and W2; W1 holds level L1 with segments S1, S2 and S3, W2 holds
-- level L2 with segment T1. Every function notes what it did through
-- note(), which the tests read back in order.

scriptRuns = {}

function counted(name)
  scriptRuns[name] = (scriptRuns[name] or 0) + 1
end

function runs(name)
  return scriptRuns[name] or 0
end

beGameInfo = {
  name = "Game",
  hSteps = 4,
  hStepName1 = "Game",
  hStepName2 = "World",
  hStepName3 = "Level",
  hStepName4 = "Segment",
  objects = {},
  modifiers = { next = {} },
  WorldList = { W1 = "loc/w1.lua", W2 = "loc/w2.lua" },
}

function beGameInfo.setLocationEnv()
  Environment.ROOT = "loc"
end

function beSetPlayerStart()
  note("beSetPlayerStart")
end

function beGameRunGlobalScripts()
  note("globalScripts")
end

-- A step table whose activate() notes itself and becomes Active.
function makeStep(name, listName, list)
  local t = { name = name, state = "Dormant" }
  t[listName] = list
  t.setLocationEnv = function() end
  t.activate = function() note(%name .. ".activate"); %t.state = "Active" end
  return t
end

-- A segment table; its functions note themselves, and activate() also notes
-- the start and exit teleports it sees and whether it is the current one.
function makeSegment(name, segType)
  local t = { type = segType, frameSyncMsg = name .. "_SYNC", map = "maps/" .. name, objects = {} }
  t.setLocationEnv = function() Environment.LOCAL = "loc/" .. %name end
  t.activate = function()
    local cur = "other"
    if beGameInfo.currSeg == %t and beGameInfo.currObjList == %t.objects then cur = "current" end
    note(%name .. ".activate " .. cur .. " tp=" .. tostring(beGameInfo.currSeg.startTP) ..
         " exit=" .. tostring(beGameInfo.currSeg.exitTP))
  end
  t.dormant = function() note(%name .. ".dormant") end
  t.free = function() note(%name .. ".free") end
  counted(name)
  return t
end

SegModifierClass = class{}
