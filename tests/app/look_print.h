// A look's print: the mean colour of each cell of a 32 x 24 grid laid over
// the picture; each visible text of the interface on its own: its box, its
// words, whether it is the current item, its ink and a finer grid of cells
// of 4 x 4 pixels over its box, each cell's brightness a character, so that
// the print shows the text's glyphs; and each other object the interface
// draws (rectangles, pictures, bars, rings, models, effects) on its own: its
// kind, its id, its box, its value where it has one, its ink and the
// brightness of cells over its box. Kept as text in tests/data/looks/ so
// that a picture that changes is caught. A look whose print is no longer
// its pinned one fails, naming the look, and writes the new picture, its
// print and the pinned print as PNG files to be looked at; once looked at
// and right, its print is written again by a run that names it in
// EMBER_LOOK_APPROVE.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "look_picture.h"

namespace looktest {

constexpr int32_t kPrintCols = 32, kPrintRows = 24;
// A text's cells: squares of this many pixels from its box's top left.
constexpr int32_t kTextCell = 4;
// A text cell's brightness (its pixels' mean luma) in ten steps, darkest
// first.
inline constexpr char kTextLevels[] = ".,-:;=+*%@";

// A visible text as a print holds it.
struct TextPrint {
  std::string label;                       // the text as the interface holds it, in UTF-8, a line break as \n
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // its box in pixels, the right and bottom edges outside it
  bool current = false;                    // drawn in its highlighted style
  bool inked = false;                      // some of its box stands apart from the ground around it
  std::array<int32_t, 3> ink = {0, 0, 0};  // the mean colour of those pixels
  std::vector<std::string> rows;           // a character of kTextLevels a cell, rows top first
};

// Another object the interface draws, as a print holds it.
struct ObjectPrint {
  std::string kind, id;                    // as LookObject has them
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // its box in pixels, 0 0 0 0 when it draws nothing in view
  bool hasValue = false;
  float value = 0.0f;                      // to a tenth
  int32_t cell = kTextCell;                // the side of its cells in pixels
  bool inked = false;                      // some of its box stands apart from the ground around it
  std::array<int32_t, 3> ink = {0, 0, 0};  // the mean colour of those pixels
  std::vector<std::string> rows;           // a character of kTextLevels a cell, rows top first
};

struct LookPrint {
  int32_t cols = 0, rows = 0;
  std::vector<std::array<int32_t, 3>> cells;  // red, green, blue; rows top first
  std::vector<TextPrint> texts;
  std::vector<ObjectPrint> objects;
};

// The most cells an object's box holds across its longer side: a small one
// has cells of kTextCell pixels, a larger one cells of a multiple of it.
constexpr int32_t kObjectCellsAcross = 32;
inline int32_t objectCell(int32_t width, int32_t height) {
  const int32_t longer = std::max(width, height);
  const int32_t side = (longer + kObjectCellsAcross - 1) / kObjectCellsAcross;
  return std::max(kTextCell, (side + kTextCell - 1) / kTextCell * kTextCell);
}

inline int32_t textCellsAcross(int32_t from, int32_t to, int32_t cell = kTextCell) {
  return (to - from + cell - 1) / cell;
}

// The brightness step of a cell of pixels [x0, x1) x [y0, y1).
inline char textLevel(const LookPicture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  long luma = 0, n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x, ++n) {
      const uint8_t* px = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
      luma += 299L * px[2] + 587L * px[1] + 114L * px[0];
    }
  const long mean = n ? luma / (1000 * n) : 0;
  return kTextLevels[std::min<long>(9, mean * 10 / 256)];
}

// The brightness of the cells of `cell` pixels over a box, rows top first.
inline std::vector<std::string> boxCells(const LookPicture& p, const PixelBox& b, int32_t cell) {
  std::vector<std::string> rows;
  for (int32_t y = b.y0; y < b.y1; y += cell) {
    std::string row;
    for (int32_t x = b.x0; x < b.x1; x += cell)
      row += textLevel(p, x, y, std::min(x + cell, b.x1), std::min(y + cell, b.y1));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Words as a print line holds them: UTF-8 as it is, a line break as \n,
// another control character as \xNN and a backslash as \\, so that the words
// stay on one line.
inline std::string printWords(const std::string& words) {
  std::string out;
  for (char c : words) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (u < 0x20 || u == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// A text's print; false when its box lies outside the picture.
inline bool textPrint(const LookPicture& p, const LookText& t, TextPrint* out) {
  const PixelBox b = pixelBox(p, t.box.left, t.box.top, t.box.right, t.box.bottom);
  if (b.x1 <= b.x0 || b.y1 <= b.y0) return false;
  TextPrint tp;
  tp.label = printWords(t.box.text);
  tp.x0 = b.x0, tp.y0 = b.y0, tp.x1 = b.x1, tp.y1 = b.y1;
  tp.current = t.current;
  int ink[3];
  tp.inked = textInk(p, t.box, ink);
  if (tp.inked) tp.ink = {ink[0], ink[1], ink[2]};
  tp.rows = boxCells(p, b, kTextCell);
  *out = std::move(tp);
  return true;
}

// An object's print: its box in pixels (empty when it lies outside the
// picture or draws nothing), its ink and cells as a text's.
inline ObjectPrint objectPrint(const LookPicture& p, const LookObject& o) {
  ObjectPrint op;
  op.kind = o.kind;
  op.id = o.id;
  op.hasValue = o.hasValue;
  op.value = std::round(o.value * 10.0f) / 10.0f;
  PixelBox b = pixelBox(p, o.left, o.top, o.right, o.bottom);
  if (o.right <= o.left || o.bottom <= o.top || b.x1 <= b.x0 || b.y1 <= b.y0) b = {0, 0, 0, 0};
  op.x0 = b.x0, op.y0 = b.y0, op.x1 = b.x1, op.y1 = b.y1;
  op.cell = objectCell(b.x1 - b.x0, b.y1 - b.y0);
  if (b.x1 > b.x0) {
    int ink[3];
    op.inked = textInk(p, {"", o.left, o.top, o.right, o.bottom, 0}, ink);
    if (op.inked) op.ink = {ink[0], ink[1], ink[2]};
    op.rows = boxCells(p, b, op.cell);
  }
  return op;
}

// The print of a picture: each cell the mean of the pixels it covers, and
// each of its texts.
inline LookPrint lookPrint(const LookPicture& p) {
  LookPrint out;
  if (p.width < kPrintCols || p.height < kPrintRows) return out;
  out.cols = kPrintCols;
  out.rows = kPrintRows;
  out.cells.resize(static_cast<size_t>(kPrintCols) * kPrintRows);
  for (int32_t r = 0; r < kPrintRows; ++r)
    for (int32_t c = 0; c < kPrintCols; ++c) {
      const int32_t x0 = c * p.width / kPrintCols, x1 = (c + 1) * p.width / kPrintCols;
      const int32_t y0 = r * p.height / kPrintRows, y1 = (r + 1) * p.height / kPrintRows;
      long sum[3] = {0, 0, 0};
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
          const uint8_t* px = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
          sum[0] += px[2], sum[1] += px[1], sum[2] += px[0];
        }
      const long n = static_cast<long>(x1 - x0) * (y1 - y0);
      auto& cell = out.cells[static_cast<size_t>(r) * kPrintCols + c];
      for (int k = 0; k < 3; ++k) cell[k] = static_cast<int32_t>((sum[k] + n / 2) / n);
    }
  for (const LookText& t : p.texts) {
    TextPrint tp;
    if (textPrint(p, t, &tp)) out.texts.push_back(std::move(tp));
  }
  for (const LookObject& o : p.objects) out.objects.push_back(objectPrint(p, o));
  return out;
}

inline std::string hexColour(const std::array<int32_t, 3>& c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x", c[0], c[1], c[2]);
  return hex;
}

// The print as text: a line naming the look, the grid's size, then one line
// a row of six hex digits a cell (red, green, blue); then each text: a line
// with its box, whether it is current, its ink and its words, and its cells,
// a line a row.
inline std::string printText(const LookPrint& print, const std::string& name) {
  std::string out = "# the look " + name + ": mean colours of " + std::to_string(print.cols) + " x " +
                    std::to_string(print.rows) + " cells, rows top first, rrggbb\n";
  out += std::to_string(print.cols) + " " + std::to_string(print.rows) + "\n";
  for (int32_t r = 0; r < print.rows; ++r) {
    for (int32_t c = 0; c < print.cols; ++c)
      out += (c ? " " : "") + hexColour(print.cells[static_cast<size_t>(r) * print.cols + c]);
    out += "\n";
  }
  if (!print.texts.empty())
    out +=
        "# its texts: box in pixels (left top right bottom), current or plain, ink rrggbb (- where\n"
        "# none stands out), the words; then cells of " +
        std::to_string(kTextCell) + " x " + std::to_string(kTextCell) + " pixels, from " + kTextLevels[0] +
        " (dark) to " + kTextLevels[9] + " (bright)\n";
  for (const TextPrint& t : print.texts) {
    out += "text " + std::to_string(t.x0) + " " + std::to_string(t.y0) + " " + std::to_string(t.x1) + " " +
           std::to_string(t.y1) + (t.current ? " current " : " plain ") + (t.inked ? hexColour(t.ink) : "-") + " \"" +
           t.label + "\"\n";
    for (const std::string& row : t.rows) out += row + "\n";
  }
  if (!print.objects.empty())
    out +=
        "# its other objects: kind, id, box in pixels (0 0 0 0 where it draws nothing), value (- where\n"
        "# it has none), the side of its cells in pixels, ink rrggbb; then its cells as a text's\n";
  for (const ObjectPrint& o : print.objects) {
    char value[32] = "-";
    if (o.hasValue) std::snprintf(value, sizeof value, "%.1f", static_cast<double>(o.value));
    out += "object " + o.kind + " " + o.id + " " + std::to_string(o.x0) + " " + std::to_string(o.y0) + " " +
           std::to_string(o.x1) + " " + std::to_string(o.y1) + " " + value + " " + std::to_string(o.cell) + " " +
           (o.inked ? hexColour(o.ink) : "-") + "\n";
    for (const std::string& row : o.rows) out += row + "\n";
  }
  return out;
}

// Reads an ink, rrggbb or - for none; false when it is neither.
inline bool readInk(const char* word, bool* inked, std::array<int32_t, 3>* ink) {
  unsigned rgb = 0;
  *inked = std::string(word) != "-";
  if (*inked && (std::strlen(word) != 6 || std::strspn(word, "0123456789abcdef") != 6 ||
                 std::sscanf(word, "%6x", &rgb) != 1))
    return false;
  *ink = {static_cast<int32_t>(rgb >> 16 & 0xff), static_cast<int32_t>(rgb >> 8 & 0xff),
          static_cast<int32_t>(rgb & 0xff)};
  return true;
}

// Reads the rows of cells of `cell` pixels over a box, after the line at
// `at`, and leaves `at` past them; false when they are not whole.
inline bool readCells(const std::vector<std::string>& lines, size_t* at, int32_t x0, int32_t y0, int32_t x1,
                      int32_t y1, int32_t cell, std::vector<std::string>* out) {
  const int32_t rows = textCellsAcross(y0, y1, cell), cols = textCellsAcross(x0, x1, cell);
  for (int32_t r = 0; r < rows; ++r) {
    if (++*at >= lines.size()) return false;
    const std::string& row = lines[*at];
    if (static_cast<int32_t>(row.size()) != cols || row.find_first_not_of(kTextLevels) != std::string::npos)
      return false;
    out->push_back(row);
  }
  ++*at;
  return true;
}

// Reads a text's line and its rows from `lines` at `at`; false when they
// are not one whole text.
inline bool readTextPrint(const std::vector<std::string>& lines, size_t* at, TextPrint* out) {
  TextPrint t;
  char current[16] = {}, ink[16] = {};
  int used = 0;
  const std::string& line = lines[*at];
  if (std::sscanf(line.c_str(), "text %d %d %d %d %15s %15s %n", &t.x0, &t.y0, &t.x1, &t.y1, current, ink, &used) !=
          6 ||
      t.x0 < 0 || t.y0 < 0 || t.x1 <= t.x0 || t.y1 <= t.y0 || t.x1 > 8192 || t.y1 > 8192)
    return false;
  const std::string words = line.substr(static_cast<size_t>(used));
  if (words.size() < 2 || words.front() != '"' || words.back() != '"') return false;
  t.label = words.substr(1, words.size() - 2);
  if (std::string(current) != "current" && std::string(current) != "plain") return false;
  t.current = std::string(current) == "current";
  if (!readInk(ink, &t.inked, &t.ink) || !readCells(lines, at, t.x0, t.y0, t.x1, t.y1, kTextCell, &t.rows))
    return false;
  *out = std::move(t);
  return true;
}

// Reads an object's line and its rows from `lines` at `at`; false when they
// are not one whole object.
inline bool readObjectPrint(const std::vector<std::string>& lines, size_t* at, ObjectPrint* out) {
  ObjectPrint o;
  char kind[16] = {}, id[16] = {}, value[32] = {}, ink[16] = {}, more[2] = {};
  if (std::sscanf(lines[*at].c_str(), "object %15s %15s %d %d %d %d %31s %d %15s %1s", kind, id, &o.x0, &o.y0, &o.x1,
                  &o.y1, value, &o.cell, ink, more) != 9 ||
      o.x0 < 0 || o.y0 < 0 || o.x1 < o.x0 || o.y1 < o.y0 || o.x1 > 8192 || o.y1 > 8192 ||
      (o.x1 == o.x0) != (o.y1 == o.y0) || o.cell != objectCell(o.x1 - o.x0, o.y1 - o.y0))
    return false;
  o.kind = kind;
  o.id = id;
  o.hasValue = std::string(value) != "-";
  char* end = value;
  if (o.hasValue) o.value = std::strtof(value, &end);
  if (o.hasValue && (end == value || *end)) return false;
  if (!readInk(ink, &o.inked, &o.ink) || !readCells(lines, at, o.x0, o.y0, o.x1, o.y1, o.cell, &o.rows)) return false;
  *out = std::move(o);
  return true;
}

// Reads a print's text; false when it is not one whole print.
inline bool readPrint(const std::string& text, LookPrint* out) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  LookPrint p;
  if (lines.empty() || std::sscanf(lines[0].c_str(), "%d %d", &p.cols, &p.rows) != 2 || p.cols <= 0 || p.rows <= 0 ||
      p.cols > 1024 || p.rows > 1024 || lines.size() < static_cast<size_t>(p.rows) + 1)
    return false;
  for (int32_t r = 1; r <= p.rows; ++r) {
    std::istringstream row(lines[static_cast<size_t>(r)]);
    std::string word;
    int32_t n = 0;
    for (; row >> word; ++n) {
      unsigned rgb = 0;
      if (word.size() != 6 || std::sscanf(word.c_str(), "%6x", &rgb) != 1) return false;
      p.cells.push_back({static_cast<int32_t>(rgb >> 16 & 0xff), static_cast<int32_t>(rgb >> 8 & 0xff),
                         static_cast<int32_t>(rgb & 0xff)});
    }
    if (n != p.cols) return false;
  }
  // The texts, then the other objects.
  for (size_t at = static_cast<size_t>(p.rows) + 1; at < lines.size();) {
    if (lines[at].rfind("object ", 0) == 0) {
      ObjectPrint o;
      if (!readObjectPrint(lines, &at, &o)) return false;
      p.objects.push_back(std::move(o));
      continue;
    }
    TextPrint t;
    if (!p.objects.empty() || !readTextPrint(lines, &at, &t)) return false;
    p.texts.push_back(std::move(t));
  }
  *out = std::move(p);
  return true;
}

// A print drawn as a picture of the given size: each cell a flat block, each
// other object's cells over it in its ink (grey where it has none) by their
// brightness, each text's cells over those in grey by their brightness.
inline LookPicture printPicture(const LookPrint& print, int32_t width, int32_t height) {
  LookPicture p;
  if (print.cols <= 0 || print.rows <= 0) return p;
  p.width = width;
  p.height = height;
  p.bgra.resize(static_cast<size_t>(width) * height * 4);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const auto& cell =
          print.cells[static_cast<size_t>(y * print.rows / height) * print.cols + x * print.cols / width];
      uint8_t* px = &p.bgra[(static_cast<size_t>(y) * width + x) * 4];
      px[0] = static_cast<uint8_t>(cell[2]), px[1] = static_cast<uint8_t>(cell[1]),
      px[2] = static_cast<uint8_t>(cell[0]);
      px[3] = 255;
    }
  for (const ObjectPrint& o : print.objects)
    for (int32_t y = o.y0; y < std::min(o.y1, height); ++y)
      for (int32_t x = o.x0; x < std::min(o.x1, width); ++x) {
        const char c = o.rows[static_cast<size_t>((y - o.y0) / o.cell)][static_cast<size_t>((x - o.x0) / o.cell)];
        const int32_t level = static_cast<int32_t>(std::strchr(kTextLevels, c) - kTextLevels);
        uint8_t* px = &p.bgra[(static_cast<size_t>(y) * width + x) * 4];
        for (int k = 0; k < 3; ++k)
          px[2 - k] = static_cast<uint8_t>((o.inked ? o.ink[static_cast<size_t>(k)] : 255) * level / 9);
      }
  for (const TextPrint& t : print.texts)
    for (int32_t y = t.y0; y < std::min(t.y1, height); ++y)
      for (int32_t x = t.x0; x < std::min(t.x1, width); ++x) {
        const char c = t.rows[static_cast<size_t>((y - t.y0) / kTextCell)][static_cast<size_t>((x - t.x0) / kTextCell)];
        const auto grey = static_cast<uint8_t>((std::strchr(kTextLevels, c) - kTextLevels) * 255 / 9);
        uint8_t* px = &p.bgra[(static_cast<size_t>(y) * width + x) * 4];
        px[0] = px[1] = px[2] = grey;
      }
  return p;
}

// How far a print is from the pinned one: a cell is apart when its colour
// differs by more than kPrintCellApart (the sum over red, green and blue);
// the prints differ when more than kPrintCellsApart of their cells are
// apart. A figure that moves a little, or a particle more or less, moves a
// few cells; a flat shape over a large part of the picture, a gradient
// turned into bands or a large box moved moves many.
//
// The texts are held one by one, in the order the interface shows them: a
// text is apart when its box moves by more than kTextMoved pixels on a side,
// when its ink differs by more than kPrintCellApart or is drawn on one
// picture only, or when more than kTextCellsApart of its cells differ by
// more than one step of brightness (its glyphs); a text more or less is
// apart too. Its words or its being current differing counts apart as well.
//
// The other objects are held one by one in the same way, in the order the
// interface holds them: an object is apart when its kind or id differs,
// when its box moves as a text's may not, when its value differs by more
// than kValueApart (a bar's length, a ring's sweep in degrees, an effect's
// particles), when its ink differs as a text's may not, or when more than
// kTextCellsApart of its cells differ by more than one step; an object more
// or less is apart too.
constexpr int32_t kPrintCellApart = 36;
constexpr int32_t kPrintCellsApart = 8;
constexpr int32_t kTextMoved = 2;
constexpr int32_t kTextCellsApart = 2;
constexpr float kValueApart = 0.5f;

struct PrintDistance {
  int32_t cellsApart = 0;
  int32_t worst = 0;  // the largest difference of a cell
  bool sameGrid = false;
  int32_t textsApart = 0;    // texts whose picture differs: box, ink, cells, a text more or less
  int32_t textsRenamed = 0;  // texts whose words or being current differ
  std::string texts;         // a line for each text apart, saying how
  int32_t objectsApart = 0;  // other objects apart: kind, id, box, value, ink, cells, an object more or less
  std::string objects;       // a line for each object apart, saying how
};

inline int32_t colourApart(const std::array<int32_t, 3>& a, const std::array<int32_t, 3>& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// How a box, an ink and cells of a text or object stand from the pinned
// ones: what is apart, empty when nothing is.
template <typename Print>
std::string seenApart(const Print& now, const Print& pinned) {
  std::string out;
  if (std::abs(now.x0 - pinned.x0) > kTextMoved || std::abs(now.y0 - pinned.y0) > kTextMoved ||
      std::abs(now.x1 - pinned.x1) > kTextMoved || std::abs(now.y1 - pinned.y1) > kTextMoved)
    out += " its box (" + std::to_string(now.x0) + ", " + std::to_string(now.y0) + ") to (" + std::to_string(now.x1) +
           ", " + std::to_string(now.y1) + ") for (" + std::to_string(pinned.x0) + ", " + std::to_string(pinned.y0) +
           ") to (" + std::to_string(pinned.x1) + ", " + std::to_string(pinned.y1) + ");";
  if (now.inked != pinned.inked || (now.inked && colourApart(now.ink, pinned.ink) > kPrintCellApart))
    out += " its ink " + (now.inked ? hexColour(now.ink) : "-") + " for " +
           (pinned.inked ? hexColour(pinned.ink) : "-") + ";";
  int32_t apart = 0, all = 0;
  for (size_t r = 0; r < std::min(now.rows.size(), pinned.rows.size()); ++r)
    for (size_t c = 0; c < std::min(now.rows[r].size(), pinned.rows[r].size()); ++c, ++all) {
      const auto a = std::strchr(kTextLevels, now.rows[r][c]) - kTextLevels;
      const auto b = std::strchr(kTextLevels, pinned.rows[r][c]) - kTextLevels;
      if (std::abs(a - b) > 1) ++apart;
    }
  if (apart > kTextCellsApart)
    out += " " + std::to_string(apart) + " of its " + std::to_string(all) + " cells apart;";
  return out;
}

// How a text's print stands from the pinned one's: what is apart, empty when
// nothing is; `renamed` says whether its words or its being current differ.
inline std::string textApart(const TextPrint& now, const TextPrint& pinned, bool* seen, bool* renamed) {
  std::string out;
  *renamed = false;
  if (now.label != pinned.label) *renamed = true, out += " its words for \"" + pinned.label + "\";";
  if (now.current != pinned.current) *renamed = true, out += now.current ? " current;" : " no longer current;";
  const std::string picture = seenApart(now, pinned);
  *seen = !picture.empty();
  return out + picture;
}

inline std::string valueText(const ObjectPrint& o) {
  char value[32] = "-";
  if (o.hasValue) std::snprintf(value, sizeof value, "%.1f", static_cast<double>(o.value));
  return value;
}

// How an object's print stands from the pinned one's: what is apart, empty
// when nothing is.
inline std::string objectApart(const ObjectPrint& now, const ObjectPrint& pinned) {
  std::string out;
  if (now.kind != pinned.kind || now.id != pinned.id) out += " a " + pinned.kind + " " + pinned.id + " pinned;";
  if (now.hasValue != pinned.hasValue || std::fabs(now.value - pinned.value) > kValueApart)
    out += " its value " + valueText(now) + " for " + valueText(pinned) + ";";
  return out + seenApart(now, pinned);
}

inline PrintDistance printDistance(const LookPrint& a, const LookPrint& b) {
  PrintDistance d;
  d.sameGrid = a.cols == b.cols && a.rows == b.rows && a.cells.size() == b.cells.size() && !a.cells.empty();
  if (!d.sameGrid) return d;
  for (size_t i = 0; i < a.cells.size(); ++i) {
    const int32_t apart = colourApart(a.cells[i], b.cells[i]);
    d.worst = std::max(d.worst, apart);
    if (apart > kPrintCellApart) ++d.cellsApart;
  }
  const size_t both = std::min(a.texts.size(), b.texts.size());
  for (size_t i = 0; i < both; ++i) {
    bool seen, renamed;
    const std::string how = textApart(a.texts[i], b.texts[i], &seen, &renamed);
    d.textsApart += seen;
    d.textsRenamed += renamed;
    if (!how.empty()) d.texts += "  the text \"" + a.texts[i].label + "\":" + how.substr(0, how.size() - 1) + "\n";
  }
  for (size_t i = both; i < a.texts.size(); ++i, ++d.textsApart)
    d.texts += "  a text more: \"" + a.texts[i].label + "\"\n";
  for (size_t i = both; i < b.texts.size(); ++i, ++d.textsApart)
    d.texts += "  a text less: \"" + b.texts[i].label + "\"\n";
  const size_t bothObjects = std::min(a.objects.size(), b.objects.size());
  for (size_t i = 0; i < bothObjects; ++i) {
    const std::string how = objectApart(a.objects[i], b.objects[i]);
    if (how.empty()) continue;
    ++d.objectsApart;
    d.objects += "  the " + a.objects[i].kind + " " + a.objects[i].id + ":" + how.substr(0, how.size() - 1) + "\n";
  }
  for (size_t i = bothObjects; i < a.objects.size(); ++i, ++d.objectsApart)
    d.objects += "  an object more: the " + a.objects[i].kind + " " + a.objects[i].id + "\n";
  for (size_t i = bothObjects; i < b.objects.size(); ++i, ++d.objectsApart)
    d.objects += "  an object less: the " + b.objects[i].kind + " " + b.objects[i].id + "\n";
  return d;
}
inline bool printsDiffer(const PrintDistance& d) {
  return !d.sameGrid || d.cellsApart > kPrintCellsApart || d.textsApart > 0 || d.textsRenamed > 0 ||
         d.objectsApart > 0;
}

// How far a print moved from the pinned one, in a few words.
inline std::string howFar(const PrintDistance& d, size_t cells) {
  if (!d.sameGrid) return "another grid";
  return std::to_string(d.cellsApart) + " of " + std::to_string(cells) + " cells apart (at most " +
         std::to_string(kPrintCellsApart) + "), the worst by " + std::to_string(d.worst) + ", " +
         std::to_string(d.textsApart + d.textsRenamed) + " texts and " + std::to_string(d.objectsApart) +
         " objects apart";
}

// Where the prints of a group of looks are kept: tests/data/looks/<group>/,
// each <name>.txt.
inline std::string printFolder(const std::string& group) { return std::string(EMBER_TEST_DATA) + "/looks/" + group; }

// Reads a print kept in a file; false when there is none or it is not one
// whole print.
inline bool readPrintFile(const std::string& path, LookPrint* out) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return in.is_open() && readPrint(text.str(), out);
}

// Where a changed look's pictures are written: EMBER_LOOK_DIR, else a folder
// of the system's temporary folder.
inline std::string changedLookDir() {
  const char* dir = std::getenv("EMBER_LOOK_DIR");
  if (dir && *dir) return dir;
  const std::string out = (std::filesystem::temp_directory_path() / "ember-looks-changed").string();
  std::error_code ignored;
  std::filesystem::create_directories(out, ignored);
  return out;
}

inline void writePng(const LookPicture& p, const std::string& path) {
  std::ofstream(path, std::ios::binary) << pngBytes(p);
}

// Holds a look's picture against its print pinned in `folder`: empty when
// they agree, else a line naming the look, how it changed and where its
// pictures were written.
inline std::string compareLook(const std::string& folder, const std::string& group, const std::string& name,
                               const LookPicture& picture) {
  const LookPrint now = lookPrint(picture);
  if (now.cells.empty()) return "the look " + name + ": no picture to print\n";
  const std::string path = folder + "/" + name + ".txt";
  LookPrint pinned;
  const bool havePin = readPrintFile(path, &pinned);
  const PrintDistance d = havePin ? printDistance(now, pinned) : PrintDistance();
  if (havePin && !printsDiffer(d)) {
    if (d.cellsApart > 0 || !d.texts.empty())
      std::fprintf(stderr, "the look %s: %d cells apart from its print, the worst by %d\n%s", name.c_str(),
                   d.cellsApart, d.worst, d.texts.c_str());
    return "";
  }
  const std::string dir = changedLookDir();
  const std::string base = dir + "/" + group + "-" + name;
  writePng(picture, base + ".png");
  writePng(printPicture(now, picture.width, picture.height), base + ".print.png");
  if (havePin) writePng(printPicture(pinned, picture.width, picture.height), base + ".pinned.png");
  if (!havePin)
    return "the look " + name + ": no print pinned in " + path + " (its picture is " + base +
           ".png; approve it with EMBER_LOOK_APPROVE=" + name + " once looked at)\n";
  return "the look " + name + " changed: " + howFar(d, now.cells.size()) + "; pictures " + base + ".png, " + base +
         ".print.png and " + base + ".pinned.png; approve with EMBER_LOOK_APPROVE=" + name + " once looked at\n" +
         d.texts + d.objects;
}

// --- approving the looks -------------------------------------------------------

// How a run holds its looks: each compared with its print, but for the
// looks EMBER_LOOK_APPROVE names (<look>[,<look>...], or all for every
// one), whose prints are written again. Approving needs EMBER_LOOK_DIR (the
// pictures to look at are written there) and is never CI's; a name that is
// not a look's (1 or true among them), or an approval under CI or without
// EMBER_LOOK_DIR, is refused and fails the run.
struct LookPinMode {
  bool all = false;                // every look approved
  std::vector<std::string> names;  // the looks approved
  std::string refused;             // why the run fails before any look is held
  bool approves(const std::string& look) const {
    return all || std::find(names.begin(), names.end(), look) != names.end();
  }
  bool approving() const { return all || !names.empty(); }
};

// A look's name: lower-case letters, digits and dashes, a letter among them.
inline bool lookName(const std::string& name) {
  return !name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos &&
         name.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
}

inline LookPinMode lookPinMode(const char* approve, const char* ci, const char* lookDir) {
  const std::string value = approve ? approve : "";
  if (value.empty() || value == "0" || value == "false") return {};
  LookPinMode mode;
  const std::string how =
      "EMBER_LOOK_APPROVE=" + value + ": name the looks whose prints are approved, " +
      "EMBER_LOOK_APPROVE=<look>[,<look>...], or all for every one (0 or unset compares them)\n";
  if (value == "all") {
    mode.all = true;
  } else {
    std::istringstream names(value);
    for (std::string name; std::getline(names, name, ',');) {
      if (!lookName(name) || value.back() == ',' || name == "true" || name == "yes") return {false, {}, how};
      mode.names.push_back(name);
    }
  }
  if (underCi(ci))
    return {false, {},
            "EMBER_LOOK_APPROVE with CI set: prints are approved by someone who has looked at the pictures, "
            "never by CI\n"};
  if (!lookDir || !*lookDir)
    return {false, {},
            "EMBER_LOOK_APPROVE without EMBER_LOOK_DIR: the pictures to look at before approving are written "
            "there\n"};
  return mode;
}

// Writes a print's text to `path` and reads it back: false when the folder
// is not there (no folder is made, so that a wrong test-data folder is
// named rather than filled) or the file does not hold the text.
inline bool writePrintFile(const std::string& path, const std::string& text) {
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path(), error)) return false;
  {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    if (!out) return false;
  }
  std::ifstream in(path);
  std::stringstream back;
  back << in.rdbuf();
  return in.is_open() && back.str() == text;
}

// What a run's looks came to: the failures, the looks, the prints written
// again and, a line each, what each written print moved.
struct LookPins {
  std::string failures;
  int32_t looks = 0, written = 0;
  std::string rewritten;
};

// Holds each of a run's looks against its print in `folder`; the looks the
// mode approves have their prints written again, each write checked, none
// while `otherFailures` (the run's other checks) holds a failure, and their
// pictures written in EMBER_LOOK_DIR as <group>-<name>.png. Each print
// written is listed on stderr with how far it moved and where its picture
// is, then how many were written.
inline LookPins pinLooks(const std::string& folder, const std::string& group,
                         const std::vector<std::pair<std::string, LookPicture>>& pictures,
                         const std::string& otherFailures, const LookPinMode& mode) {
  LookPins pins;
  pins.looks = static_cast<int32_t>(pictures.size());
  if (!mode.refused.empty()) {
    pins.failures = mode.refused;
    return pins;
  }
  int32_t named = 0;
  for (const auto& [name, picture] : pictures) {
    if (!mode.approves(name)) {
      pins.failures += compareLook(folder, group, name, picture);
      continue;
    }
    ++named;
    if (!otherFailures.empty()) continue;
    const LookPrint now = lookPrint(picture);
    const std::string path = folder + "/" + name + ".txt";
    if (now.cells.empty()) {
      pins.failures += "the look " + name + ": no picture to print, not approved\n";
      continue;
    }
    LookPrint pinned;
    std::string was = "new";
    if (readPrintFile(path, &pinned)) {
      const PrintDistance d = printDistance(now, pinned);
      was = printsDiffer(d) ? "changed: " + howFar(d, now.cells.size()) : "unchanged: " + howFar(d, now.cells.size());
    }
    if (!writePrintFile(path, printText(now, name))) {
      pins.failures += "the look " + name + ": its print could not be written in " + path + "\n";
      continue;
    }
    ++pins.written;
    // The picture approved, beside those of the changed looks.
    const std::string picturePath = changedLookDir() + "/" + group + "-" + name + ".png";
    writePng(picture, picturePath);
    pins.rewritten += "the look " + name + ": its print written again in " + path + " (" + was + "), its picture " +
                      picturePath + "\n";
  }
  if (named == 0) return pins;
  if (!otherFailures.empty())
    pins.failures += "none of the " + std::to_string(named) + " looks named of this run approved: its other " +
                     "checks failed\n";
  std::fprintf(stderr, "%sthe looks' prints approved: %d of %d written in %s\n", pins.rewritten.c_str(), pins.written,
               pins.looks, folder.c_str());
  return pins;
}

// The run's looks held against their prints in tests/data/looks/<group>/, as
// EMBER_LOOK_APPROVE, EMBER_LOOK_DIR and CI ask: the failures, empty when
// every look agrees or had its print written.
inline std::string pinTheLooks(const std::string& group,
                               const std::vector<std::pair<std::string, LookPicture>>& pictures,
                               const std::string& otherFailures) {
  return pinLooks(printFolder(group), group, pictures, otherFailures,
                  lookPinMode(std::getenv("EMBER_LOOK_APPROVE"), std::getenv("CI"), std::getenv("EMBER_LOOK_DIR")))
      .failures;
}

// What a window run's child process said on stderr, as its test in the
// parent matches it: the run passed when it said `seen`. The lines listing
// the prints the run wrote again, and how many, are passed on to the
// parent's output, which otherwise shows the child's only when it fails.
class LookRunSaid : public testing::MatcherInterface<const std::string&> {
 public:
  explicit LookRunSaid(std::string seen) : seen_(std::move(seen)) {}
  bool MatchAndExplain(const std::string& said, testing::MatchResultListener*) const override {
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("the looks' prints approved", 0) == 0 ||
          (line.rfind("the look ", 0) == 0 && line.find(": its print written again in ") != std::string::npos))
        std::printf("%s\n", line.c_str());
    return said.find(seen_) != std::string::npos;
  }
  void DescribeTo(std::ostream* os) const override { *os << "says \"" << seen_ << "\""; }

 private:
  std::string seen_;
};
inline testing::Matcher<const std::string&> lookRunSaid(const std::string& seen) {
  return testing::MakeMatcher(new LookRunSaid(seen));
}

}  // namespace looktest
