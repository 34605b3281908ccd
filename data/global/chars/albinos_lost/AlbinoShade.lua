-- The Lost's sounds when shade, flame or electric (list 1, the shared bank
-- "Shades"), by animation file and frame.

EnemyLib.initAnimSounds("TheLostClass", 1, 8, 0)
EnemyLib.addAnimSound("TheLostClass", "attack1", 1, "Shades", "Attack", 10)
EnemyLib.addAnimSound("TheLostClass", "attack2", 1, "Shades", "Attack", 10)
EnemyLib.addAnimSound("TheLostClass", "reaction_front", 1, "Shades", "Hurt", 0)
EnemyLib.addAnimSound("TheLostClass", "death1", 1, "Shades", "Die", 0)
EnemyLib.addAnimSound("TheLostClass", "death2", 1, "Shades", "Die", 0)
