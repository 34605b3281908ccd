-- The Axeman's character script, run by the enemy class's start: the
-- sounds its clips play (bank "AxeMan1"), by animation file and frame.

EnemyLib.initAnimSounds("AxemanClass", 0, 8, 0)
EnemyLib.addAnimSound("AxemanClass", "attack1", 0, "AxeMan1", "Attack", 10)
EnemyLib.addAnimSound("AxemanClass", "attack2", 0, "AxeMan1", "Attack", 10)
EnemyLib.addAnimSound("AxemanClass", "reaction_front", 0, "AxeMan1", "Hurt", 0)
EnemyLib.addAnimSound("AxemanClass", "death1", 0, "AxeMan1", "Die", 0)
EnemyLib.addAnimSound("AxemanClass", "death2", 0, "AxeMan1", "Die", 0)
