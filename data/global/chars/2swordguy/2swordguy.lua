-- The two-sword fighter's character script, run by the enemy class's
-- start: the sounds its clips play (bank "TwoSwordsman"), by animation file
-- and frame.

EnemyLib.initAnimSounds("TwoSwordsClass", 0, 8, 0)
EnemyLib.addAnimSound("TwoSwordsClass", "attack1", 0, "TwoSwordsman", "Attack", 10)
EnemyLib.addAnimSound("TwoSwordsClass", "attack2", 0, "TwoSwordsman", "Attack", 10)
EnemyLib.addAnimSound("TwoSwordsClass", "reaction_front", 0, "TwoSwordsman", "Hurt", 0)
EnemyLib.addAnimSound("TwoSwordsClass", "death1", 0, "TwoSwordsman", "Die", 0)
EnemyLib.addAnimSound("TwoSwordsClass", "death2", 0, "TwoSwordsman", "Die", 0)
