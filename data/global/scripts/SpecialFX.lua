-- The effects' start-up, run once by the particle layers' start: particle
-- memory, the maths tables, the game's particle library with the reserve
-- marks above it (level and segment effects are loaded above them and
-- dropped back to them), the weapon trails and lightning.
SpecialFX.memPoolInit(2097152)
SpecialFX.particleInit()
SpecialFX.particleLoadGameFile("IVext.psy")
SpecialFX.memSetReserveLower()
SpecialFX.memSetReserveUpper()
SpecialFX.trailInit()
SpecialFX.lightningInit("lit008", 300)
