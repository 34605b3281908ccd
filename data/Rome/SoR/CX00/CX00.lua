-- The segment CX00 of the level SoR: a walled floor with a ramp. Its scene,
-- collision mesh and waypoint network are the files CX00.* of this folder
-- (the map "$(HERE)/CX00"). The player is made when the segment is
-- activated and starts at the scene's origin; the game camera follows it.

beCX00SegmentInfo = {
  type = "Normal",
  frameSyncMsg = "CX00_FRAMESYNC",
  map = "$(HERE)/CX00",
  objects = {},
  initialised = 0,
}

-- The segment's sky and clouds and a warmer fog than the level's
-- (beCX00SegmentInfo.HXEnvSettings) are written after this text by the
-- demo-data builder.

function beCX00SegmentInfo.setLocationEnv()
  Environment.SEGMENT = "$(ROOT)/data/Rome/SoR/CX00"
  Environment.LOCAL = "$(ROOT)/data/Rome/SoR/CX00"
  Environment.HERE = "$(ROOT)/data/Rome/SoR/CX00"
end

-- The level objects of CX00's middle and east side, made on the first
-- activation (and again after the segment was freed, as a restart does).
-- They keep off the main road south of the start point and clear of the
-- west wall's doorway. Each object lives in the segment's object list,
-- which names it for the scripted events and forgets it when it dies.
function beCX00SegmentInfo.newObject(class, fields)
  fields.table = "beCX00SegmentInfo.objects"
  local object = class:new(fields)
  beCX00SegmentInfo.objects[fields.name] = object
  return object
end

function beCX00SegmentInfo.makeObjects()
  local new = beCX00SegmentInfo.newObject
  -- East of the start, a clay vase carrying the first Titan Tablet, which
  -- stays owned.
  local vase = new(BreakableClass, {name = "vase1", Type = "Clay Vase1"})
  vase:setPos(vector(4, 0, 0))
  vase:pickupType("Pup#Titan")
  vase:pickupObj("Titan#1")
  -- Further east, a checkpoint that saves once.
  local checkpoint = new(BoxClass, {name = "checkpoint1"})
  checkpoint:setPos(vector(7, 0, 1))
  checkpoint:setDimensions(vector(1, 2, 2))
  checkpoint:setFlag(Helper.flags.once)
  checkpoint:setActivationEvent("$(HERE)/checkpoint.se")
  -- The stone door across the way, closed at the start.
  local door = new(GateClass, {name = "door1", modelFile = "$(HERE)/door", initialState = "closed"})
  door:setPos(vector(11, 0, 0))
  door:setSound("stone01")
  -- Beside the door, the switch whose breaking throws it and opens the door.
  local switch = new(BreakableClass, {name = "Switch", Type = "Plutonian Switch"})
  switch:setPos(vector(9, -2, 0))
  switch:setBrokenEvent("$(HERE)/switch.se")
end

-- The west wall's doorway (y from 0 to 4) leads into the enemy hall: once
-- the player is in the passage behind it, the segment's frame sync
-- activates EN00, once per activation.
CX00Doorway = { x = -21.5, y0 = 0, y1 = 4, sent = 0, watching = 0 }

function beCX00SegmentInfo.doorway()
  if CX00Doorway.sent == 0 and player1 then
    local at = player1:getPos()
    if at.x < CX00Doorway.x and at.y > CX00Doorway.y0 and at.y < CX00Doorway.y1 then
      CX00Doorway.sent = 1
      Msg.send("BE_locActivate", "Rome", "SoR", "EN00", "")
    end
  end
end

function beCX00SegmentInfo.activate()
  Player.ensureCreated()
  -- The game camera follows the player.
  Msg.send("camera", "target", player1)
  if beCX00SegmentInfo.initialised == 0 then
    beCX00SegmentInfo.makeObjects()
  end
  beCX00SegmentInfo.initialised = 1
  CX00Doorway.sent = 0
  if CX00Doorway.watching == 0 then
    Msg.addHandler(beCX00SegmentInfo.doorway, "CX00_FRAMESYNC")
    CX00Doorway.watching = 1
  end
end

function beCX00SegmentInfo.dormant()
end

function beCX00SegmentInfo.free()
  beCX00SegmentInfo.initialised = 0
  if CX00Doorway.watching == 1 then
    Msg.removeHandler(beCX00SegmentInfo.doorway, "CX00_FRAMESYNC")
    CX00Doorway.watching = 0
  end
end
