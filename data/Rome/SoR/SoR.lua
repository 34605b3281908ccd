-- The level SoR of the world Rome: the segment CX00 where the game starts,
-- the enemy hall EN00 and the Phobos arena BS00.

beLevelInfo = {
  name = "SoR",
  state = "Dormant",
  objects = {},
  SegmentList = {
    CX00 = "$(ROOT)/data/Rome/SoR/CX00/CX00.lua",
    -- The enemy hall.
    EN00 = "$(ROOT)/data/Rome/SoR/EN00/EN00.lua",
    -- The Phobos arena.
    BS00 = "$(ROOT)/data/Rome/SoR/BS00/BS00.lua",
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
