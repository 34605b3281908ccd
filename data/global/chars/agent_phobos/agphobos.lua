-- The Fetter's character script, run by the enemy class's start: the
-- sounds its clips play (bank "Fetter"), by animation file and frame.

EnemyLib.initAnimSounds("FetterClass", 0, 8, 0)
EnemyLib.addAnimSound("FetterClass", "attack1", 0, "Fetter", "Attack", 10)
EnemyLib.addAnimSound("FetterClass", "attack2", 0, "Fetter", "Attack", 10)
EnemyLib.addAnimSound("FetterClass", "attack3", 0, "Fetter", "Attack", 10)
EnemyLib.addAnimSound("FetterClass", "reaction_left", 0, "Fetter", "Hurt", 0)
EnemyLib.addAnimSound("FetterClass", "reaction_right", 0, "Fetter", "Hurt", 0)
EnemyLib.addAnimSound("FetterClass", "death_melting_scale", 0, "Fetter", "Die", 0)
