-- The Cyclops's character script, run by the enemy class's start: the
-- sounds its clips play (bank "NewCyclops"), by animation file and frame.

EnemyLib.initAnimSounds("CyclopsClass", 0, 8, 0)
EnemyLib.addAnimSound("CyclopsClass", "attack1", 0, "NewCyclops", "Attack", 10)
EnemyLib.addAnimSound("CyclopsClass", "reaction1", 0, "NewCyclops", "Hurt", 0)
EnemyLib.addAnimSound("CyclopsClass", "reaction2", 0, "NewCyclops", "Hurt", 0)
EnemyLib.addAnimSound("CyclopsClass", "death1", 0, "NewCyclops", "Die", 0)
EnemyLib.addAnimSound("CyclopsClass", "death2", 0, "NewCyclops", "Die", 0)
