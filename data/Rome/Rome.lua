-- The world Rome: one level, SoR.

beWorldInfo = {
  name = "Rome",
  state = "Dormant",
  objects = {},
  LevelList = {
    SoR = "$(ROOT)/data/Rome/SoR/SoR.lua",
  },
}

function beWorldInfo.setLocationEnv()
  Environment.WORLD = "$(ROOT)/data/Rome"
end

function beWorldInfo.activate()
  beWorldInfo.state = "Active"
end
