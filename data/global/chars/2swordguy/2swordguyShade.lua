-- The two-sword fighter's sounds when shade, flame or electric (list 1, the
-- shared bank "Shades"), by animation file and frame.

EnemyLib.initAnimSounds("TwoSwordsClass", 1, 8, 0)
EnemyLib.addAnimSound("TwoSwordsClass", "attack1", 1, "Shades", "Attack", 10)
EnemyLib.addAnimSound("TwoSwordsClass", "attack2", 1, "Shades", "Attack", 10)
EnemyLib.addAnimSound("TwoSwordsClass", "reaction_front", 1, "Shades", "Hurt", 0)
EnemyLib.addAnimSound("TwoSwordsClass", "death1", 1, "Shades", "Die", 0)
EnemyLib.addAnimSound("TwoSwordsClass", "death2", 1, "Shades", "Die", 0)
