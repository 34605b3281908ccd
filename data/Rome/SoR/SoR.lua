-- The level SoR of the world Rome: one segment, CX00.

beLevelInfo = {
  name = "SoR",
  state = "Dormant",
  objects = {},
  SegmentList = {
    CX00 = "$(ROOT)/data/Rome/SoR/CX00/CX00.lua",
  },
}

function beLevelInfo.setLocationEnv()
  Environment.LEVEL = "$(ROOT)/data/Rome/SoR"
end

function beLevelInfo.activate()
  beLevelInfo.state = "Active"
end
