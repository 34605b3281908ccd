-- The Axeman's sounds when shade, flame or electric (list 1, the shared
-- bank "Shades"), by animation file and frame.

EnemyLib.initAnimSounds("AxemanClass", 1, 8, 0)
EnemyLib.addAnimSound("AxemanClass", "attack1", 1, "Shades", "Attack", 10)
EnemyLib.addAnimSound("AxemanClass", "attack2", 1, "Shades", "Attack", 10)
EnemyLib.addAnimSound("AxemanClass", "reaction_front", 1, "Shades", "Hurt", 0)
EnemyLib.addAnimSound("AxemanClass", "death1", 1, "Shades", "Die", 0)
EnemyLib.addAnimSound("AxemanClass", "death2", 1, "Shades", "Die", 0)
