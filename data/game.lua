-- The demo game's hierarchy: four steps Game, World, Level and Segment.
-- The world Rome holds the level SoR, whose segment CX00 is where the game
-- starts (the level-0 warp activates Rome, SoR, CX00 at "TP0").

beGameInfo = {
  name = "Game",
  hSteps = 4,
  hStepName1 = "Game",
  hStepName2 = "World",
  hStepName3 = "Level",
  hStepName4 = "Segment",
  objects = {},
  WorldList = {
    Rome = "$(ROOT)/data/Rome/Rome.lua",
  },
}

-- The game works from the program's folder, which holds the tree "data".
function beGameInfo.setLocationEnv()
  Environment.ROOT = "."
end

-- Scripts every location may use; the demo has none yet.
function beGameRunGlobalScripts()
end
