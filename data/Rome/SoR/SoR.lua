-- The level SoR of the world Rome: the segment CX00 where the game starts,
-- the small room CX01 behind CX00's east doorway, the enemy hall EN00 behind
-- its west doorway and the Phobos arena BS00 at the hall's end.

beLevelInfo = {
  name = "SoR",
  state = "Dormant",
  objects = {},
  SegmentList = {
    CX00 = "$(ROOT)/data/Rome/SoR/CX00/CX00.lua",
    -- The room behind CX00's east doorway.
    CX01 = "$(ROOT)/data/Rome/SoR/CX01/CX01.lua",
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

-- The level's resources, by the segment activated: CX00 keeps the two
-- breakable types of its objects loaded.
beLevelInfo.resources = {
  { Res.type.breakable, "CX00", Res.sku.all, Res.breakable.ClayVase1, Res.action.load },
  { Res.type.breakable, "CX00", Res.sku.all, Res.breakable.PlutonianSwitch, Res.action.load },
}

-- The level's effects: its own particle library and one per segment, above
-- the game's library and its lower mark, the particles of the game's and the
-- level's groups (a group without them ends at its first step), then the
-- upper mark over all of it, so that linking a segment's data drops only
-- what the last segment made. Once for the run: the libraries stay in
-- particle memory until the game ends.
function beLevelInfo.loadEffects()
  -- Nothing without the effects library (a game run without effects).
  if SoREffectsLoaded or not SpecialFX then
    return
  end
  SoREffectsLoaded = 1
  SpecialFX.particleLoadLevelFile("SoR.psy")
  SpecialFX.particleLoadSegmentFile("CX00.psy", "CX00")
  SpecialFX.particleLoadSegmentFile("CX01.psy", "CX01")
  SpecialFX.particleCreateParticles()
  SpecialFX.memSetReserveUpper()
end

-- Links a segment's particle data in place of the last segment's, once for
-- each arrival (an activation of the segment already linked changes
-- nothing, so its running effects go on). Linking over another segment's
-- data resets every group and drops its particles back to the upper mark:
-- then every group gets its particles anew, else only the segment's groups.
function SoRLinkSegment(segment)
  if SoRLinkedSegment == segment or not SpecialFX then
    return
  end
  local relink = SoRLinkedSegment
  SoRLinkedSegment = segment
  SpecialFX.particleSetSegmentData(segment)
  if relink then
    SpecialFX.particleCreateParticles()
  else
    SpecialFX.particleCreateJustSegParticles()
  end
end

function beLevelInfo.activate()
  beLevelInfo.state = "Active"
  beLevelInfo.loadEffects()
end
