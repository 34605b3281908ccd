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

-- The segment's sky and clouds, and a warmer fog than the level's.
beCX00SegmentInfo.HXEnvSettings = {
  fogColor = { 0.7, 0.6, 0.5 },
  sky = 1,
  SkyHorizonColor = { 0.75, 0.62, 0.5 },
  SkyZenithColor = { 0.3, 0.4, 0.65 },
  SkySunColor = { 0.5, 0.4, 0.25 },
  SkySunDirection = { 0.6, 0, 0.8 },
  Clouds = 1,
  CloudsColor = "FOG",
  CloudsHeight = 120,
  Wind = { 1, 0.5, 0 },
}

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
