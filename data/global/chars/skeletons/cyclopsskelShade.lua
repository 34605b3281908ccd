-- The skeleton cyclops's sounds when shade, flame or electric (list 1, the
-- shared bank "Shades"), by animation file and frame.

EnemyLib.initAnimSounds("SpartoiCyclopsClass", 1, 8, 0)
EnemyLib.addAnimSound("SpartoiCyclopsClass", "attack1", 1, "Shades", "Attack", 10)
EnemyLib.addAnimSound("SpartoiCyclopsClass", "reaction1", 1, "Shades", "Hurt", 0)
EnemyLib.addAnimSound("SpartoiCyclopsClass", "reaction2", 1, "Shades", "Hurt", 0)
EnemyLib.addAnimSound("SpartoiCyclopsClass", "death1", 1, "Shades", "Die", 0)
EnemyLib.addAnimSound("SpartoiCyclopsClass", "death2", 1, "Shades", "Die", 0)
