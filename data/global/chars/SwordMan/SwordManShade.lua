-- The Swordman's sounds when shade, flame or electric (list 1, the shared
-- bank "Shades"), by animation file and frame.

EnemyLib.initAnimSounds("SwordmanClass", 1, 8, 0)
EnemyLib.addAnimSound("SwordmanClass", "attack1", 1, "Shades", "Attack", 10)
EnemyLib.addAnimSound("SwordmanClass", "attack2", 1, "Shades", "Attack", 10)
EnemyLib.addAnimSound("SwordmanClass", "reaction_front", 1, "Shades", "Hurt", 0)
EnemyLib.addAnimSound("SwordmanClass", "death1", 1, "Shades", "Die", 0)
EnemyLib.addAnimSound("SwordmanClass", "death2", 1, "Shades", "Die", 0)
