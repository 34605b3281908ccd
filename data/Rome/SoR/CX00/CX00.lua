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

function beCX00SegmentInfo.activate()
  Player.ensureCreated()
  -- The game camera follows the player.
  Msg.send("camera", "target", player1)
  beCX00SegmentInfo.initialised = 1
end

function beCX00SegmentInfo.dormant()
end

function beCX00SegmentInfo.free()
  beCX00SegmentInfo.initialised = 0
end
