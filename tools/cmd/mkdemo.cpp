// Writes the demo data tree: the folder "data" the game reads beside the
// program, from the text sources of the repository's "data" folder.
//
//   mkdemo <out-folder> <source-folder>
//   mkdemo --movies <program-folder>
//
// Beside <out-folder>, in the folder that holds it (the program's), mkdemo
// also writes "settings.ini" (tools/demo_settings.h).
//
// data/README-layout: the files of the tree (paths in <out-folder>), their
// source and who reads them. The game works from the program's folder; its
// path variables are ROOT "." and GLOBAL "data/global", and the location
// scripts set WORLD, LEVEL, SEGMENT, LOCAL and HERE. Names are found without
// regard to case, but are written as the game spells them.
//
//   game.lua                        the location layer at enter ("$(ROOT)/data/game.lua"):
//                                   beGameInfo (steps Game, World, Level, Segment),
//                                   WorldList.Rome, beGameRunGlobalScripts, beSetPlayerStart
//   Rome/Rome.lua                   the world Rome: beWorldInfo, LevelList.SoR
//   Rome/SoR/SoR.lua                the level SoR: beLevelInfo, SegmentList.CX00, EN00 and BS00, and
//                                   after it HXEnvSettings (DEMO_environments: fog, bloom, clear colour)
//   Rome/SoR/CX00/CX00.lua          the segment CX00: beCX00SegmentInfo (type "Normal",
//                                   frameSyncMsg, map "$(HERE)/CX00", activate makes the player),
//                                   and after it HXEnvSettings (sky, clouds, the segment's fog)
//   Rome/SoR/CX00/CX00.hxd, .smd    the scene (world command 1 of the segment's activate):
//                                   floor, walls and ramp made from CX00.wcd.txt's triangles
//   Rome/SoR/CX00/cx00floor.wim,
//     cx00wall.wim, cx00ramp.wim    the scene's textures ("$(RENDER)\data/Rome/SoR/CX00/...")
//   Rome/SoR/CX00/CX00.wcd          the level collision (world collision mesh), CX00.wcd.txt
//   Rome/SoR/CX00/CX00.wnd          the waypoint network, CX00.wnd.txt
//   Rome/SoR/CX00/door.ANI, .hxd,   the gate door1 ("$(HERE)/door"): its skeleton with the
//     door.wim, door_open.ANI,      volume that stops the player, one box per bone, its
//     door_close.ANI                texture and its open and close clips (door*.ani.txt)
//   Rome/SoR/CX00/switch.se         Switch's broken event: "switchThrown" set, door1 opened
//   Rome/SoR/CX00/checkpoint.se     checkpoint1's event: "checkpoints" counted, an autosave
//   Rome/SoR/CX00/reload.se         a reload event: back to the last checkpoint
//   Rome/SoR/CX00/arena.se          arena1's event: spm_wave1 switched on, its list waited
//                                   for, then "arenaCleared" set
//   Rome/SoR/CX00/wave1.spm         spm_wave1's list: two Swordmen into "wave1", then a
//                                   wait until the group is dead
//   global/breakables/clayvase01.*, the breakable types "Clay Vase1" (vase1) and
//     Lightswitch.*                 "Plutonian Switch" (Switch): skeleton with a "COLL:"
//                                   volume, figure, texture and "_breaking" clip
//   global/breakables/plutoSwitch.pea
//                                   the switch type's effects: preIdle, idle, wobble, break
//   global/objects/tablet.hxd, .wim the Titan Tablets' model, shown on their owner
//   global/FX/pickups.pea           the pickups' effects ("$(GLOBAL)/fx/pickups.pea"):
//                                   the systems healthUp and damage, copied as it is
//   global/ScriptedEvents/flags.se  the game flags: the six level-done flags,
//                                   "switchThrown", "checkpoints" and "arenaCleared"
//   Rome/SoR/EN00/EN00.lua          the segment EN00, the enemy hall (beEN00SegmentInfo):
//                                   a corridor ahead (+y) of its start, a bay every 12
//                                   units whose enemies the activate makes (ET_NEW), with
//                                   scene, collision and network from EN00.wcd.txt and
//                                   EN00.wnd.txt as CX00's (textures en00floor, en00wall)
//   Rome/SoR/BS00/BS00.lua          the segment BS00, the Phobos arena (beBS00SegmentInfo):
//                                   the activate makes the player, preloads "greenhouse",
//                                   sets the Phobos1 fight up and makes Phobos (ET_NEW) 8
//                                   units ahead; the free closes the fight; scene, collision
//                                   and network from BS00.wcd.txt and BS00.wnd.txt as CX00's
//                                   (textures bs00floor, bs00wall)
//   Rome/SoR/BS00/Greenhouse_hit1.se, Greenhouse_hit2.se
//                                   the fight's scripted moments: back to the arena camera;
//                                   Phobos killed (boss.forceKill)
//   global/chars/Phobos/Phobos.ANI, .hxd, .wim, Ani/<file>.ANI
//                                   Phobos's skeleton, figure, texture and every file of its
//                                   animation table, from global/chars/Phobos/Phobos.char.txt
//   global/chars/Phobos/Phobos.lua  Phobos's character script (boss anim sounds)
//   global/chars/Phobos/Feedback/Walk.fdb, Run.fdb, Slam.fdb, Stamp.fdb
//                                   Phobos's feedback (shake and rumble) of its footfalls,
//                                   slam and stomp, registered when its resources load
//   global/FX/phobos.pea, greenhouse.PEA
//                                   Phobos's effects and the arena's "greenhouse" slot
//   global/chars/SwordMan/SwordMan.ANI, .hxd, .wim,
//     global/chars/BigAxeMan/BigAxeMan.ANI, .hxd, .wim
//                                   the Swordman's and the Axeman's skeletons, figures
//                                   and textures from global/chars/fighter.char.txt
//                                   (character_writer's text) over each type's rig
//   global/chars/SwordMan/Ani/<file>.ANI, global/chars/BigAxeMan/Ani/<file>.ANI
//                                   every file of each type's animation table, each
//                                   the clip of its role (DEMO_clipRole: idle, walk, run,
//                                   lock and its four moves, reaction, death, attack with
//                                   the blade's variable 13 on in the swing, block,
//                                   victory, taunt)
//   global/chars/<type>/<script>.lua the enemy types' character scripts, run by the enemy
//                                   class's start ("$(GLOBAL)/Chars/..."): the anim sounds
//                                   of each type (SwordMan/SwordMan.lua, BigAxeMan/Axeman.lua,
//                                   2swordguy/2swordguy.lua, albinos_lost/Albino.lua,
//                                   Cyclops/Cyclops.lua, Gimp/gimp.lua, agent_phobos/agphobos.lua,
//                                   skeletons/BigAxemanskel.lua, SpartoiSword.lua,
//                                   Spartoi2Swords.lua, cyclopsskel.lua) and the shade lists
//                                   (SwordManShade, AxemanShade, 2swordguyShade, AlbinoShade,
//                                   cyclopsskelShade), each in its type's folder as the tree
//                                   spells it
//   global/UI/enemyhealth.wim,
//     enemyhealthchamp.wim          the enemies' health bars
//   global/scripts/system.lua       the script core at start ("$(SCRIPTS)/system.lua")
//   global/chars/dorran/dorran.ANI  the player's skeleton: root "DorranPivot", head, pelvis,
//                                   weapon bones, "COLL:" hit volumes with variables 12 and 13
//                                   (dorran.ani.txt; read at start and by the player's model)
//   global/chars/dorran/dorran.hxd  the player's figure: one box object per bone, named like it
//   global/chars/dorran/dorran.wim  the figure's and the weapons' texture
//   global/chars/dorran/<clip>.ANI  the player's animation tables: idlestand, walk, run (root
//                                   motion with "ROOF"), swipe, turn_right, turn_left,
//                                   turn_around, lockstand, SwordAway, SwordOut, AxeAway,
//                                   AxeOut, GauntletsAway, GauntletsOut, Sword/Opener_A,
//                                   Sword/Opener_B (shared texts <motion>.ani.txt over the
//                                   skeleton's rest pose, with its hit volumes)
//   global/chars/dorran/<weapon>.hxd sword, sword01..04, axe, axe01..04, gauntlets,
//                                   gauntlets2..5, helm: one box object named after its bone
//   global/FX/dorranMagic.pea      the player's magic effects: the file's systems 0 to 3,
//                                   the group "DorranHerc" and the systems started by name
//   global/FX/WRAITHS/wraith.ANI,  the magic's wraith ("$(GLOBAL)/fx/wraiths/wraith"): its
//     wraith.hxd, wraith.wim       skeleton (root "wraithPivot", body, head, hands), one box
//                                   object per bone and their texture (wraith.ani.txt)
//   global/FX/WRAITHS/<clip>.ANI   the wraith states' clips: spawn, idle, toEnemy, onEnemy,
//                                   kill, toReady, ready (<clip>.ani.txt over the skeleton)
//   global/fonts/english.wff,      the fonts of the languages English and Debug (font 0):
//     debug.wff                     glyph table and atlas from <name>.font.txt
//   global/TEXT/<TABLE>_English.tdb the twenty English string tables under the names the
//                                   language selection asks for (GLOBAL_English.tdb,
//                                   defaults_english.tdb, ...), from global/text/<TABLE>.txt
//
//   audio/<bank>.wsb, .wwb          game audio's banks ("$(AUDIO)/<bank>", from
//                                   audio/<bank>.bank.txt, banktext's text): UI, Music,
//                                   EnvStreams, Crowds, VOeng_a, VOeng_b, VOeng_sc,
//                                   Breakble, Weapons, Misc, FootFall, Guts, Dorran and
//                                   the enemy types' AxeMan1 .. Phobos
//   global/cutscenesEng/Cut_eng.wsb, .wwb
//                                   the English cut-scene bank ("$(CUTSCENES)/Cut_eng")
//
//   <path>.psy                      a particle library, from any <path>.psy.txt of the
//                                   source tree (psytext's text): global/FX/IVext.psy, the
//                                   game's library ("$(FX)/IVext.psy") with the groups the
//                                   game starts by name (BloodSpurt, BloodSword, BreakDust,
//                                   KMGiblets) and an ambient group (AmbientMotes)
//   global/UI/<path>.slf            a screen layout ("$(UI)/..."), copied as it is from any
//                                   <path>.slf of the source tree (the screens', overlays'
//                                   and HUD's layouts under global/UI/newUI/)
//
// The movies the game plays by name lie beside "data", in the program's
// folder (mkdemo --movies): intro.wmv, attract.wmv, cred.wmv and
// dorrannvidia.wmv, 640 x 480, three seconds of flat pictures coding their
// index, with a tone.
//
// This is the tree's outline: the file list in tools/demo_writer.cpp names
// every file with its source and its reader (the feedback files, cut-scenes,
// scripted events and the segments' effects among them). No save is
// written: the game makes its slot files as it plays.
#include <cstdio>
#include <string>

#include "demo_settings.h"
#include "demo_writer.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--movies") {
    std::string error;
    if (!DEMO_writeMovies(argv[2], &error)) {
      std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkdemo <out-folder> <source-folder>\n");
    return 2;
  }
  std::string error;
  if (!DEMO_write(argv[2], argv[1], &error)) {
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    return 1;
  }
  // The program's settings beside the tree, in the folder that holds it.
  std::string folder = argv[1];
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  if (!DEMO_writeSettings(folder.c_str(), &error)) {
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
