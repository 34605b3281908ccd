-- The segment CX01 of the level SoR: a small walled room behind CX00's east
-- doorway. Its scene, collision mesh and waypoint network are the files
-- CX01.* of this folder (the map "$(HERE)/CX01"). The segment switch "TP0"
-- in its west doorway leads back to CX00; a player arriving through CX00's
-- "TP1" stands east of it, outside its box. Walking into the box east of
-- the room's middle ends the demo (the END screen).

beCX01SegmentInfo = {
  type = "Normal",
  frameSyncMsg = "CX01_FRAMESYNC",
  map = "$(HERE)/CX01",
  objects = {},
  initialised = 0,
}

-- Nothing of its own to load: the room's effects come with the level.
beCX01SegmentInfo.resources = {}

function beCX01SegmentInfo.setLocationEnv()
  Environment.SEGMENT = "$(ROOT)/data/Rome/SoR/CX01"
  Environment.LOCAL = "$(ROOT)/data/Rome/SoR/CX01"
  Environment.HERE = "$(ROOT)/data/Rome/SoR/CX01"
end

function beCX01SegmentInfo.makeObjects()
  local tp = SegSwitchClass:new({name = "TP0", table = "beCX01SegmentInfo.objects"})
  beCX01SegmentInfo.objects.TP0 = tp
  tp:setPos(vector(-6.5, 0, 0))
  tp.box:setPos(vector(-6.5, 0, 1))
  tp.box:setDimensions(vector(0.75, 1.8, 3))
  tp.destSeg = "CX00"
  tp.destTP = "TP1"
  tp.startOff = vector(3, 0, -1)
  -- The end trigger: a box across the room east of its middle (x from 2 to
  -- 4), which runs its event once, the first time the player walks in.
  local finish = BoxClass:new({name = "end1", table = "beCX01SegmentInfo.objects"})
  beCX01SegmentInfo.objects.end1 = finish
  finish:setPos(vector(3, 0, 1))
  finish:setDimensions(vector(1, 2, 2))
  finish:setFlag(Helper.flags.once)
  finish:setActivationEvent("$(HERE)/end.se")
end

function beCX01SegmentInfo.activate()
  -- The segment's particle data linked in place of the last segment's.
  SoRLinkSegment("CX01")
  Player.ensureCreated()
  -- The game camera follows the player.
  Msg.send("camera", "target", player1)
  if beCX01SegmentInfo.initialised == 0 then
    beCX01SegmentInfo.makeObjects()
  end
  beCX01SegmentInfo.initialised = 1
  beSetPlayerStart()
  -- The room's music, started by its event after the activation.
  SE.runEvent("$(HERE)/music.se")
end

function beCX01SegmentInfo.dormant()
end

function beCX01SegmentInfo.free()
  beCX01SegmentInfo.initialised = 0
end
