/*
 * Builds the script text in memory from a CsmDesc, section by section, with line and token forming
 * the key lines, and separately packs an animation into stream packets. CSMW_writeFile only adds
 * the file output.
 */
#include "csm_writer.h"

#include <fstream>

#include "streamfile.h"

namespace {

// A value the key/value parser would split or cut is written in quotes.
std::string token(const std::string& v) {
  // An empty value is quoted too, since bare it would leave nothing but a blank on the line.
  if (!v.empty() && v.find_first_of(" \t,=];\"[") == std::string::npos) return v;
  return "\"" + v + "\"";
}

void line(std::string* out, const std::string& name, const std::vector<std::string>& values) {
  *out += name;
  for (const std::string& v : values) {
    *out += ' ';
    *out += token(v);
  }
  *out += "\n";
}

}  // namespace

std::string CSMW_write(const CsmDesc& desc) {
  std::string out;
  for (const CsmwEvent& e : desc.events) {
    out += "[" + e.section + "]\n";
    if (e.frame >= 0) out += "framenumber = " + std::to_string(e.frame) + "\n";
    for (const CsmwKey& k : e.keys) line(&out, k.name, k.values);
    for (const auto& entity : e.entities) line(&out, "entity", entity);
    if (!e.sound.empty()) line(&out, "Sound", e.sound);
    out += "\n";
  }
  return out;
}

int CSMW_writeFile(const char* path, const CsmDesc& desc) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  const std::string text = CSMW_write(desc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  return file.good() ? 1 : 0;
}

std::vector<uint8_t> CSMW_streamedAnim(const AnwAnim& anim, const AnwOptions& options, float windowFrames) {
  std::vector<uint8_t> out;
  auto packet = [&out](uint32_t tag, const std::vector<uint8_t>& data) {
    const StreamPacketSpec spec = {tag, static_cast<uint32_t>(data.size()), data.data(),
                                   static_cast<uint32_t>(data.size())};
    TOOLS_appendStreamPackets(&out, &spec, 1);
  };
  packet(CSMW_TAG_HEADER, ANW_buildStreamHeader(anim, options));
  // A step of 0 would keep the loop below from ending, so without windowFrames one window spans
  // the whole length, or one frame when the length is 0.
  const float step = windowFrames > 0 ? windowFrames : (anim.length > 0 ? anim.length : 1);
  // The start == 0 test gives an empty animation one window still. A length of 70 with windows of
  // 30 gives starts 0, 30 and 60, the last window reaching to 90.
  for (float start = 0; start < anim.length || start == 0; start += step)
    packet(CSMW_TAG_WINDOW, ANW_buildWindow(ANW_windowOf(anim, start, start + step), options));
  packet(0, {});
  return out;
}

CsmwEvent CSMW_section(const std::string& name, int64_t frame, std::vector<CsmwKey> keys) {
  CsmwEvent e;
  e.section = name;
  e.frame = frame;
  e.keys = std::move(keys);
  return e;
}
