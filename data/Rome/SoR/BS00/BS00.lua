-- The segment BS00 of the level SoR: the Phobos arena, a walled square
-- with the start at its origin. Its scene, collision mesh and waypoint
-- network are the files BS00.* of this folder (the map "$(HERE)/BS00").
-- The activate makes the player at the start, sets the greenhouse fight up
-- and makes Phobos as an object of the segment, 8 units ahead of the
-- player and facing it; the free closes the fight. The fight's two
-- scripted moments are the events Greenhouse_hit1.se (the fight goes on)
-- and Greenhouse_hit2.se (the fight ends).

beBS00SegmentInfo = {
  type = "Normal",
  frameSyncMsg = "BS00_FRAMESYNC",
  map = "$(HERE)/BS00",
  objects = {},
  initialised = 0,
}

-- Where Phobos waits.
BS00PhobosAt = 8

function beBS00SegmentInfo.setLocationEnv()
  Environment.SEGMENT = "$(ROOT)/data/Rome/SoR/BS00"
  Environment.LOCAL = "$(ROOT)/data/Rome/SoR/BS00"
  Environment.HERE = "$(ROOT)/data/Rome/SoR/BS00"
end

function beBS00SegmentInfo.makePhobos()
  Msg.send("ET_NEW", "Phobos", "Phobos1Class", "beBS00SegmentInfo.objects")
  local phobos = beBS00SegmentInfo.objects["Phobos"]
  if phobos then
    phobos:setPos(vector(0, BS00PhobosAt, 0))
  end
end

function beBS00SegmentInfo.activate()
  Player.ensureCreated()
  -- Arriving through the hall's doorway the player starts at the origin.
  beSetPlayerStart()
  -- The game camera follows the player.
  Msg.send("camera", "target", player1)
  PHOBOS.preLoad("greenhouse")
  PhobosLib.phobos1Setup()
  if beBS00SegmentInfo.initialised == 0 then
    beBS00SegmentInfo.makePhobos()
  end
  beBS00SegmentInfo.initialised = 1
end

function beBS00SegmentInfo.dormant()
end

function beBS00SegmentInfo.free()
  PhobosLib.phobos1Close()
  beBS00SegmentInfo.initialised = 0
end
