-- The level SoR of the world Rome: one segment, CX00.

beLevelInfo = {
  name = "SoR",
  state = "Dormant",
  objects = {},
  SegmentList = {
    CX00 = "$(ROOT)/data/Rome/SoR/CX00/CX00.lua",
  },
}

-- The level's look (beLevelInfo.HXEnvSettings: fog, bloom, the ambient
-- light and the colour behind everything) is written after this text by the
-- demo-data builder.

function beLevelInfo.setLocationEnv()
  Environment.LEVEL = "$(ROOT)/data/Rome/SoR"
end

function beLevelInfo.activate()
  beLevelInfo.state = "Active"
end
