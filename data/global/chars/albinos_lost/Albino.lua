-- The Lost's character script, run by the enemy class's start: the sounds
-- its clips play (bank "Lost"), by animation file and frame.

EnemyLib.initAnimSounds("TheLostClass", 0, 8, 0)
EnemyLib.addAnimSound("TheLostClass", "attack1", 0, "Lost", "Attack", 10)
EnemyLib.addAnimSound("TheLostClass", "attack2", 0, "Lost", "Attack", 10)
EnemyLib.addAnimSound("TheLostClass", "reaction_front", 0, "Lost", "Hurt", 0)
EnemyLib.addAnimSound("TheLostClass", "death1", 0, "Lost", "Die", 0)
EnemyLib.addAnimSound("TheLostClass", "death2", 0, "Lost", "Die", 0)
