// The demo data tree: the files the game reads from the folder "data" beside
// the program, written from the text sources of the repository's "data"
// folder by the writers of tools/. The layout lists every file with its
// source and the part of the game that reads it; DEMO_write makes them all.
#pragma once
#include <string>
#include <vector>

#include "anim_writer.h"
#include "env_writer.h"
#include "hxd_writer.h"
#include "movie_writer.h"
#include "smd_writer.h"
#include "wcd_writer.h"

enum DemoKind {
  DEMO_COPY,      // the text source as it is (scripts)
  DEMO_ENVSCRIPT, // a level or segment script: the text source, then its environment settings
  DEMO_CUTSCENE,  // the text source as it is (cut-scene scripts and feedback files)
  DEMO_MESH,      // a ".wcd" from a mesh text
  DEMO_NETWORK,   // a ".wnd" from a network text
  DEMO_SCENE,     // a scene's ".hxd" and ".smd" from the triangles of a mesh text
  DEMO_TEXTURE,   // a ".wim" pattern; the source is its seed
  DEMO_SPLAT,     // a ".wim" soft round splat with alpha; the source is its colour (AARRGGBB)
  DEMO_GLOW,      // a ".wim" soft round glow with alpha; the source is its colour (AARRGGBB)
  DEMO_SKELETON,  // an ".ANI" from an animation text
  DEMO_CLIP,      // an ".ANI" from an animation text laid over the skeleton's rest pose
  DEMO_STREAM,    // a streamed ".ANI" (stream packets) of a clip over the skeleton
  DEMO_ANIM,      // an ".ANI" from an animation text on its own (a camera path)
  DEMO_FIGURE,    // a ".hxd" of one box per bone of the skeleton, on the texture of its own name
  DEMO_WEAPON,    // a ".hxd" of one weapon or helmet object; the source names its bone
  DEMO_FONT,      // a font ".wff" from a font text
  DEMO_STRINGS,   // a string table ".tdb" from a table text
  DEMO_BANK,      // a sound bank's ".wsb" and ".wwb" from a bank text
  DEMO_GIB,       // a ".hxd" of one small box (a gib's model); the source names its texture
  DEMO_CHARACTER, // an ".ANI" skeleton from a character text (character_writer.h); the
                  // figures and role clips after it are of that character
  DEMO_ROLE,      // an ".ANI" of one clip of the last character; the source is its role
};

struct DemoFile {
  const char* path;    // in the tree
  DemoKind kind;
  const char* source;  // in the source folder (a text), or what the kind says
  const char* readBy;  // who reads it
};

// Every file of the tree in the order DEMO_write makes them (a skeleton
// before its clips and figure).
const std::vector<DemoFile>& DEMO_layout();

// The environment settings a level or segment script of the tree ends with:
// the table `<global>.HXEnvSettings`, written by ENV_assignLua after the
// script's own text.
struct DemoEnvironment {
  const char* path;    // the script's row in the layout
  const char* global;  // "beLevelInfo", "be<segment>SegmentInfo"
  std::vector<EnvSetting> settings;
};
const std::vector<DemoEnvironment>& DEMO_environments();

// Writes the tree into `outDir` (made when missing) from the texts under
// `sourceDir`. 1 on success; 0 with the file and the reason in `error`.
int DEMO_write(const std::string& sourceDir, const std::string& outDir, std::string* error);
// The rows of the layout whose path starts with `folder` (all with ""), in
// the layout's order, written as DEMO_write writes them (a folder with clips
// holds their skeleton). 1 on success; 0 with the file and the reason in
// `error`.
int DEMO_writeUnder(const std::string& sourceDir, const std::string& outDir, const std::string& folder,
                    std::string* error);

// The folder "data" as the build writes it beside the program: the tree of
// DEMO_write, the renderer's base textures ("global/HX"), its pixel shaders
// ("global/pixel shaders") and the vertex modifiers' shader archive
// ("vertex shaders.mfs"). 1 on success; 0 with the file and the reason in
// `error`.
int DEMO_writeData(const std::string& sourceDir, const std::string& dataDir, std::string* error);

// Every particle library text of the source tree ("<name>.psy.txt") made into
// "<name>.psy" at the same place in `outDir`; none is needed. 1 on success;
// 0 with the file and the reason in `error`.
int DEMO_writeEffects(const std::string& sourceDir, const std::string& outDir, std::string* error);

// The sound banks of the layout alone (the rows DEMO_write makes of them).
// 1 on success; 0 with the file and the reason in `error`.
int DEMO_writeBanks(const std::string& sourceDir, const std::string& outDir, std::string* error);

// The German voice-over banks "VOger_a", "VOger_b" and "VOger_sc" (the
// English banks' lines under the same cue names), apart from the tree: a
// "VOger_a.wsb" in the audio folder makes the game German at start-up
// whatever the settings and the language selection say, so only a run that
// wants the German voice writes them into its tree ("<outDir>/audio"). 1 on
// success; 0 with the file and the reason in `error`.
int DEMO_writeGermanVoice(const std::string& sourceDir, const std::string& outDir, std::string* error);

// Every screen layout of the source tree ("<path>.slf", under "global/UI",
// the game's $(UI)) copied as it is to the same place in `outDir`; none is
// needed. 1 on success; 0 with the file and the reason in `error`.
int DEMO_copyLayouts(const std::string& sourceDir, const std::string& outDir, std::string* error);

// The movies the game plays by name from its own folder, the folder that
// holds "data" ("intro", "attract", "cred", "dorrannvidia" + ".wmv"): 640 x
// 480, three seconds, a tone. Written apart from the tree (mkdemo --movies),
// as encoding them takes a while. 1 on success; 0 with the reason in `error`
// (also when the build has no movie encoder). DEMO_writeMovies lies in the
// movie writer's library (movie_tools), apart from the rest of the tree.
const std::vector<std::string>& DEMO_movieNames();
MovieDesc DEMO_movieDesc();
int DEMO_writeMovies(const std::string& programDir, std::string* error);

// The role clip (character_writer.h) an enemy's animation file is written
// from, by the file's name as its type's animation table gives it (the
// folders before it do not count, the letter case neither); null for a
// name no row knows.
const char* DEMO_clipRole(const char* file);

// The pieces, for the tests.
// A scene model and its octree from a mesh's triangles: one static object
// per kind of face (0 floor, facing up; 1 walls, upright; 2 slopes), each
// triangle with its own vertices and flat normal, on the textures given (one
// per kind, by name; the model names only those of the kinds it has).
HxdDesc DEMO_sceneModel(const WcdMesh& mesh, const std::vector<std::string>& textures, SmdDesc* tree);
// A figure of one box object per bone of the skeleton, named like the bone,
// its root and "COLL:" bones left out, on the texture given.
HxdDesc DEMO_figure(const AnwAnim& skeleton, const std::string& texture);
// A clip: the motion's length, loop flag, root offset and tracks, and for
// every skeleton bone the motion does not key, the skeleton's rest keys; the
// bones in the skeleton's order, with the skeleton's hit volumes and
// variables; a variable the motion keys (an attack's switched volume) takes
// the place of the skeleton's.
AnwAnim DEMO_clip(const AnwAnim& motion, const AnwAnim& skeleton);
