// Reading an environment from a script settings table: keys matched without
// case, numbers read as floats, colours from items 1 to 3 of a table,
// vectors only from a table of exactly three items; other keys are ignored.
#pragma once
#include <cstdint>

struct GfxEnvironment;
namespace lua4 {
struct lua_State;
}

// Reads the table at `index` into env, in the order the table is walked.
void GFX_envReadSettings(lua4::lua_State* L, int index, GfxEnvironment* env);

// Kind 2 reads beLevelInfo.HXEnvSettings, kind 3 the current segment's
// be<segment>SegmentInfo.HXEnvSettings, into the current location's base
// environment (script lock held). A missing table changes nothing; a segment
// name that is no identifier loads nothing.
void GFX_envLoadSettings(int32_t kind);
// The same into env with the segment's name given; 1 when a table was read.
int32_t GFX_envLoadSettingsInto(GfxEnvironment* env, int32_t kind, const char* segment);
