-- The skeleton swordsman's character script, run by the enemy class's
-- start: the sounds its clips play (bank "Spartoi"), by animation file and
-- frame.

EnemyLib.initAnimSounds("SpartoiSwordClass", 0, 8, 0)
EnemyLib.addAnimSound("SpartoiSwordClass", "attack1", 0, "Spartoi", "Attack", 10)
EnemyLib.addAnimSound("SpartoiSwordClass", "attack2", 0, "Spartoi", "Attack", 10)
EnemyLib.addAnimSound("SpartoiSwordClass", "reaction_front", 0, "Spartoi", "Hurt", 0)
EnemyLib.addAnimSound("SpartoiSwordClass", "skell_slow_death", 0, "Spartoi", "Die", 0)
EnemyLib.addAnimSound("SpartoiSwordClass", "skell_fast_death", 0, "Spartoi", "Die", 0)
