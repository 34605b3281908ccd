#include "demo_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>

#include "bloom_shaders.h"
#include "character_writer.h"
#include "csm_writer.h"
#include "enemies/types/fetter.h"
#include "enemies/types/typeinfo.h"
#include "font_writer.h"
#include "modifier_shaders.h"
#include "game/main/secommands.h"
#include "game/main/setup.h"
#include "player_writer.h"
#include "psy_writer.h"
#include "sound_bank_writer.h"
#include "streamfile.h"
#include "tdb_writer.h"
#include "wim_writer.h"
#include "wnd_writer.h"

namespace {

constexpr const char* kDorran = "global/chars/dorran/";
// The language code of German.
constexpr int32_t kDemoGerman = 2;
constexpr const char* kSkeletonText = "global/chars/dorran/dorran.ani.txt";
constexpr const char* kWraithSkeleton = "global/FX/WRAITHS/wraith.ANI";

// The feedback files of the game's start-up list, authored as text.
const char* const kFeedbackNames[] = {
    "rumble1",           "fadetoblack",       "fadefromblack",     "fadetowhite",
    "fadefromwhite",     "shakehard",         "shakehardtwist",    "shakesmall",
    "shakesmall2",       "frameBarOn",        "frameBarOff",       "frameBarOnNow",
    "frameBarOffNow",    "fadeToBlackSlow",   "fadeFromBlackSlow", "clearFade",
    "killingmove_start", "killingmove_end",   "killingmove_returnSegment",
    "killingmove_leaveSegment", "shakeNRumble", "fadetoclear",     "fadetoclearslow",
    "hercBoom",          "plutoDrain",
};

// The clips of the player's animation tables the states reach, and the text
// each is made from (clips of the same motion share one).
struct ClipRow {
  const char* file;
  const char* text;
};
const ClipRow kClips[] = {
    {"idlestand", "idlestand"},     {"walk", "walk"},           {"run", "run"},
    {"swipe", "swipe"},             {"turn_right", "turn"},     {"turn_left", "turn"},
    {"turn_around", "turn"},        {"lockstand", "idlestand"}, {"SwordAway", "away"},
    // The locked strafe's four steps: the stance fades over them, so each
    // must be there for the strafe to take its motion from them alone.
    {"lockwalk", "lockwalk"},       {"lockwalkback", "lockwalkback"},
    {"lockskipleft", "lockskipleft"}, {"lockskipright", "lockskipright"},
    {"SwordOut", "out"},            {"AxeAway", "away"},        {"AxeOut", "out"},
    {"GauntletsAway", "away"},      {"GauntletsOut", "out"},
    // The sword's openers from the locked stand, so that the player's
    // attacks play (the swing over its always-armed blade).
    {"Sword/Opener_A", "swipe"},    {"Sword/Opener_B", "swipe"},
    // The dying state's clip: the death event waits for its end.
    {"die2", "die"},
    // The hit state's clips, a blow from the front and from behind, and a
    // hard blow (an enemy's hit of kind 2) that throws the player back: the
    // state lasts as long as its clip.
    {"hitback", "hitback"},         {"hitfront", "hitfront"},       {"veryhardhitback", "hitback"},
    // The idle fidgets the player plays after standing a while.
    {"idlelook", "fidget"},         {"IdleShow", "fidget"},     {"IdleStretch", "fidget"},
};

// The box each weapon or helmet object is, by its bone: its bounds in the
// bone's space.
struct WeaponBox {
  const char* bone;
  float x0, y0, z0, x1, y1, z1;
};
const WeaponBox kWeaponBoxes[] = {
    {"cpBipDorran Sword", -0.03f, -0.03f, 0.0f, 0.03f, 0.03f, 0.9f},
    {"cpBipDorran R Axe", -0.04f, -0.25f, 0.3f, 0.04f, 0.05f, 0.6f},
    {"cpBipDorran R Gauntlet", -0.07f, -0.07f, -0.1f, 0.07f, 0.07f, 0.1f},
    {"cpBipDorran Head", -0.13f, -0.13f, 0.05f, 0.13f, 0.13f, 0.2f},
};

// --- The enemies' characters (the enemy hall) -------------------------------

// The role clip each file name of an enemy's animation table is written
// from: the first row whose name starts the file's name.
struct RoleRow {
  const char* prefix;
  const char* role;
};
const RoleRow kRoleRows[] = {
    {"idle", "idle"},           {"wible", "idle"},         {"walk", "walk"},
    {"run", "run"},             {"lock_idle", "lock"},     {"lock_in", "lock_in"},
    {"lock_out", "lock_out"},   {"lock_left", "lock_left"}, {"lock_right", "lock_right"},
    {"evade_left", "lock_left"}, {"evade_right", "lock_right"}, {"evade_jump_right", "lock_right"},
    {"evade_roll_left", "lock_left"}, {"evade_roll_right", "lock_right"}, {"evade_roll_forward", "lock_in"},
    {"evade_back", "lock_out"},  {"evade_in", "lock_in"},  {"lock_back", "lock_out"},
    {"bush_spawn_attack", "attack"}, {"bush_spawn", "idle"},
    {"death", "death"},
    {"reaction", "reaction"},   {"attack", "attack"},      {"block", "block"},
    {"victory", "victory"},     {"taunt", "taunt"},
    // The skeletons' own: their deaths and taunts, and the idles they wait
    // in before they rise.
    {"skell_", "death"},        {"slow_death", "death"},   {"quike_death", "death"},
    {"two_sword_", "death"},    {"skeleton_bigAxeman_taunt", "taunt"},
    {"spawn_bones_idle", "spawn_idle"}, {"spawn_corpse_idle", "spawn_idle"},
    {"spawn_crucifix", "spawn_idle"},
    // TheLost's: the ambush's leap, wait and landing, and the idles it
    // waits in before it springs.
    {"spawn_high_jump", "hide"}, {"spawn_high_idle", "hidden"}, {"spawn_high_land", "land"},
    {"spawn_scramble_idle", "spawn_idle"}, {"spawn_jump", "spawn_idle"}, {"spawn_5m_idle", "spawn_idle"},
    {"spawn_7m_idle", "spawn_idle"},
};

// The fighters' character text, over the rig of each type.
constexpr const char* kFighterText = "global/chars/fighter.char.txt";

// An enemy type's character in the tree: the texture's colour, the type (its
// rig's names, its variant rows, whose first names the skeleton and base
// figure, and its animation table) and the keys of the further variant rows
// whose figures the hall uses (1 a champion, 3 a shade), and the type that
// plays this one's clips over a blade of another name, if any. Types that
// share a skeleton share its rig and stand next to each other, so the
// shared clips are written from that one character.
struct EnemyCharacter {
  const char* colour;
  const EnemyTypeInfo* info;
  const char* figures;
  const EnemyTypeInfo* sharing;
};
const EnemyCharacter kEnemyCharacters[] = {
    {"ff8a6a3a", &SWORDMAN_info, "3", &SPSWORD_info},
    {"ff6a7a4a", &AXEMAN_info, "", nullptr},
    {"ffb8b0a0", &SPAXEMAN_info, "", nullptr},
    {"ff5a6a8a", &TWOSWORDS_info, "", nullptr},
    {"ffe8e0d8", &LOST_info, "", nullptr},
    {"ff7a5a5a", &CYCLOPS_info, "1", nullptr},
    {"ff8a7a6a", &GIMP_info, "", nullptr},
    {"ffc8c0b0", &SPSWORD_info, "", &SWORDMAN_info},
    {"ffc0c8b8", &SPTWOSWORDS_info, "", nullptr},
    {"ffd0c8b0", &SPCYCLOPS_info, "", nullptr},
    {"ff4a3a5a", &FETTER_info, "", nullptr},
};

// A path of the enemy's data under "$(GLOBAL)" as the tree spells it.
std::string globalPath(const std::string& path) {
  const std::string global = "$(GLOBAL)/";
  return path.rfind(global, 0) == 0 ? "global/" + path.substr(global.size()) : path;
}
// The skeleton file of a type: its first variant row's.
std::string skeletonPath(const EnemyTypeInfo* info) { return globalPath(info->rows[0].text) + ".ANI"; }

// The text without its lines that hold `token`.
std::string withoutLinesOf(const std::string& text, const char* token) {
  std::string kept;
  for (size_t from = 0, end; from < text.size(); from = end + 1) {
    end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    if (line.find(token) == std::string::npos) kept += line + "\n";
  }
  return kept;
}

// The node a caster's effects hang on, for the type that has one: the
// Fetter's casting hand.
const char* castHand(const EnemyTypeInfo* info) { return info == &FETTER_info ? FETTER_HAND_NODE : nullptr; }

// The character text with the rig's names of the first character whose
// skeleton is written at `path` put in for its tokens; the text as it is for
// any other path.
std::string withRig(std::string text, const std::string& path) {
  for (const EnemyCharacter& c : kEnemyCharacters) {
    if (skeletonPath(c.info) != path) continue;
    const EnemyTypeRig& rig = c.info->rig;
    const char* hand = castHand(c.info);
    if (!c.sharing) text = withoutLinesOf(text, "$BLADE2");
    if (!hand) text = withoutLinesOf(text, "$CASTHAND");
    // The second blade first: its token starts with the first's.
    const std::pair<const char*, const char*> tokens[] = {
        {"$CASTHAND", hand ? hand : ""},
        {"$BLADE2", c.sharing ? c.sharing->rig.tracked[0].collision : ""},
        {"$ROOT", rig.rootBone},
        {"$PELVIS", rig.pelvis},
        {"$HEAD", rig.head},
        {"$TRACK", rig.tracked[0].node},
        {"$BLADE", rig.tracked[0].collision}};
    for (const auto& [token, name] : tokens)
      for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + std::strlen(name)))
        text.replace(at, std::strlen(token), name);
    break;
  }
  return text;
}
// The character scripts the enemy class runs at its start, each under its
// type's folder as the tree spells it (the class asks for "Chars/Skeletons",
// "Albinos_Lost" and the like; the file layer finds them without regard to
// case): the types' anim sounds, and the shade lists of five of them.
const char* const kEnemyScripts[] = {
    "global/chars/skeletons/BigAxemanskel.lua",  "global/chars/SwordMan/SwordMan.lua",
    "global/chars/skeletons/SpartoiSword.lua",   "global/chars/skeletons/Spartoi2Swords.lua",
    "global/chars/skeletons/cyclopsskel.lua",    "global/chars/BigAxeMan/Axeman.lua",
    "global/chars/albinos_lost/Albino.lua",      "global/chars/Cyclops/Cyclops.lua",
    "global/chars/agent_phobos/agphobos.lua",    "global/chars/2swordguy/2swordguy.lua",
    "global/chars/Gimp/gimp.lua",                "global/chars/SwordMan/SwordManShade.lua",
    "global/chars/BigAxeMan/AxemanShade.lua",    "global/chars/2swordguy/2swordguyShade.lua",
    "global/chars/albinos_lost/AlbinoShade.lua", "global/chars/skeletons/cyclopsskelShade.lua"};

std::string lowered(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// The enemies' paths in one spelling: the tables name one folder in several
// letter cases ("swordman/Ani" and "SwordMan/Ani", "skeletons/ani" and
// "skeletons/Ani"), which the file layer takes as one folder; the tree
// writes each folder in the case it was first written and each file once.
class EnemyPaths {
 public:
  // The path in the tree's spelling; empty when the file is already there.
  std::string add(const std::string& path) {
    std::string spelled;
    size_t from = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', from)) {
      const std::string folder = spelled + path.substr(from, slash - from);
      auto it = folders_.find(lowered(folder));
      spelled = (it == folders_.end() ? folders_.emplace(lowered(folder), folder).first->second : it->second) + "/";
      from = slash + 1;
    }
    spelled += path.substr(from);
    return files_.insert(lowered(spelled)).second ? spelled : std::string();
  }

 private:
  std::map<std::string, std::string> folders_;
  std::set<std::string> files_;
};

// The rows of the enemies' characters: skeleton, texture and figure (and
// the further figures the hall uses), one clip per distinct file of the
// animation table, and the character scripts.
void addEnemyRows(std::vector<DemoFile>* l, const std::function<const char*(const std::string&)>& keep) {
  EnemyPaths paths;
  for (const EnemyCharacter& c : kEnemyCharacters) {
    const std::string skeleton = paths.add(skeletonPath(c.info));
    if (!skeleton.empty())
      l->push_back({keep(skeleton), DEMO_CHARACTER, kFighterText, "an enemy type's group 0: its skeleton"});
    const std::string keys = std::string("0") + c.figures;
    for (const EnemyVariantRow* row = c.info->rows; row->model; ++row) {
      if (keys.find(static_cast<char>('0' + row->key)) == std::string::npos) continue;
      const std::string figure = globalPath(row->model);
      const std::string wim = paths.add(figure + ".wim"), hxd = paths.add(figure + ".hxd");
      if (wim.empty() || hxd.empty()) continue;
      l->push_back({keep(wim), DEMO_TEXTURE, c.colour, "an enemy type's figure: its texture"});
      l->push_back({keep(hxd), DEMO_FIGURE, kFighterText,
                    row->key == 0 ? "an enemy type's group 0: its figure" : "a champion's or shade's figure"});
    }
    const AnimTable* table = c.info->table;
    const std::string clips = globalPath(table->basePath);
    for (int32_t i = 0; i < table->count; ++i) {
      const std::string file = table->entries[i].name;
      const std::string path = paths.add(clips + "/" + file + ".ANI");
      if (path.empty()) continue;
      const char* role = DEMO_clipRole(file.c_str());
      l->push_back({keep(path), DEMO_ROLE, role ? role : "", "an enemy type's animation table (group 0)"});
    }
  }
  // The enemies' health bars, the base one and the champions'.
  l->push_back({"global/UI/enemyhealth.wim", DEMO_TEXTURE, "ffc02020", "the enemies' health bar"});
  l->push_back({"global/UI/enemyhealthchamp.wim", DEMO_TEXTURE, "ffd0a020", "the champions' health bar"});
  l->push_back({"global/FX/EnemyEffects.pea", DEMO_COPY, "global/FX/EnemyEffects.pea",
                "the enemy effects' start: the shade, flame, sparks and eye-glow groups and the Fetter's casts"});
  for (const char* script : kEnemyScripts) {
    const std::string at = paths.add(script);
    if (!at.empty()) l->push_back({keep(at), DEMO_COPY, script, "the enemy class's start: a character script"});
  }
}

// Phobos, the boss of the arena BS00: its character (skeleton, texture,
// figure and one clip per file of its animation table, each written from
// the character's clip of the same name), its character script and its
// effects, and the greenhouse arena's effect slot.
const char* const kPhobosText = "global/chars/Phobos/Phobos.char.txt";
const char* const kPhobosClips[] = {
    "idle",     "walk",      "run",     "hit_reaction_still", "hit_reaction_non_herc", "damaged",
    "recover",  "Tele",      "hit_reaction_start", "hit_reaction_end_pillar", "hit_reaction_end_fall",
    "summon",   "Body_Slam", "Stomp",   "Spin",    "R_Swipe", "L_Swipe", "Beam",   "Rest",
    "Rise",     "Taunt",     "lock_in_whirlwind",  "whirlwind", "lock_out_whirlwind",
};
void addBossRows(std::vector<DemoFile>* l, const std::function<const char*(const std::string&)>& keep) {
  l->push_back({"global/chars/Phobos/Phobos.ANI", DEMO_CHARACTER, kPhobosText, "the Phobos resource slot: its skeleton"});
  l->push_back({"global/chars/Phobos/Phobos.wim", DEMO_TEXTURE, "ff4a3a5a", "Phobos's figure: its texture"});
  l->push_back({"global/chars/Phobos/Phobos.hxd", DEMO_FIGURE, kPhobosText, "the Phobos resource slot: its model"});
  for (const char* clip : kPhobosClips)
    l->push_back({keep(std::string("global/chars/Phobos/Ani/") + clip + ".ANI"), DEMO_ROLE, clip,
                  "the Phobos resource slot: the animation table"});
  l->push_back({"global/chars/Phobos/Phobos.lua", DEMO_COPY, "global/chars/Phobos/Phobos.lua",
                "the boss class's start: Phobos's character script"});
  // The feedback of its footfalls, slam and stomp, registered when its
  // resources load ("$(GLOBAL)/Chars/Phobos/Feedback").
  for (const char* name : {"Walk", "Run", "Slam", "Stamp"}) {
    const std::string file = std::string("global/chars/Phobos/Feedback/") + name + ".fdb";
    l->push_back({keep(file), DEMO_CUTSCENE, keep(file), "a Phobos's resources: its feedback sequences"});
  }
  l->push_back({"global/FX/phobos.pea", DEMO_COPY, "global/FX/phobos.pea", "a Phobos's effects at its creation"});
  l->push_back({"global/FX/greenhouse.PEA", DEMO_COPY, "global/FX/greenhouse.PEA",
                "the PHOBOS library's preload of \"greenhouse\""});
}

// Diemos, the boss of the three Diemos kinds: its character (skeleton,
// texture, figure and one clip per file of its animation table, each
// written from the character's clip of the same name), its character
// script and its effects. No arena of the demo fights it.
const char* const kDiemosText = "global/chars/Diemos/Diemos.char.txt";
const char* const kDiemosClips[] = {
    "idle",         "Knock_back", "reaction_floor", "dematerialise", "rematerialise",
    "Drop",         "Sagging",    "Rise",           "Knock_back_rise", "Sun_struggle",
    "sweep_attack", "BeamAttack_in", "BeamAttack",  "BeamAttack_out",
};
void addDiemosRows(std::vector<DemoFile>* l, const std::function<const char*(const std::string&)>& keep) {
  l->push_back({"global/chars/Diemos/Diemos.ANI", DEMO_CHARACTER, kDiemosText, "the Diemos resource slot: its skeleton"});
  l->push_back({"global/chars/Diemos/Diemos.wim", DEMO_TEXTURE, "ff3a4a6a", "Diemos's figure: its texture"});
  l->push_back({"global/chars/Diemos/Diemos.hxd", DEMO_FIGURE, kDiemosText, "the Diemos resource slot: its model"});
  for (const char* clip : kDiemosClips)
    l->push_back({keep(std::string("global/chars/Diemos/Ani/") + clip + ".ANI"), DEMO_ROLE, clip,
                  "the Diemos resource slot: the animation table"});
  l->push_back({"global/chars/Diemos/Diemos.lua", DEMO_COPY, "global/chars/Diemos/Diemos.lua",
                "the boss class's start: Diemos's character script"});
  l->push_back({"global/FX/diemos.pea", DEMO_COPY, "global/FX/diemos.pea", "a Diemos's effects at its creation"});
}

// A segment of the level SoR laid out as CX00: its script, scene, floor and
// wall textures, collision mesh and network, all named after it.
void addSegmentRows(std::vector<DemoFile>* l, const std::function<const char*(const std::string&)>& keep,
                    const std::string& segment, const std::string& what, const char* floor, const char* wall) {
  const std::string base = "Rome/SoR/" + segment + "/" + segment;
  std::string lower = segment;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string folder = "Rome/SoR/" + segment + "/" + lower;
  l->push_back({keep(base + ".lua"), DEMO_ENVSCRIPT, keep(base + ".lua"),
                keep("the location layer: the segment " + segment + ", " + what + " (be" + segment + "SegmentInfo)")});
  l->push_back({keep(base), DEMO_SCENE, keep(base + ".wcd.txt"),
                keep("world command 1 of its activate: " + segment + ".hxd and its octree " + segment + ".smd")});
  l->push_back({keep(folder + "floor.wim"), DEMO_TEXTURE, floor, keep("the floor of " + what)});
  l->push_back({keep(folder + "wall.wim"), DEMO_TEXTURE, wall, keep("the walls of " + what)});
  l->push_back({keep(base + ".wcd"), DEMO_MESH, keep(base + ".wcd.txt"), keep("the level collision of " + what)});
  l->push_back({keep(base + ".wnd"), DEMO_NETWORK, keep(base + ".wnd.txt"), keep("the waypoint network of " + what)});
}

// The segments besides CX00: the enemy hall, the room behind CX00's east
// doorway, and the Phobos arena with the events of its fight.
void addSegments(std::vector<DemoFile>* l, const std::function<const char*(const std::string&)>& keep) {
  addSegmentRows(l, keep, "EN00", "the enemy hall", "ff6c7480", "ff7a6a5a");
  addSegmentRows(l, keep, "CX01", "the room behind CX00's east doorway", "ff807868", "ff8a8270");
  addSegmentRows(l, keep, "BS00", "the Phobos arena", "ff5a6a4a", "ff6a5a6a");
  l->push_back({"Rome/SoR/BS00/Greenhouse_hit1.se", DEMO_COPY, "Rome/SoR/BS00/Greenhouse_hit1.se",
                "the Phobos1 set-up: the event of the fight's first scripted moment"});
  l->push_back({"Rome/SoR/BS00/Greenhouse_hit2.se", DEMO_COPY, "Rome/SoR/BS00/Greenhouse_hit2.se",
                "the Phobos1 set-up: the event that ends the fight"});
  l->push_back({"Rome/SoR/CX01/end.se", DEMO_COPY, "Rome/SoR/CX01/end.se",
                "the activation event of CX01's end trigger end1: the END screen"});
  l->push_back({"Rome/SoR/CX01/music.se", DEMO_COPY, "Rome/SoR/CX01/music.se",
                "CX01's activate: the location's music (\"StreetsOfRome\")"});
}

std::vector<DemoFile> buildLayout() {
  static std::deque<std::string> texts;  // the paths the rows point into (they stay put)
  auto keep = [](const std::string& s) {
    texts.push_back(s);
    return texts.back().c_str();
  };
  std::vector<DemoFile> l = {
      {"game.lua", DEMO_COPY, "game.lua", "the location layer at enter: the game script and its hierarchy"},
      {"Rome/Rome.lua", DEMO_COPY, "Rome/Rome.lua", "the location layer: the world Rome (beWorldInfo)"},
      {"Rome/SoR/SoR.lua", DEMO_ENVSCRIPT, "Rome/SoR/SoR.lua", "the location layer: the level SoR (beLevelInfo)"},
      {"Rome/SoR/CX00/CX00.lua", DEMO_ENVSCRIPT, "Rome/SoR/CX00/CX00.lua",
       "the location layer: the segment CX00 (beCX00SegmentInfo)"},
      {"Rome/SoR/CX00/CX00", DEMO_SCENE, "Rome/SoR/CX00/CX00.wcd.txt",
       "world command 1 of the segment's activate: CX00.hxd and its octree CX00.smd"},
      {"Rome/SoR/CX00/cx00floor.wim", DEMO_TEXTURE, "ff8c8070", "the scene's floor"},
      {"Rome/SoR/CX00/cx00wall.wim", DEMO_TEXTURE, "ff9a9a9a", "the scene's walls"},
      {"Rome/SoR/CX00/cx00ramp.wim", DEMO_TEXTURE, "ffa0604a", "the scene's ramp"},
      {"Rome/SoR/CX00/CX00.wcd", DEMO_MESH, "Rome/SoR/CX00/CX00.wcd.txt",
       "the level collision of the segment's activate (world collision mesh)"},
      {"Rome/SoR/CX00/CX00.wnd", DEMO_NETWORK, "Rome/SoR/CX00/CX00.wnd.txt",
       "the segment's activate: the waypoint network"},
      {"global/scripts/system.lua", DEMO_COPY, "global/scripts/system.lua", "the script core at start: classes"},
      {"global/ScriptedEvents/flags.se", DEMO_COPY, "global/ScriptedEvents/flags.se",
       "the game flags at start (\"$(SE)/flags.se\"): the six level-done flags the enemy difficulty reads"},
      {"global/ScriptedEvents/Globals.se", DEMO_COPY, "global/ScriptedEvents/Globals.se",
       "the scripted-event globals at start and after each segment leave: deathEvent"},
      {"global/ScriptedEvents/Death.se", DEMO_COPY, "global/ScriptedEvents/Death.se",
       "the resident events at start: the player's death event (the death screen, then the checkpoint)"},
      // Its text is kept with the other scripted events, apart from the
      // string tables' texts.
      {"global/TEXT/LanguageEnums.se", DEMO_COPY, "global/ScriptedEvents/LanguageEnums.se",
       "the start-up scripted events: the language enumeration"},
      {"global/scripts/SpecialFX.lua", DEMO_COPY, "global/scripts/SpecialFX.lua",
       "the particle layers' start: particle memory, trails and lightning"},
      {"global/chars/dorran/dorran.ANI", DEMO_SKELETON, kSkeletonText,
       "the player's data at start and its model: the skeleton, hit volumes and their variables"},
      {"global/chars/dorran/dorran.hxd", DEMO_FIGURE, kSkeletonText, "the player's model: one box per bone"},
      {"global/chars/dorran/dorran.wim", DEMO_TEXTURE, "ff3c5a9a", "the player's and the weapons' texture"},
      {"global/FX/textures/highNoise.wim", DEMO_TEXTURE, "ffb0b8d0", "the screen effects' start: the wall effects' texture"},
      {"global/FX/sky.pea", DEMO_COPY, "global/FX/sky.pea", "the screen effects' start: the clouds particle system"},
      {"global/FX/textures/softLight.wim", DEMO_TEXTURE, "ffe8e0c8", "the magic's light: its projected texture"},
      {"global/FX/dorranMagic.pea", DEMO_COPY, "global/FX/dorranMagic.pea",
       "the magic's start: the player's magic effects, the group each player copies and the systems it starts"},
      {"global/UI/autosaving.wim", DEMO_TEXTURE, "ffd0a040", "the save flow's and the load-game screen's saving icon"},
  };
  // The resident scripted events the game loads at start ("$(SE)" is
  // "$(GLOBAL)/ScriptedEvents"; Death.se is above): cut-scene bars, the
  // blood stone, context actions, the killing move, segment switches and
  // arrivals, pickups and autosaves.
  const std::string se = "$(SE)/";
  for (const char* event : IV_seResidentScripts) {
    const std::string name = std::string(event).substr(se.size());
    const std::string path = "global/ScriptedEvents/" + name;
    if (std::none_of(l.begin(), l.end(), [&](const DemoFile& f) { return path == f.path; }))
      l.push_back({keep(path), DEMO_COPY, keep(path), "the resident scripted events at start"});
  }
  // The HUD's particle effects ("$(UI)" is "$(GLOBAL)/UI"); its layouts are
  // ".slf" texts copied as they stand.
  l.push_back({"global/UI/newUI/PEA/HUD.pea", DEMO_COPY, "global/UI/newUI/PEA/HUD.pea",
               "the HUD at init stage 8: the health, blood and magic-ready effects"});
  // The blood decals of killing moves and effect helpers ("$(FX)" is
  // "$(GLOBAL)/FX"): red splats, darker from Decal6 to Decal9 for dark moves.
  for (int32_t k = 1; k <= 15; ++k) {
    const bool dark = k >= 6 && k <= 9;
    l.push_back({keep("global/FX/Decal" + std::to_string(k) + ".wim"), DEMO_SPLAT,
                 dark ? "c0300808" : "e0a01010", "the particle layers' start: a decal texture"});
  }
  // The effects' texture folder ("$(FX)/Textures"): the lightning bolts'
  // strip, the blood trails' streak and the particles' glow.
  l.push_back({"global/FX/Textures/lit008.wim", DEMO_TEXTURE, "ffc8d8ff",
               "the lightning module's start and the special gate: the bolt texture"});
  // The blood trails' streak is laid over by its alpha and tinted by the
  // trail's colour (red, or black for the bosses' and the gimps' blood):
  // white, clear toward its edges, so that a trail is a soft streak; an
  // opaque texture drew it as a hard slab the shape of the strip.
  l.push_back({"global/FX/Textures/Shape3.wim", DEMO_GLOW, "ffffffff",
               "the weapon trails' start: the blood trails' soft streak"});
  // A soft white round glow the effect files tint by their particles'
  // colours: the enemies' shade smoke and the embers of CX00. It is white to
  // its rim and fades in alpha alone, so the effects lay it over by its
  // alpha (BLEND:ALPHA) or add it weighed by its alpha (BLEND:SATURATION);
  // added by one (BLEND:ADD) every particle would be a hard square.
  l.push_back({"global/FX/Textures/glow.wim", DEMO_GLOW, "ffffffff",
               "the enemies' shade effects and CX00's embers: their soft round puff"});
  // The banners' texture folder ("$(FX)/Flags"): the level's banners.
  l.push_back({"global/FX/Flags/banner01.wim", DEMO_TEXTURE, "ffa0281e",
               "the banner script library: the level's banner texture"});
  // The gibs enemies throw ("$(GLOBAL)/chars/giblets/..."): a small box each
  // with its tumble, preloaded by the level objects' start.
  l.push_back({"global/scripts/breakable_script.lua", DEMO_COPY, "global/scripts/breakable_script.lua",
               "the breakables' registration: the attackers that wobble and break each type"});
  l.push_back({"global/chars/giblets/gib.wim", DEMO_TEXTURE, "ff7a1010", "the gibs' models: their texture"});
  for (const char* gib : {"gib_head", "gib_larm", "gib_rarm", "gib_leg", "gib_blob", "gib_chunk1", "gib_chunk2",
                          "gib_chunk3"}) {
    l.push_back({keep(std::string("global/chars/giblets/") + gib + ".hxd"), DEMO_GIB, "global/chars/giblets/gib",
                 "the gibs' start: a gib model"});
    l.push_back({keep(std::string("global/chars/giblets/") + gib + ".ANI"), DEMO_ANIM,
                 "global/chars/giblets/gib.ani.txt", "the gibs' start: a gib's tumble"});
  }
  for (const ClipRow& c : kClips)
    l.push_back({keep(std::string(kDorran) + c.file + ".ANI"), DEMO_CLIP,
                 keep(std::string(kDorran) + c.text + ".ani.txt"), "the player's animation tables"});
  for (const PlwModel& m : PLW_weaponModels())
    l.push_back({keep(std::string(kDorran) + m.file + ".hxd"), DEMO_WEAPON, m.bone,
                 "the player's weapons and helmet, on the bone of their object"});
  // The demo level's opening cut-scene ("$(CUTSCENES)" is
  // "$(GLOBAL)/cutscenesEng"): its script, its camera path and the player's
  // walk streamed.
  // German's folder ("cutscenesGer") holds the same scene.
  for (const char* folder : {"global/cutscenesEng/", "global/cutscenesGer/"}) {
    const std::string f = folder;
    l.push_back({keep(f + "cx00intro"), DEMO_CUTSCENE, "global/cutscenesEng/cx00intro.txt",
                 "the cut-scene manager: the demo level's opening scene"});
    l.push_back({keep(f + "cx00introcam.ANI"), DEMO_ANIM, "global/cutscenesEng/cx00introcam.ani.txt",
                 "the opening scene's camera animation"});
    l.push_back({keep(f + "cx00introwalk.ANI"), DEMO_STREAM, keep(std::string(kDorran) + "walk.ani.txt"),
                 "the opening scene's animation of the player, streamed"});
    // The killing moves' scenes the enemy types' tuning rows name.
    for (const char* move : {"km_sword", "km_axe", "km_gauntlets"})
      l.push_back({keep(f + move), DEMO_CUTSCENE, keep(std::string("global/cutscenesEng/") + move + ".txt"),
                   "the enemy types' killing moves: a move's scene"});
  }
  // The feedback files the game registers at start-up ("$(GLOBAL)/Feedback").
  for (const char* name : kFeedbackNames)
    l.push_back({keep("global/Feedback/" + std::string(name) + ".fdb"), DEMO_CUTSCENE,
                 keep("global/Feedback/" + std::string(name) + ".fdb"), "the feedback sequences"});
  l.push_back({"global/fonts/english.wff", DEMO_FONT, "global/fonts/english.font.txt",
               "the language English: font 0"});
  l.push_back({"global/fonts/German.wff", DEMO_FONT, "global/fonts/english.font.txt",
               "the language German: font 0 (the English font has the German letters)"});
  l.push_back({"global/fonts/debug.wff", DEMO_FONT, "global/fonts/debug.font.txt", "the language Debug: font 0"});
  // The English and German tables under the names the language selection
  // asks for ("$(TEXT)" is "$(GLOBAL)/TEXT"), each from the text of its
  // table (German's in "text/German").
  struct Language {
    int32_t code;
    const char* texts;
  };
  for (const Language& language : {Language{0, "global/text/"}, Language{kDemoGerman, "global/text/German/"}})
    for (int32_t t = 0; t < IV_LANGUAGE_TABLES; ++t) {
      char name[256];
      IV_languageTableName(language.code, t, name, sizeof name);
      std::string file = name;
      file = file.substr(file.find('/') + 1);
      const std::string table = file.substr(0, file.rfind('_'));
      l.push_back({keep("global/TEXT/" + file), DEMO_STRINGS, keep(language.texts + table + ".txt"),
                   t == 0 && language.code == 0 ? "the language selection: the current string table"
                                                : "the language selection: a string table"});
    }
  // Sound banks ("$(AUDIO)" is "data/audio"), each pair from a bank text.
  struct Bank {
    const char* name;
    const char* readBy;
  };
  const Bank banks[] = {
      {"UI", "the interface at start: the menus' sounds"},
      {"Music", "game audio at init stage 1 (streamed): music"},
      {"EnvStreams", "game audio at init stage 1 (streamed): environment streams"},
      {"Crowds", "game audio at init stage 1 (streamed): the arena crowds"},
      {"VOeng_a", "game audio at init stage 1 (streamed): English voice-over \"VOa\""},
      {"VOeng_b", "game audio at init stage 1 (streamed): English voice-over \"VOb\""},
      {"VOeng_sc", "game audio at init stage 1 (streamed): English voice-over \"VOsc\""},
      {"Breakble", "game audio on demand: breakable objects"},
      {"Weapons", "game audio at init stage 1 (resident)"},
      {"Misc", "game audio at init stage 1 (resident)"},
      {"FootFall", "game audio at init stage 1 (resident)"},
      {"Guts", "game audio at init stage 1 (resident)"},
      {"Dorran", "game audio at init stage 1 (resident)"},
  };
  for (const Bank& b : banks)
    l.push_back({keep(std::string("audio/") + b.name), DEMO_BANK, keep(std::string("audio/") + b.name + ".bank.txt"),
                 b.readBy});
  for (const char* enemy : {"AxeMan1", "SwrdMan1", "SwrdMan2", "NewCyclops", "TriGirl", "Lost", "Spartoi", "Fetter",
                            "TwoSwordsman", "Shades", "NewDiemos", "Phobos"})
    l.push_back({keep(std::string("audio/") + enemy), DEMO_BANK, keep(std::string("audio/") + enemy + ".bank.txt"),
                 "game audio on demand: an enemy type's sounds"});
  l.push_back({"global/cutscenesEng/Cut_eng", DEMO_BANK, "global/cutscenesEng/Cut_eng.bank.txt",
               "game audio at init stage 1 (streamed): the English cut-scene bank (\"$(CUTSCENES)\")"});
  l.push_back({"global/cutscenesGer/Cut_ger", DEMO_BANK, "global/cutscenesGer/Cut_ger.bank.txt",
               "game audio at init stage 1 (streamed): the German cut-scene bank (\"$(CUTSCENES)\")"});
  // The Pluto magic's wraith ("$(GLOBAL)/fx/wraiths/wraith"): its skeleton,
  // one box per bone on its texture, and the clips of its states.
  l.push_back({kWraithSkeleton, DEMO_SKELETON, "global/FX/WRAITHS/wraith.ani.txt",
               "the magic's start: the wraith's skeleton, its bones bound at \"wraithPivot\""});
  l.push_back({"global/FX/WRAITHS/wraith.hxd", DEMO_FIGURE, "global/FX/WRAITHS/wraith.ani.txt",
               "the magic's start: the wraith's model, one box per bone"});
  l.push_back({"global/FX/WRAITHS/wraith.wim", DEMO_TEXTURE, "c09aa8ff", "the wraith's texture"});
  for (const char* clip : {"spawn", "idle", "toEnemy", "onEnemy", "kill", "toReady", "ready"})
    l.push_back({keep(std::string("global/FX/WRAITHS/") + clip + ".ANI"), DEMO_CLIP,
                 keep(std::string("global/FX/WRAITHS/") + clip + ".ani.txt"), "the wraith states' clips"});
  // The title screen's effects ("$(UI)" is "$(GLOBAL)/UI"): falling leaves
  // in two layers, clouds and lightning. The start-up screens' and the
  // title's layouts are ".slf" texts copied as they stand.
  l.push_back({"global/UI/newUI/PEA/leaves.pea", DEMO_COPY, "global/UI/newUI/PEA/leaves.pea",
               "the title screen: its leaves, clouds and lightning"});
  // The lightning's flash: a soft round glow, clear toward its rim.
  l.push_back({"global/UI/newUI/PEA/flash.wim", DEMO_GLOW, "ffffffff", "the title screen's lightning: its glow"});
  // A leaf: a ragged round shape, white so that the leaves' colour tints it,
  // clear outside its rim so that a leaf is not drawn as a square.
  l.push_back({"global/UI/newUI/PEA/leaf.wim", DEMO_SPLAT, "ffffffff", "the title screen's leaves: their shape"});
  // --- The demo level's objects of CX00 (its middle and east side) ---------------
  // A rigged prop: its skeleton "<base>.ANI" (also the model's base
  // animation), one box per bone "<base>.hxd" on its texture "<base>.wim",
  // and its clips "<base><suffix>.ANI", each from "<base><suffix>.ani.txt".
  auto prop = [&](const std::string& base, const char* colour, std::initializer_list<const char*> clips,
                  const char* readBy) {
    l.push_back({keep(base + ".ANI"), DEMO_SKELETON, keep(base + ".ani.txt"), readBy});
    l.push_back({keep(base + ".hxd"), DEMO_FIGURE, keep(base + ".ani.txt"), readBy});
    l.push_back({keep(base + ".wim"), DEMO_TEXTURE, colour, readBy});
    for (const char* clip : clips)
      l.push_back({keep(base + clip + ".ANI"), DEMO_CLIP, keep(base + clip + ".ani.txt"), readBy});
  };
  prop("global/breakables/clayvase01", "ffb0704a", {"_breaking"}, "the breakable type \"Clay Vase1\" (vase1)");
  prop("global/breakables/Lightswitch", "ff6a5acd", {"_breaking"},
       "the breakable type \"Plutonian Switch\" (Switch)");
  // A breakable swaps to its "_breaking" model as it breaks and becomes broken
  // when that model's clip ends: the same boxes on the same skeleton.
  for (const char* base : {"global/breakables/clayvase01", "global/breakables/Lightswitch"})
    l.push_back({keep(std::string(base) + "_breaking.hxd"), DEMO_FIGURE, keep(std::string(base) + ".ani.txt"),
                 "the breakables' breaking models"});
  // The breaking models' textures, named after the models as every model's
  // is: the whole prop's colour.
  l.push_back({"global/breakables/clayvase01_breaking.wim", DEMO_TEXTURE, "ffb0704a",
               "the breakable type \"Clay Vase1\": its breaking model's texture"});
  l.push_back({"global/breakables/Lightswitch_breaking.wim", DEMO_TEXTURE, "ff6a5acd",
               "the breakable type \"Plutonian Switch\": its breaking model's texture"});
  l.push_back({"global/breakables/plutoSwitch.pea", DEMO_COPY, "global/breakables/plutoSwitch.pea",
               "the breakable type \"Plutonian Switch\": its effects (preIdle, idle, wobble and break)"});
  // The door's clips carry its volume (a clip over the skeleton drops it).
  prop("Rome/SoR/CX00/door", "ff7a7a70", {}, "the gate door1 of CX00 (\"$(HERE)/door\")");
  for (const char* clip : {"_open", "_close"})
    l.push_back({keep(std::string("Rome/SoR/CX00/door") + clip + ".ANI"), DEMO_ANIM,
                 keep(std::string("Rome/SoR/CX00/door") + clip + ".ani.txt"), "the gate door1: its clips"});
  l.push_back({"global/objects/tablet.wim", DEMO_TEXTURE, "ffd0c060", "the Titan Tablets' model: its texture"});
  l.push_back({"global/objects/tablet.hxd", DEMO_GIB, "global/objects/tablet",
               "the pickups: a Titan Tablet shown on its owner"});
  l.push_back({"Rome/SoR/CX00/switch.se", DEMO_COPY, "Rome/SoR/CX00/switch.se",
               "the broken event of Switch: throws \"switchThrown\" and opens door1"});
  l.push_back({"Rome/SoR/CX00/checkpoint.se", DEMO_COPY, "Rome/SoR/CX00/checkpoint.se",
               "the activation event of checkpoint1: counts \"checkpoints\" and saves"});
  l.push_back({"Rome/SoR/CX00/reload.se", DEMO_COPY, "Rome/SoR/CX00/reload.se",
               "a reload event: back to the last checkpoint"});
  l.push_back({"Rome/SoR/CX00/arena.se", DEMO_COPY, "Rome/SoR/CX00/arena.se",
               "the activation event of arena1: switches spm_wave1 on and waits for its list"});
  l.push_back({"Rome/SoR/CX00/wave1.spm", DEMO_COPY, "Rome/SoR/CX00/wave1.spm",
               "the command list of spm_wave1: two Swordmen into \"wave1\", then their deaths"});
  l.push_back({"global/FX/pickups.pea", DEMO_COPY, "global/FX/pickups.pea",
               "the pickups' start (\"$(GLOBAL)/fx/pickups.pea\"): the systems healthUp and damage"});
  l.push_back({"Rome/SoR/CX00/CX00.pea", DEMO_COPY, "Rome/SoR/CX00/CX00.pea",
               "the segment's activate: its location effect file (\"$(HERE)/CX00.pea\")"});
  // --- end of the demo level's objects ---------------------------------------------
  // The enemies' characters and the enemy hall.
  addEnemyRows(&l, keep);
  addSegments(&l, keep);
  addBossRows(&l, keep);
  addDiemosRows(&l, keep);
  return l;
}

bool readText(const std::string& path, std::string* out) {
  std::vector<uint8_t> bytes;
  if (!TOOLS_readFile(path.c_str(), &bytes)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

std::array<float, 3> vertexOf(const WcdMesh& m, int32_t i) {
  return {m.vertices[3 * i], m.vertices[3 * i + 1], m.vertices[3 * i + 2]};
}

// The front normal of a triangle given clockwise seen from its front.
std::array<float, 3> frontNormal(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                 const std::array<float, 3>& c) {
  const float u[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const float v[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  std::array<float, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len > 0)
    for (float& x : n) x /= len;
  return n;
}

HxdDesc withTexture(const std::string& texture, const std::string& material) {
  HxdDesc d;
  d.textures = {texture};
  d.materials = {HXD_simpleMaterial(material, 0)};
  d.objectsPresent = true;
  // Named dynamic objects, each with the sphere around its box: the boxes
  // of a figure are placed by its bones and culled one by one.
  d.objectFlags = 7;
  return d;
}

HxdObject namedBox(const std::string& name, const std::string& material, float x0, float y0, float z0, float x1,
                   float y1, float z1) {
  HxdObject o = SMD_cubeObject(material, x0, y0, z0, x1, y1, z1);
  o.name = name;
  return o;
}

bool save(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (TOOLS_writeFile(path.c_str(), bytes)) return true;
  *error = path + ": cannot write";
  return false;
}

// A sound bank pair of the layout from its bank text.
bool writeBank(const DemoFile& f, const std::string& sourceDir, const std::string& outDir, std::string* error) {
  const std::string src = sourceDir + "/" + f.source, out = outDir + "/" + f.path;
  std::string text, why;
  if (!readText(src, &text)) {
    *error = src + ": cannot read";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec);
  if (SBW_writeTextBank(text, out, &why)) return true;
  *error = src + ": " + why;
  return false;
}

// The tree path without its extension.
std::string withoutExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos || path.find('/', dot) != std::string::npos ? path : path.substr(0, dot);
}

bool parseAnim(const std::string& path, AnwAnim* anim, AnwOptions* options, std::string* error) {
  std::string text, why;
  if (!readText(path, &text)) {
    *error = path + ": cannot read";
    return false;
  }
  if (!ANW_parseText(text, anim, options, &why)) {
    *error = path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace

const std::vector<DemoFile>& DEMO_layout() {
  static const std::vector<DemoFile> layout = buildLayout();
  return layout;
}

HxdDesc DEMO_sceneModel(const WcdMesh& mesh, const std::vector<std::string>& textures, SmdDesc* tree) {
  static const char* const kMaterials[3] = {"floor", "wall", "slope"};
  HxdDesc d;
  d.objectsPresent = true;
  d.objectFlags = 0;  // unnamed static objects, keyed by their index
  std::vector<std::array<float, 3>> p[3], n[3];
  std::vector<uint16_t> idx[3];
  for (const WcdTriangle& t : mesh.triangles) {
    const auto a = vertexOf(mesh, t.v[0]), b = vertexOf(mesh, t.v[1]), c = vertexOf(mesh, t.v[2]);
    const auto normal = frontNormal(a, b, c);
    const int kind = normal[2] > 0.99f ? 0 : std::fabs(normal[2]) < 0.01f ? 1 : 2;
    for (const auto& v : {a, b, c}) {
      idx[kind].push_back(static_cast<uint16_t>(p[kind].size()));
      p[kind].push_back(v);
      n[kind].push_back(normal);
    }
  }
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool first = true;
  SmdNode root;
  for (int k = 0; k < 3; ++k) {
    if (p[k].empty()) continue;
    // Only the textures of the kinds of face the mesh has are named.
    int32_t texture = 0;
    if (!textures.empty()) {
      d.textures.push_back(textures[std::min<size_t>(k, textures.size() - 1)]);
      texture = static_cast<int32_t>(d.textures.size() - 1);
    }
    d.materials.push_back(HXD_simpleMaterial(kMaterials[k], texture));
    HxdObject o;
    o.levels = {{SMD_meshBatch(kMaterials[k], p[k], idx[k], &n[k])}};
    SmdNode node;
    node.key = static_cast<int32_t>(d.objects.size());
    float l[3] = {p[k][0][0], p[k][0][1], p[k][0][2]}, h[3] = {l[0], l[1], l[2]};
    for (const auto& v : p[k])
      for (int i = 0; i < 3; ++i) {
        l[i] = std::min(l[i], v[i]);
        h[i] = std::max(h[i], v[i]);
      }
    node.box = SMD_box(l[0], l[1], l[2], h[0], h[1], h[2]);
    for (int i = 0; i < 3; ++i) {
      lo[i] = first ? l[i] : std::min(lo[i], l[i]);
      hi[i] = first ? h[i] : std::max(hi[i], h[i]);
    }
    first = false;
    d.objects.push_back(o);
    if (node.key == 0)
      root = node;
    else
      SMD_addChild(root, static_cast<uint32_t>(node.key - 1), node);
  }
  root.box = SMD_box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
  if (tree) tree->root = root;
  d.lightsPresent = true;
  HxdLight sun;
  sun.name = "sun";
  sun.type = 2;
  sun.matrix[14] = 20.0f;
  d.lights = {sun};
  return d;
}

HxdDesc DEMO_figure(const AnwAnim& skeleton, const std::string& texture) {
  HxdDesc d = withTexture(texture, "figure");
  for (size_t i = 1; i < skeleton.bones.size(); ++i) {
    const std::string& name = skeleton.bones[i].name;
    if (name.rfind("COLL:", 0) == 0) continue;
    const float h = name.find("Pelvis") != std::string::npos ? 0.2f : 0.1f;
    d.objects.push_back(namedBox(name, "figure", -h, -h, -h, h, h, h));
  }
  return d;
}

AnwAnim DEMO_clip(const AnwAnim& motion, const AnwAnim& skeleton) {
  AnwAnim clip = motion;
  clip.bones.clear();
  for (const AnwBone& rest : skeleton.bones) {
    AnwBone b = rest;
    b.notes.clear();
    for (const AnwBone& m : motion.bones) {
      if (m.name != rest.name) continue;
      if (!m.pos.empty()) {
        b.pos = m.pos;
        b.posFormat = m.posFormat;
      }
      if (!m.rot.empty()) {
        b.rot = m.rot;
        b.rotFormat = m.rotFormat;
      }
      if (!m.scale.empty()) {
        b.scale = m.scale;
        b.scaleFormat = m.scaleFormat;
      }
      b.notes = m.notes;
    }
    clip.bones.push_back(b);
  }
  // The skeleton's parents are indices of its own order, which the clip keeps.
  // The clip carries the skeleton's hit volumes and their variables (the
  // collision animation of whoever plays it), a variable the motion keys (an
  // attack switching its blade's volume on) in place of the skeleton's.
  clip.coll = skeleton.coll;
  clip.vars.clear();
  std::vector<AnwVar> keyed;
  for (AnwVar v : motion.vars) {
    if (v.bone < 0 || static_cast<size_t>(v.bone) >= motion.bones.size()) continue;
    const std::string& name = motion.bones[static_cast<size_t>(v.bone)].name;
    for (size_t i = 0; i < skeleton.bones.size(); ++i)
      if (skeleton.bones[i].name == name) {
        v.bone = static_cast<int32_t>(i);
        keyed.push_back(v);
        break;
      }
  }
  for (const AnwVar& v : skeleton.vars) {
    bool replaced = false;
    for (const AnwVar& k : keyed) replaced = replaced || (k.bone == v.bone && k.id == v.id);
    if (!replaced) clip.vars.push_back(v);
  }
  clip.vars.insert(clip.vars.end(), keyed.begin(), keyed.end());
  // The game finds a bone's variables by a binary search over the bones.
  std::stable_sort(clip.vars.begin(), clip.vars.end(),
                   [](const AnwVar& a, const AnwVar& b) { return a.bone < b.bone; });
  return clip;
}

const char* DEMO_clipRole(const char* file) {
  if (const char* slash = file ? std::strrchr(file, '/') : nullptr) file = slash + 1;
  for (const RoleRow& r : kRoleRows)
    if (file && strncasecmp(file, r.prefix, std::strlen(r.prefix)) == 0) return r.role;
  return nullptr;
}

const std::vector<std::string>& DEMO_movieNames() {
  static const std::vector<std::string> names = {"intro", "attract", "cred", "dorrannvidia"};
  return names;
}

MovieDesc DEMO_movieDesc() {
  MovieDesc d;
  d.width = 640;
  d.height = 480;
  d.frames = 90;
  d.framesPerSecond = 30;
  d.audioRate = 44100;
  return d;
}

const std::vector<DemoEnvironment>& DEMO_environments() {
  static const std::vector<DemoEnvironment> rows = {
      // The level's look: fog, bloom and the colour behind everything.
      {"Rome/SoR/SoR.lua",
       "beLevelInfo",
       {ENV_string("name", "SoR"), ENV_number("FOG", 1), ENV_list("fogColor", {0.55, 0.6, 0.7}),
        ENV_number("fogNear", 20), ENV_number("fogFar", 220), ENV_number("BLOOM", 1), ENV_number("bloomMode", 1),
        ENV_number("bloomCutOff", 0.7), ENV_list("bloomColor", {0.3, 0.28, 0.25}),
        ENV_list("ambientColor", {0.35, 0.35, 0.4}), ENV_list("clearBackground", {0.55, 0.6, 0.7}),
        ENV_number("cameraFar", 900)}},
      // The segment's sky and clouds, and a warmer fog than the level's. The
      // sky runs from a peach horizon to a blue zenith, brighter toward a high
      // sun; under the horizon line it keeps the horizon's colour (its nadir),
      // so that where the camera looks down past the low walls it meets the
      // sky's own colour, not the level's clear colour with a hard edge.
      {"Rome/SoR/CX00/CX00.lua",
       "beCX00SegmentInfo",
       {ENV_list("fogColor", {0.7, 0.6, 0.5}), ENV_number("sky", 1), ENV_list("SkyHorizonColor", {0.75, 0.62, 0.5}),
        ENV_list("SkyNadirColor", {0.75, 0.62, 0.5}),
        ENV_list("SkyZenithColor", {0.3, 0.4, 0.65}), ENV_list("SkySunColor", {0.5, 0.4, 0.25}),
        ENV_list("SkySunDirection", {0.6, 0, 0.8}), ENV_number("Clouds", 1), ENV_string("CloudsColor", "FOG"),
        ENV_number("CloudsHeight", 120), ENV_list("Wind", {1, 0.5, 0})}},
  };
  return rows;
}

int DEMO_write(const std::string& sourceDir, const std::string& outDir, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  if (!DEMO_writeUnder(sourceDir, outDir, "", error)) return 0;
  return DEMO_writeEffects(sourceDir, outDir, error) && DEMO_copyLayouts(sourceDir, outDir, error);
}

int DEMO_writeUnder(const std::string& sourceDir, const std::string& outDir, const std::string& folder,
                    std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  AnwAnim skeleton;
  bool haveSkeleton = false;
  ChwCharacter character;  // the last character's clips by role
  for (const DemoFile& f : DEMO_layout()) {
    if (std::string(f.path).rfind(folder, 0) != 0) continue;
    const std::string out = outDir + "/" + f.path;
    const std::string src = sourceDir + "/" + (f.source ? f.source : "");
    switch (f.kind) {
      case DEMO_COPY:
      case DEMO_ENVSCRIPT:
      case DEMO_CUTSCENE: {
        std::vector<uint8_t> bytes;
        if (!TOOLS_readFile(src.c_str(), &bytes)) {
          *error = src + ": cannot read";
          return 0;
        }
        if (f.kind == DEMO_ENVSCRIPT)
          for (const DemoEnvironment& e : DEMO_environments())
            if (!std::strcmp(e.path, f.path)) {
              const std::string table = "\n" + ENV_assignLua(e.global, e.settings);
              bytes.insert(bytes.end(), table.begin(), table.end());
            }
        if (!save(out, bytes, error)) return 0;
        break;
      }
      case DEMO_MESH:
      case DEMO_SCENE: {
        std::string text, why;
        WcdMesh mesh;
        if (!readText(src, &text)) {
          *error = src + ": cannot read";
          return 0;
        }
        if (!WCD_fromText(text.c_str(), &mesh, &why)) {
          *error = src + ": " + why;
          return 0;
        }
        if (f.kind == DEMO_MESH) {
          if (!save(out, WCD_build(mesh), error)) return 0;
          break;
        }
        // The textures beside the scene, named after the segment in lower case
        // ("cx00floor", "cx00wall", "cx00ramp").
        const std::string folder = "data/" + std::filesystem::path(f.path).parent_path().string() + "/";
        std::string segment = std::filesystem::path(f.path).filename().string();
        for (char& ch : segment) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        SmdDesc tree;
        const HxdDesc model = DEMO_sceneModel(
            mesh, {folder + segment + "floor", folder + segment + "wall", folder + segment + "ramp"}, &tree);
        if (!save(out + ".hxd", HXD_write(model), error) || !save(out + ".smd", SMD_write(tree), error)) return 0;
        break;
      }
      case DEMO_NETWORK: {
        std::string text, why;
        WndNetwork net;
        if (!readText(src, &text)) {
          *error = src + ": cannot read";
          return 0;
        }
        if (!WND_fromText(text.c_str(), &net, &why)) {
          *error = src + ": " + why;
          return 0;
        }
        if (!save(out, WND_build(net), error)) return 0;
        break;
      }
      case DEMO_TEXTURE: {
        WimDesc texture;
        texture.width = texture.height = 8;
        texture.images.push_back(
            WIM_solid(texture, static_cast<uint32_t>(std::strtoul(f.source, nullptr, 16))));
        if (!save(out, WIM_write(texture), error)) return 0;
        break;
      }
      case DEMO_SPLAT:
      case DEMO_GLOW: {
        WimDesc texture;
        texture.width = texture.height = 32;
        const uint32_t colour = static_cast<uint32_t>(std::strtoul(f.source, nullptr, 16));
        texture.images.push_back(f.kind == DEMO_GLOW ? WIM_glow(texture, colour) : WIM_splat(texture, colour));
        if (!save(out, WIM_write(texture), error)) return 0;
        break;
      }
      case DEMO_SKELETON: {
        AnwOptions options;
        if (!parseAnim(src, &skeleton, &options, error)) return 0;
        haveSkeleton = true;
        if (!save(out, ANW_build(skeleton, options), error)) return 0;
        break;
      }
      case DEMO_CLIP: {
        AnwAnim motion;
        AnwOptions options;
        if (!haveSkeleton) {
          *error = out + ": no skeleton before the clip";
          return 0;
        }
        if (!parseAnim(src, &motion, &options, error)) return 0;
        if (!save(out, ANW_build(DEMO_clip(motion, skeleton), options), error)) return 0;
        break;
      }
      case DEMO_STREAM: {
        AnwAnim motion;
        AnwOptions options;
        if (!haveSkeleton) {
          *error = out + ": no skeleton before the stream";
          return 0;
        }
        if (!parseAnim(src, &motion, &options, error)) return 0;
        if (!save(out, CSMW_streamedAnim(DEMO_clip(motion, skeleton), options, 30.0f), error)) return 0;
        break;
      }
      case DEMO_ANIM: {
        AnwAnim anim;
        AnwOptions options;
        if (!parseAnim(src, &anim, &options, error)) return 0;
        if (!save(out, ANW_build(anim, options), error)) return 0;
        break;
      }
      case DEMO_FIGURE:
        if (!haveSkeleton) {
          *error = out + ": no skeleton before the figure";
          return 0;
        }
        // On the texture of the figure's own name beside it.
        if (!save(out, HXD_write(DEMO_figure(skeleton, "data/" + withoutExtension(f.path))), error)) return 0;
        break;
      case DEMO_WEAPON: {
        HxdDesc d = withTexture("data/" + std::string(kDorran) + "dorran", "weapon");
        for (const WeaponBox& b : kWeaponBoxes)
          if (std::string(b.bone) == f.source)
            d.objects.push_back(namedBox(b.bone, "weapon", b.x0, b.y0, b.z0, b.x1, b.y1, b.z1));
        if (d.objects.empty()) {
          *error = out + ": no box for the bone " + f.source;
          return 0;
        }
        if (!save(out, HXD_write(d), error)) return 0;
        break;
      }
      case DEMO_GIB: {
        HxdDesc d = withTexture("data/" + std::string(f.source), "gib");
        d.objects.push_back(namedBox("gib", "gib", -0.1f, -0.1f, 0.0f, 0.1f, 0.1f, 0.15f));
        if (!save(out, HXD_write(d), error)) return 0;
        break;
      }
      case DEMO_FONT:
      case DEMO_STRINGS: {
        std::string text, why;
        if (!readText(src, &text)) {
          *error = src + ": cannot read";
          return 0;
        }
        std::vector<uint8_t> bytes;
        FontwDesc font;
        std::vector<TdbEntry> entries;
        if (f.kind == DEMO_FONT ? FONTW_fromText(text, &font, &why) : TDB_fromText(text, &entries, &why)) {
          bytes = f.kind == DEMO_FONT ? FONTW_write(font) : TDB_write(entries);
        } else {
          *error = src + ": " + why;
          return 0;
        }
        if (!save(out, bytes, error)) return 0;
        break;
      }
      case DEMO_BANK:
        if (!writeBank(f, sourceDir, outDir, error)) return 0;
        break;
      case DEMO_CHARACTER: {
        std::string text, why;
        if (!readText(src, &text)) {
          *error = src + ": cannot read";
          return 0;
        }
        if (!CHW_parse(withRig(text, f.path), &character, &why)) {
          *error = src + ": " + why;
          return 0;
        }
        skeleton = character.skeleton;
        haveSkeleton = true;
        if (!save(out, ANW_build(skeleton, character.options), error)) return 0;
        break;
      }
      case DEMO_ROLE: {
        const AnwAnim* clip = nullptr;
        for (const auto& c : character.clips)
          if (c.first == f.source) clip = &c.second;
        if (!clip) {
          *error = out + ": the character has no clip \"" + f.source + "\"";
          return 0;
        }
        if (!save(out, ANW_build(*clip, character.options), error)) return 0;
        break;
      }
    }
  }
  return 1;
}

namespace {

// Calls `make` with each file of the source tree whose name ends in `suffix`
// (and is longer) and its path relative to the tree; stops at the first
// false. 1 when every call succeeded and the tree was read.
int forEachSource(const std::string& sourceDir, const std::string& suffix, std::string* error,
                  const std::function<bool(const std::filesystem::path&, const std::string&)>& make) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(sourceDir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!it->is_regular_file() || name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    if (!make(it->path(), fs::relative(it->path(), sourceDir).string())) return 0;
  }
  if (ec) {
    *error = sourceDir + ": " + ec.message();
    return 0;
  }
  return 1;
}

}  // namespace

int DEMO_writeEffects(const std::string& sourceDir, const std::string& outDir, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  return forEachSource(sourceDir, ".psy.txt", error, [&](const std::filesystem::path& file, std::string rel) {
    std::string text, why;
    PsyLibrary lib;
    if (!readText(file.string(), &text)) {
      *error = file.string() + ": cannot read";
      return false;
    }
    if (!PSY_fromText(text.c_str(), &lib, &why)) {
      *error = file.string() + ": " + why;
      return false;
    }
    rel.resize(rel.size() - 4);  // without ".txt"
    return save(outDir + "/" + rel, PSY_build(lib), error);
  });
}

int DEMO_writeBanks(const std::string& sourceDir, const std::string& outDir, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  for (const DemoFile& f : DEMO_layout())
    if (f.kind == DEMO_BANK && !writeBank(f, sourceDir, outDir, error)) return 0;
  return 1;
}

int DEMO_writeGermanVoice(const std::string& sourceDir, const std::string& outDir, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  for (const char* bank : {"audio/VOger_a", "audio/VOger_b", "audio/VOger_sc"}) {
    const std::string text = std::string(bank) + ".bank.txt";
    const DemoFile row = {bank, DEMO_BANK, text.c_str(), "game audio at init stage 1 (streamed): German voice-over"};
    if (!writeBank(row, sourceDir, outDir, error)) return 0;
  }
  return 1;
}

int DEMO_copyLayouts(const std::string& sourceDir, const std::string& outDir, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  return forEachSource(sourceDir, ".slf", error, [&](const std::filesystem::path& file, const std::string& rel) {
    std::vector<uint8_t> bytes;
    if (!TOOLS_readFile(file.string().c_str(), &bytes)) {
      *error = file.string() + ": cannot read";
      return false;
    }
    return save(outDir + "/" + rel, bytes, error);
  });
}

int DEMO_writeData(const std::string& sourceDir, const std::string& dataDir, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  if (!DEMO_write(sourceDir, dataDir, error)) return 0;
  const std::string base = dataDir + "/global/HX", pixel = dataDir + "/global/pixel shaders",
                    archive = dataDir + "/vertex shaders.mfs";
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  std::filesystem::create_directories(pixel, ec);
  if (WIM_writeBaseTextures(base) != 3) {
    *error = base + ": cannot write the base textures";
    return 0;
  }
  if (BLOOM_writeShaders(pixel) != 2) {
    *error = pixel + ": cannot write the pixel shaders";
    return 0;
  }
  if (MODS_writeArchive(archive) == 0) {
    *error = archive + ": cannot write";
    return 0;
  }
  return 1;
}
