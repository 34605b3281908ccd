-- The Swordman's character script, run by the enemy class's start: the
-- sounds its clips play (bank "SwrdMan1"), by animation file and frame.

EnemyLib.initAnimSounds("SwordmanClass", 0, 8, 0)
EnemyLib.addAnimSound("SwordmanClass", "attack1", 0, "SwrdMan1", "Attack", 10)
EnemyLib.addAnimSound("SwordmanClass", "attack2", 0, "SwrdMan1", "Attack", 10)
EnemyLib.addAnimSound("SwordmanClass", "reaction_front", 0, "SwrdMan1", "Hurt", 0)
EnemyLib.addAnimSound("SwordmanClass", "death1", 0, "SwrdMan1", "Die", 0)
EnemyLib.addAnimSound("SwordmanClass", "death2", 0, "SwrdMan1", "Die", 0)
