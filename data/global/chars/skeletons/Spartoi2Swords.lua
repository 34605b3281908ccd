-- The two-sword skeleton's character script, run by the enemy class's
-- start: the sounds its clips play (bank "Spartoi"), by animation file and
-- frame.

EnemyLib.initAnimSounds("SpartoiTwoSwordsClass", 0, 8, 0)
EnemyLib.addAnimSound("SpartoiTwoSwordsClass", "attack1", 0, "Spartoi", "Attack", 10)
EnemyLib.addAnimSound("SpartoiTwoSwordsClass", "attack2", 0, "Spartoi", "Attack", 10)
EnemyLib.addAnimSound("SpartoiTwoSwordsClass", "reaction_front", 0, "Spartoi", "Hurt", 0)
EnemyLib.addAnimSound("SpartoiTwoSwordsClass", "TWO_SWORD_SLOW_DEATH", 0, "Spartoi", "Die", 0)
EnemyLib.addAnimSound("SpartoiTwoSwordsClass", "TWO_SWORD_QUIKE_DEATH", 0, "Spartoi", "Die", 0)
