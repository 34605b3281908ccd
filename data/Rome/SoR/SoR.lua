-- The level SoR of the world Rome: one segment, CX00.

beLevelInfo = {
  name = "SoR",
  state = "Dormant",
  objects = {},
  SegmentList = {
    CX00 = "$(ROOT)/data/Rome/SoR/CX00/CX00.lua",
  },
}

-- The level's look: fog, bloom and the colour behind everything.
beLevelInfo.HXEnvSettings = {
  name = "SoR",
  FOG = 1,
  fogColor = { 0.55, 0.6, 0.7 },
  fogNear = 20,
  fogFar = 220,
  BLOOM = 1,
  bloomMode = 1,
  bloomCutOff = 0.7,
  bloomColor = { 0.3, 0.28, 0.25 },
  ambientColor = { 0.35, 0.35, 0.4 },
  clearBackground = { 0.55, 0.6, 0.7 },
  cameraFar = 900,
}

function beLevelInfo.setLocationEnv()
  Environment.LEVEL = "$(ROOT)/data/Rome/SoR"
end

function beLevelInfo.activate()
  beLevelInfo.state = "Active"
end
