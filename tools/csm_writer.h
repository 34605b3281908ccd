// Writes cut-scene scripts and feedback files (the same text format): one
// section per event, in the order given, its frame number first, then its
// key lines, its entity lines and its Sound line. Values holding blanks or
// separators are quoted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "anim_writer.h"

struct CsmwKey {
  std::string name;
  std::vector<std::string> values;
};

struct CsmwEvent {
  std::string section;           // written as given (any letter case, or a name no kind has)
  int64_t frame = -1;            // the framenumber line; -1 writes none
  std::vector<CsmwKey> keys;     // other key lines, in order
  std::vector<std::vector<std::string>> entities;  // "entity" lines of an animation section
  std::vector<std::string> sound;                  // the "Sound" line of an audio definition, when not empty
};

struct CsmDesc {
  std::vector<CsmwEvent> events;
};

// A section at a frame with its key lines.
CsmwEvent CSMW_section(const std::string& name, int64_t frame, std::vector<CsmwKey> keys = {});

std::string CSMW_write(const CsmDesc& desc);
// Writes the text to a file of the host (relative to the working folder or
// absolute), replacing it. Answers 1 on success.
int CSMW_writeFile(const char* path, const CsmDesc& desc);

// A streamed animation file: packets of the shell's file streams, the first
// holding the animation's stream header, each further one the window of
// `windowFrames` frames that follows, then an end packet (length 0).
enum : uint32_t {
  CSMW_TAG_HEADER = 0x48494E41,  // "ANIH"
  CSMW_TAG_WINDOW = 0x57494E41,  // "ANIW"
};
std::vector<uint8_t> CSMW_streamedAnim(const AnwAnim& anim, const AnwOptions& options, float windowFrames);
