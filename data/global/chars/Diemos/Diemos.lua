-- Diemos's character script, run by the boss class's start: the sounds its
-- clips play (bank "NewDiemos"), by animation file and frame. The three
-- Diemos kinds share one list.

BossLib.initBossAnimSounds("Diemos1Class", 6, 3)
BossLib.addBossAnimSound("Diemos1Class", "Knock_back", "NewDiemos", "Hurt", 0)
BossLib.addBossAnimSound("Diemos1Class", "reaction_floor", "NewDiemos", "Hurt", 0)
BossLib.addBossAnimSound("Diemos1Class", "Sun_struggle", "NewDiemos", "Hurt", 10)
BossLib.addBossAnimSound("Diemos1Class", "sweep_attack", "NewDiemos", "Attack", 20)
BossLib.addBossAnimSound("Diemos1Class", "Drop", "NewDiemos", "Die", 0)
