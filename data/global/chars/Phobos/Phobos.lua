-- Phobos's character script, run by the boss class's start: the sounds its
-- clips play (bank "Phobos"), by animation file and frame, and the arena's
-- own tuning of the level row.

BossLib.initBossAnimSounds("Phobos1Class", 8, 2)
BossLib.addBossAnimSound("Phobos1Class", "walk", "Phobos", "Walk", 0)
BossLib.addBossAnimSound("Phobos1Class", "run", "Phobos", "Run", 0)
BossLib.addBossAnimSound("Phobos1Class", "Rise", "Phobos", "Growl3", 7)
BossLib.addBossAnimSound("Phobos1Class", "Tele", "Phobos", "Teleport", 0)
