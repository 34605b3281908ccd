-- The skeleton axeman's character script, run by the enemy class's start:
-- the sounds its clips play (bank "Spartoi"), by animation file and frame.

EnemyLib.initAnimSounds("SpartoiAxemanClass", 0, 8, 0)
EnemyLib.addAnimSound("SpartoiAxemanClass", "attack1", 0, "Spartoi", "Attack", 10)
EnemyLib.addAnimSound("SpartoiAxemanClass", "attack2", 0, "Spartoi", "Attack", 10)
EnemyLib.addAnimSound("SpartoiAxemanClass", "reaction_front", 0, "Spartoi", "Hurt", 0)
EnemyLib.addAnimSound("SpartoiAxemanClass", "slow_death", 0, "Spartoi", "Die", 0)
EnemyLib.addAnimSound("SpartoiAxemanClass", "quike_death", 0, "Spartoi", "Die", 0)
