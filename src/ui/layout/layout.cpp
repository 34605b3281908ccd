#include "ui/layout/layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <string>
#include <vector>

#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/file/ini.h"
#include "ui/core/uisystem.h"
#include "ui/objects/group.h"
#include "ui/objects/shape.h"
#include "ui/objects/textobj.h"
#include "ui/text/lang.h"
#include "ui/text/text.h"

namespace {

// The path a layout texture is asked by: "$(ROOT)" and the name without its
// extension, in a buffer of one token; a name that does not fit gives the
// plain shape.
constexpr char kRoot[] = "$(ROOT)";
enum { kPathSize = INI_TOKEN_SIZE };

// The keys of one object section that build something; the others are read
// and dropped.
struct SlfObjectDesc {
  char name[INI_TOKEN_SIZE];
  char type[INI_TOKEN_SIZE];
  float x, y, z;
  int32_t width, height;
  char texture[INI_TOKEN_SIZE];
  float uvs[4];
  int32_t flipX, flipY;
  float rect[4];
  int32_t text;
  int32_t align;
  float textScaleX;
  int32_t textWrap;
  char sname[INI_TOKEN_SIZE];
  char subtype[INI_TOKEN_SIZE];
  float offsetX, offsetY, scaleWidth, scaleHeight;
  int32_t typeLine;  // of the objecttype line, for messages
  int32_t nameLine;  // of the objectname line, for messages
  int32_t textLine;  // of the text line, for messages
};

// A name given to an object of the screen by this layout, and its line.
struct NamedObject {
  UiObjectId id;
  int32_t line;
  std::string name;
};

enum Role { kObject, kSubtype, kSubshape };

struct LayoutState {
  UiScreen* screen;
  const char* file;
  int32_t temporary;
  bool screenKeys;  // key lines go to the screen keys (no effect)
  bool pending;     // an object section waits to be built
  Role role;
  SlfObjectDesc desc;
  // The group state: the MULT_SHAPES section's descriptor, its group and
  // the current sub-type name.
  bool inGroup;
  SlfObjectDesc groupDesc;
  UiGroupData* group;
  char subtype[INI_TOKEN_SIZE];
  // The screen objects made so far, to name a second object of a name.
  std::vector<NamedObject> named;
};

LayoutState g_layout;

void copyToken(char* out, const char* value) {
  STR_copyN(out, value, INI_TOKEN_SIZE);
}

// Value i of the line as a number, read as far as a number goes (a float,
// or an integer for `whole`). A value with more after its number is named
// with its line, and its number is read; one that begins with no number is
// named, and false is answered: the line is passed over.
bool readNumber(const IniLine* line, int32_t i, bool whole, double* out) {
  const char* v = line->values[i];
  char* end = nullptr;
  const double read = whole ? static_cast<double>(std::strtol(v, &end, 10)) : std::strtod(v, &end);
  if (end == v) {
    FILE_reportAtLine("layout", g_layout.file, line->number, "%s \"%s\" is no number; the line is passed over",
                      line->name, v);
    return false;
  }
  if (*end)
    FILE_reportAtLine("layout", g_layout.file, line->number, "%s \"%s\" has more after its number; %g is read",
                      line->name, v, whole ? read : static_cast<double>(static_cast<float>(read)));
  *out = read;
  return true;
}
void number(const IniLine* line, float* out, int32_t i = 0) {
  double v = 0.0;
  if (readNumber(line, i, false, &v)) *out = static_cast<float>(v);
}
void integer(const IniLine* line, int32_t* out) {
  double v = 0.0;
  if (readNumber(line, 0, true, &v)) *out = static_cast<int32_t>(std::atoi(line->values[0]));
}

// -z truncated toward zero; a z past the integer range (or not a number, as
// "inf" and "nan" read) gives the nearest end of the range (or 0).
int32_t priorityOf(float z) {
  const double p = std::trunc(-static_cast<double>(z));
  if (!(p == p)) return 0;
  if (p <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (p >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(p);
}

// "$(ROOT)" + the name without its extension; false when it does not fit.
bool texturePath(const char* texture, char* out) {
  const char* dot = std::strrchr(texture, '.');
  const char* slash = std::strpbrk(texture, "/\\");
  for (const char* s = slash; s; s = std::strpbrk(s + 1, "/\\")) slash = s;
  size_t n = dot && (!slash || dot > slash) ? static_cast<size_t>(dot - texture) : std::strlen(texture);
  if (sizeof kRoot - 1 + n >= kPathSize) return false;
  std::memcpy(out, kRoot, sizeof kRoot - 1);
  std::memcpy(out + sizeof kRoot - 1, texture, n);
  out[sizeof kRoot - 1 + n] = 0;
  return true;
}

// A textured shape from the descriptor's texture, else the plain white one.
UiObject* shapeFrom(const SlfObjectDesc& d, UiObjectId id, UiShapeData** data) {
  UiObject* o = UI_createObject(id);
  if (!o) return nullptr;
  char path[kPathSize];
  if (d.texture[0] && ui_texturedShapes() && texturePath(d.texture, path))
    *data = UI_createShapeFile(o, path, 0, 0, 0, 0, 1, 1, 1, 1);
  else
    *data = UI_createRect(o, 0, 0, 640, 480, 1, 1, 1, 1);
  if (!*data) {
    MEM_free(o);
    return nullptr;
  }
  return o;
}

void placeShape(UiObject* o, UiShapeData* s, const SlfObjectDesc& d, float x, float y, float w, float h) {
  UI_setObjectPos(o, x, y);
  UI_setShapeSize(s, w, h);
  UI_setShapeUV(s, d.uvs[0], d.uvs[2], d.uvs[1], d.uvs[3]);
}

void flips(UiShapeData* s, const SlfObjectDesc& d) {
  if (d.flipX) UI_flipShapeX(s);
  if (d.flipY) UI_flipShapeY(s);
}

void buildShape(const SlfObjectDesc& d) {
  UiShapeData* s = nullptr;
  UiObject* o = shapeFrom(d, UI_layoutId(d.name), &s);
  if (!o) return;
  placeShape(o, s, d, d.x, d.y, static_cast<float>(d.width), static_cast<float>(d.height));
  UI_setObjectPriority(o, priorityOf(d.z));
  UI_addObject(g_layout.screen, o, g_layout.temporary);
  flips(s, d);
}

void buildRectangle(const SlfObjectDesc& d) {
  UiObject* o = UI_createObject(UI_layoutId(d.name));
  if (!o) return;
  if (!UI_createRect(o, d.x, d.y, static_cast<float>(d.width), static_cast<float>(d.height), 1, 1, 1, 1)) {
    MEM_free(o);
    return;
  }
  UI_setObjectColour(o, d.rect[0] / 255.0f, d.rect[1] / 255.0f, d.rect[2] / 255.0f, d.rect[3] / 255.0f, 0,
                     UI_CORNERS_ALL);
  UI_setObjectPriority(o, priorityOf(d.z));
  UI_addObject(g_layout.screen, o, g_layout.temporary);
}

// TEXT centres with bit 16, TEXT_EX with bit 2.
void buildText(const SlfObjectDesc& d, int32_t centreBit) {
  UiObject* o = UI_createObject(UI_layoutId(d.name));
  if (!o) return;
  TEXT_initStates();
  float x = d.x;
  const float width = static_cast<float>(d.width);
  if (d.align & 1) TEXT_setJustify(TEXT_JUSTIFY_LEFT);
  if (d.align & centreBit) {
    TEXT_setJustify(TEXT_JUSTIFY_CENTRE);
    x += width * 0.5f;
  }
  if (d.align & 4) {
    TEXT_setJustify(TEXT_JUSTIFY_RIGHT);
    x += width;
  }
  if (d.textScaleX > 0.0f) TEXT_setScale(d.textScaleX);
  UI_setObjectPriority(o, priorityOf(d.z));  // with the priority base, for the style too
  TEXT_setPriority(o->priority);
  if (d.textWrap) {
    TEXT_setWordWrap(d.textWrap);
    TEXT_setBox(1);
    TEXT_setBoxValues(x, d.y, width, static_cast<float>(d.height));
  }
  // The table's text is taken whole, '%' included.
  const char16_t* text = d.textLine ? LANG_getStringAt(d.text, "layout", g_layout.file, d.textLine) : LANG_getString(d.text);
  if (!UI_createText(o, x, d.y, TEXT_getStyle(), u"%s", text)) {
    MEM_free(o);
    return;
  }
  UI_addObject(g_layout.screen, o, g_layout.temporary);
  UI_setObjectPriority(o, priorityOf(d.z));
}

void buildGroup(const SlfObjectDesc& d) {
  UiObject* o = UI_createObject(UI_layoutId(d.name));
  UiGroupData* g = o ? UI_createGroup(o) : nullptr;
  if (!g) {
    if (o) MEM_free(o);
    return;
  }
  UI_addObject(g_layout.screen, o, g_layout.temporary);
  g_layout.groupDesc = d;
  g_layout.group = g;
  std::memcpy(g_layout.subtype, d.subtype, sizeof g_layout.subtype);
  g_layout.inGroup = true;
}

void buildSubshape(const SlfObjectDesc& d) {
  const SlfObjectDesc& gd = g_layout.groupDesc;
  UiShapeData* s = nullptr;
  UiObject* o = shapeFrom(d, UI_layoutId(d.sname), &s);
  if (!o) return;
  placeShape(o, s, d, gd.x + d.offsetX, gd.y + d.offsetY, d.scaleWidth, d.scaleHeight);
  UI_setObjectPriority(o, priorityOf(gd.z));
  UI_groupAdd(g_layout.group, o);
  flips(s, d);
}

// A screen object is found by the id of its name (its first four
// characters), and a look-up finds the first object of an id: a second one
// of the layout is still made and drawn, but is never found, so it is named.
void noteName(const SlfObjectDesc& d) {
  if (!d.name[0]) return;  // not looked up
  const UiObjectId id = UI_layoutId(d.name);
  for (const NamedObject& first : g_layout.named) {
    if (first.id != id) continue;
    if (first.name == d.name)
      FILE_reportAtLine("layout", g_layout.file, d.nameLine,
                        "the object \"%s\" has the name of the object of line %d; a look-up by the name finds only "
                        "that one",
                        d.name, first.line);
    else
      FILE_reportAtLine("layout", g_layout.file, d.nameLine,
                        "the object \"%s\" begins with the four characters of \"%s\" of line %d, by which objects "
                        "are looked up; a look-up finds only that one",
                        d.name, first.name.c_str(), first.line);
    return;
  }
  g_layout.named.push_back({id, d.nameLine, d.name});
}

void buildPending() {
  if (!g_layout.pending) return;
  g_layout.pending = false;
  const SlfObjectDesc& d = g_layout.desc;
  if (g_layout.role == kSubtype) {
    std::memcpy(g_layout.subtype, d.subtype, sizeof g_layout.subtype);
  } else if (g_layout.role == kSubshape) {
    buildSubshape(d);
  } else if (strcasecmp(d.type, "SHAPE") == 0) {
    noteName(d);
    buildShape(d);
  } else if (strcasecmp(d.type, "RECTANGLE") == 0) {
    noteName(d);
    buildRectangle(d);
  } else if (strcasecmp(d.type, "TEXT") == 0) {
    noteName(d);
    buildText(d, 16);
  } else if (strcasecmp(d.type, "TEXT_EX") == 0) {
    noteName(d);
    buildText(d, 2);
  } else if (strcasecmp(d.type, "MULT_SHAPES") == 0) {
    noteName(d);
    buildGroup(d);
  } else if (d.type[0]) {
    // A type spelt otherwise: the screen goes on without the object (and a
    // screen that needs it names the layout as not loaded).
    FILE_reportAtLine("layout", g_layout.file, d.typeLine, "the object \"%s\" is of the unknown type \"%s\"; it is left out",
                      d.name, d.type);
  }
  g_layout.desc = SlfObjectDesc();
}

int sectionLine(IniLine* line) {
  buildPending();
  if (strcasecmp(line->name, "screen") == 0) {
    g_layout.screenKeys = true;
    return 0;
  }
  if (std::strncmp(line->name, "object", 6) != 0) return 0;
  g_layout.screenKeys = false;
  g_layout.pending = true;
  g_layout.role = kObject;
  if (g_layout.inGroup) {
    const char* third = line->count >= 2 ? line->values[1] : "";
    if (strcasecmp(third, "subtype") == 0) {
      g_layout.role = kSubtype;
    } else if (g_layout.subtype[0] && strcasecmp(third, g_layout.subtype) == 0) {
      g_layout.role = kSubshape;
    } else {
      // Any other object section ends the group.
      g_layout.inGroup = false;
      g_layout.group = nullptr;
      g_layout.groupDesc = SlfObjectDesc();
    }
  }
  return 0;
}

// Up to `n` float values of the line; fewer set only those given.
void floats(const IniLine* line, float* out, int32_t n) {
  for (int32_t i = 0; i < n && i < line->count; ++i) number(line, &out[i], i);
}

// The keys of an object that read numbers: the field each fills (a float,
// an integer, or four floats) and the values it holds (`align` two, of which
// the first is used). One list for the reading and for the values past those
// a key holds.
struct NumberKey {
  const char* name;
  float SlfObjectDesc::*real;
  int32_t SlfObjectDesc::*whole;
  float (SlfObjectDesc::*four)[4];
  int32_t held;
};
const NumberKey kNumberKeys[] = {
    {"xposition", &SlfObjectDesc::x, nullptr, nullptr, 1},
    {"yposition", &SlfObjectDesc::y, nullptr, nullptr, 1},
    {"zposition", &SlfObjectDesc::z, nullptr, nullptr, 1},
    {"width", nullptr, &SlfObjectDesc::width, nullptr, 1},
    {"height", nullptr, &SlfObjectDesc::height, nullptr, 1},
    {"uvs", nullptr, nullptr, &SlfObjectDesc::uvs, 4},
    {"flipx", nullptr, &SlfObjectDesc::flipX, nullptr, 1},
    {"flipy", nullptr, &SlfObjectDesc::flipY, nullptr, 1},
    {"rectcolour", nullptr, nullptr, &SlfObjectDesc::rect, 4},
    {"text", nullptr, &SlfObjectDesc::text, nullptr, 1},
    {"align", nullptr, &SlfObjectDesc::align, nullptr, 2},
    {"textscaleX", &SlfObjectDesc::textScaleX, nullptr, nullptr, 1},
    {"textwrap", nullptr, &SlfObjectDesc::textWrap, nullptr, 1},
    {"scalexoffset", &SlfObjectDesc::offsetX, nullptr, nullptr, 1},
    {"scaleyoffset", &SlfObjectDesc::offsetY, nullptr, nullptr, 1},
    {"scalewidth", &SlfObjectDesc::scaleWidth, nullptr, nullptr, 1},
    {"scaleheight", &SlfObjectDesc::scaleHeight, nullptr, nullptr, 1},
};

const NumberKey* numberKey(const char* key) {
  for (const NumberKey& k : kNumberKeys)
    if (strcasecmp(k.name, key) == 0) return &k;
  return nullptr;
}

bool isDigits(const char* text) {
  if (*text == '-' || *text == '+') ++text;
  if (!*text) return false;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

// Values past those a number key holds are passed over, and named with the
// line: "0,5" is the two values 0 and 5, since a comma parts values, so a
// decimal comma reads 0 without it.
void surplusValues(const IniLine* line, int32_t held) {
  if (held <= 0 || line->count <= held) return;
  const char* first = line->values[held];
  const bool comma = (line->commaBefore >> held & 1u) != 0;
  std::string said = std::string(line->name) + " takes " + std::to_string(held) + (held == 1 ? " value" : " values") +
                     ": \"" + first + "\"" + (comma ? " after a comma" : "") +
                     (line->count > held + 1 ? " and what follows are" : " is") + " passed over";
  if (comma && held == 1 && line->count == 2 && isDigits(line->values[0]) && isDigits(first))
    said += ", and " + std::string(line->values[0]) + " alone is read (a comma parts values: write " +
            line->values[0] + "." + first + " with a point)";
  else if (comma)
    said += " (a comma parts values)";
  FILE_reportAtLine("layout", g_layout.file, line->number, "%s", said.c_str());
}

// Keys of the format that build nothing: read and dropped without a word.
const char* const kQuietObjectKeys[] = {
    "numsubtypes", "numsubobjects", "desc",    "vpath",    "fname",     "fontpath",  "fontfilename",
    "gotoscreen",  "xoffset",       "yoffset", "textScaleY", "cliprect", "alpha",     "textxy",
    "overlay",     "helptext",      "fontspace", "textscale", "tiletexture"};
const char* const kScreenKeys[] = {"numobjects", "numclusters", "screenheight",       "screenwidth", "fadetime",
                                   "fadespeed",  "desc",        "startgoto",          "backgroundpath",
                                   "backgroundfilename", "hilite", "backgoto", "fadetype", "markerpath",
                                   "markerfilename"};

template <size_t N>
bool isKnown(const char* key, const char* const (&keys)[N]) {
  for (const char* k : keys)
    if (strcasecmp(k, key) == 0) return true;
  return false;
}

// A key the layout does not know (one spelt otherwise leaves its value at
// 0 or empty): named with its line; the line is passed over.
void unknownKey(const IniLine* line, const char* section) {
  FILE_reportAtLine("layout", g_layout.file, line->number, "\"%s\" is no key of %s section; the line is passed over",
                    line->name, section);
}

int keyLine(IniLine* line) {
  if (line->count < 1) return 0;
  if (g_layout.screenKeys) {
    if (!isKnown(line->name, kScreenKeys)) unknownKey(line, "the screen");
    return 0;
  }
  SlfObjectDesc& d = g_layout.desc;
  const char* k = line->name;
  const char* v = line->values[0];
  if (strcasecmp(k, "objectname") == 0) {
    copyToken(d.name, v);
    d.nameLine = line->number;
  } else if (strcasecmp(k, "objecttype") == 0) {
    copyToken(d.type, v);
    d.typeLine = line->number;
  } else if (strcasecmp(k, "texture") == 0) {
    copyToken(d.texture, v);
  } else if (strcasecmp(k, "sname") == 0) {
    copyToken(d.sname, v);
  } else if (strcasecmp(k, "subtype") == 0) {
    copyToken(d.subtype, v);
  } else if (const NumberKey* key = numberKey(k)) {
    if (key->real) {
      number(line, &(d.*key->real));
    } else if (key->whole) {
      integer(line, &(d.*key->whole));
    } else if (key->four == &SlfObjectDesc::rect) {
      // Always four: the values not given are 0, an alpha of 0 among them.
      for (float& c : d.rect) c = 0.0f;
      floats(line, d.rect, 4);
      static const char* const kParts[] = {"red", "green", "blue", "alpha"};
      if (line->count < 4)
        FILE_reportAtLine("layout", g_layout.file, line->number,
                          "rectcolour takes 4 values (red, green, blue, alpha), the line gives %d: %s%s read as 0, "
                          "and the rectangle cannot be seen",
                          static_cast<int>(line->count), kParts[line->count],
                          line->count < 3 ? " and what follows are" : " is");
    } else {
      floats(line, d.*key->four, 4);
    }
    if (key->whole == &SlfObjectDesc::text) d.textLine = line->number;
    surplusValues(line, key->held);
  } else if (!isKnown(k, kQuietObjectKeys)) {
    unknownKey(line, "an object");
  }
  return 0;
}

}  // namespace

UiObjectId UI_layoutId(const char* name) {
  UiObjectId id = 0;
  bool ended = !name;
  for (int32_t i = 0; i < 4; ++i) {
    const uint8_t c = ended ? 0 : static_cast<uint8_t>(name[i]);
    if (!c) ended = true;
    id = id << 8 | c;
  }
  return id;
}

int32_t UI_loadLayout(UiScreen* screen, const char* file, int32_t temporary) {
  if (!screen || !file) return 0;
  char* text = static_cast<char*>(FILE_load(file, MEM_ZERO_FILL));
  if (!text) {
    // The screen goes on without the layout's objects.
    FILE_reportUnreadable("layout", file);
    return 0;
  }
  // A NUL byte ends the text the parser reads, and a last line without its
  // end may have lost its value: either is said with the file and the line,
  // and what can be read still is.
  const uint32_t size = std::min<uint32_t>(FILE_getPathSize(file), MEM_getSize(text));
  FILE_reportTextDamage("layout", file, text, size, "nothing from there on is read");
  g_layout = LayoutState();
  g_layout.screen = screen;
  g_layout.file = file;
  g_layout.temporary = temporary;
  FILE_parseIni(text, static_cast<int32_t>(strnlen(text, MEM_getSize(text))), sectionLine, keyLine);
  buildPending();
  MEM_free(text);
  g_layout = LayoutState();
  return 1;
}
