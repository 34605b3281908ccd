-- The skeleton cyclops's character script, run by the enemy class's start:
-- the sounds its clips play (bank "Spartoi"), by animation file and frame.

EnemyLib.initAnimSounds("SpartoiCyclopsClass", 0, 8, 0)
EnemyLib.addAnimSound("SpartoiCyclopsClass", "attack1", 0, "Spartoi", "Attack", 10)
EnemyLib.addAnimSound("SpartoiCyclopsClass", "reaction1", 0, "Spartoi", "Hurt", 0)
EnemyLib.addAnimSound("SpartoiCyclopsClass", "reaction2", 0, "Spartoi", "Hurt", 0)
EnemyLib.addAnimSound("SpartoiCyclopsClass", "death1", 0, "Spartoi", "Die", 0)
EnemyLib.addAnimSound("SpartoiCyclopsClass", "death2", 0, "Spartoi", "Die", 0)
