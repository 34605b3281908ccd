-- The Gimp's character script, run by the enemy class's start: the sounds
-- its clips play, by animation file and frame. The Gimp has no bank of its
-- own; it plays the Axeman's ("AxeMan1"), the bank its type is given.

EnemyLib.initAnimSounds("GimpClass", 0, 8, 0)
EnemyLib.addAnimSound("GimpClass", "attack1", 0, "AxeMan1", "Attack", 10)
EnemyLib.addAnimSound("GimpClass", "attack2", 0, "AxeMan1", "Attack", 10)
EnemyLib.addAnimSound("GimpClass", "reaction_front", 0, "AxeMan1", "Hurt", 0)
EnemyLib.addAnimSound("GimpClass", "death1", 0, "AxeMan1", "Die", 0)
EnemyLib.addAnimSound("GimpClass", "death2", 0, "AxeMan1", "Die", 0)
