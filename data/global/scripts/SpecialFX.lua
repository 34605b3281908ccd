-- The effects' start-up, run once by the particle layers' start: particle
-- memory, the maths tables, the game's particle library with the lower
-- reserve mark above it, the weapon trails and lightning. The level script
-- loads its level and segment libraries above the lower mark and sets the
-- upper mark over them; a segment's particles and bolts go above that and
-- are dropped back to it when another segment's data is linked.
SpecialFX.memPoolInit(2097152)
SpecialFX.particleInit()
SpecialFX.particleLoadGameFile("IVext.psy")
SpecialFX.memSetReserveLower()
SpecialFX.trailInit()
SpecialFX.lightningInit("lit008", 300)
