// A look's print: the mean colour of each cell of a 32 x 24 grid laid over
// the picture, kept as text in tests/data/looks/ so that a picture that
// changes is caught. A look whose print is no longer its pinned one fails,
// naming the look, and writes the new picture, its print and the pinned
// print as PNG files to be looked at; once looked at and right, the prints
// are written again by a run with EMBER_LOOK_APPROVE=1.
#pragma once
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "look_picture.h"

namespace looktest {

constexpr int32_t kPrintCols = 32, kPrintRows = 24;

struct LookPrint {
  int32_t cols = 0, rows = 0;
  std::vector<std::array<int32_t, 3>> cells;  // red, green, blue; rows top first
};

// The print of a picture: each cell the mean of the pixels it covers.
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
  return out;
}

// The print as text: a line naming the look, the grid's size, then one line
// a row of six hex digits a cell (red, green, blue).
inline std::string printText(const LookPrint& print, const std::string& name) {
  std::string out = "# the look " + name + ": mean colours of " + std::to_string(print.cols) + " x " +
                    std::to_string(print.rows) + " cells, rows top first, rrggbb\n";
  out += std::to_string(print.cols) + " " + std::to_string(print.rows) + "\n";
  char hex[8];
  for (int32_t r = 0; r < print.rows; ++r) {
    for (int32_t c = 0; c < print.cols; ++c) {
      const auto& cell = print.cells[static_cast<size_t>(r) * print.cols + c];
      std::snprintf(hex, sizeof hex, "%02x%02x%02x", cell[0], cell[1], cell[2]);
      out += (c ? " " : "") + std::string(hex);
    }
    out += "\n";
  }
  return out;
}

// Reads a print's text; false when it is not one whole print.
inline bool readPrint(const std::string& text, LookPrint* out) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line) && (line.empty() || line[0] == '#')) {
  }
  LookPrint p;
  if (std::sscanf(line.c_str(), "%d %d", &p.cols, &p.rows) != 2 || p.cols <= 0 || p.rows <= 0 || p.cols > 1024 ||
      p.rows > 1024)
    return false;
  std::string word;
  while (in >> word) {
    unsigned rgb = 0;
    if (word.size() != 6 || std::sscanf(word.c_str(), "%6x", &rgb) != 1) return false;
    p.cells.push_back({static_cast<int32_t>(rgb >> 16 & 0xff), static_cast<int32_t>(rgb >> 8 & 0xff),
                       static_cast<int32_t>(rgb & 0xff)});
  }
  if (p.cells.size() != static_cast<size_t>(p.cols) * p.rows) return false;
  *out = std::move(p);
  return true;
}

// A print drawn as a picture of the given size: each cell a flat block.
inline LookPicture printPicture(const LookPrint& print, int32_t width, int32_t height) {
  LookPicture p;
  if (print.cols <= 0 || print.rows <= 0) return p;
  p.width = width;
  p.height = height;
  p.bgra.resize(static_cast<size_t>(width) * height * 4);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const auto& cell = print.cells[static_cast<size_t>(y * print.rows / height) * print.cols + x * print.cols / width];
      uint8_t* px = &p.bgra[(static_cast<size_t>(y) * width + x) * 4];
      px[0] = static_cast<uint8_t>(cell[2]), px[1] = static_cast<uint8_t>(cell[1]), px[2] = static_cast<uint8_t>(cell[0]);
      px[3] = 255;
    }
  return p;
}

// How far a print is from the pinned one: a cell is apart when its colour
// differs by more than kPrintCellApart (the sum over red, green and blue);
// the prints differ when more than kPrintCellsApart of their cells are
// apart. A figure that moves a little, or a particle more or less, moves a
// few cells; a flat shape over a large part of the picture, a gradient
// turned into bands or a text moved moves many.
constexpr int32_t kPrintCellApart = 36;
constexpr int32_t kPrintCellsApart = 8;

struct PrintDistance {
  int32_t cellsApart = 0;
  int32_t worst = 0;  // the largest difference of a cell
  bool sameGrid = false;
};
inline PrintDistance printDistance(const LookPrint& a, const LookPrint& b) {
  PrintDistance d;
  d.sameGrid = a.cols == b.cols && a.rows == b.rows && a.cells.size() == b.cells.size() && !a.cells.empty();
  if (!d.sameGrid) return d;
  for (size_t i = 0; i < a.cells.size(); ++i) {
    const int32_t apart = std::abs(a.cells[i][0] - b.cells[i][0]) + std::abs(a.cells[i][1] - b.cells[i][1]) +
                          std::abs(a.cells[i][2] - b.cells[i][2]);
    d.worst = std::max(d.worst, apart);
    if (apart > kPrintCellApart) ++d.cellsApart;
  }
  return d;
}
inline bool printsDiffer(const PrintDistance& d) { return !d.sameGrid || d.cellsApart > kPrintCellsApart; }

// Where the prints are kept: tests/data/looks/<group>/<name>.txt.
inline std::string printPath(const std::string& group, const std::string& name) {
  return std::string(EMBER_TEST_DATA) + "/looks/" + group + "/" + name + ".txt";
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

// Holds the look's picture against its pinned print: empty when they agree
// (or, with EMBER_LOOK_APPROVE set, once the print is written again), else
// a line naming the look and where its pictures were written.
inline std::string pinLook(const std::string& group, const std::string& name, const LookPicture& picture) {
  const LookPrint now = lookPrint(picture);
  if (now.cells.empty()) return "the look " + name + ": no picture to print\n";
  const std::string path = printPath(group, name);
  const char* approve = std::getenv("EMBER_LOOK_APPROVE");
  if (approve && *approve && std::string(approve) != "0") {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream(path) << printText(now, name);
    std::fprintf(stderr, "the look %s: its print written again in %s\n", name.c_str(), path.c_str());
    return "";
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  LookPrint pinned;
  const bool havePin = in && readPrint(text.str(), &pinned);
  const PrintDistance d = havePin ? printDistance(now, pinned) : PrintDistance();
  if (havePin && !printsDiffer(d)) {
    if (d.cellsApart > 0)
      std::fprintf(stderr, "the look %s: %d cells apart from its print, the worst by %d\n", name.c_str(), d.cellsApart,
                   d.worst);
    return "";
  }
  const std::string dir = changedLookDir();
  const std::string base = dir + "/" + group + "-" + name;
  writePng(picture, base + ".png");
  writePng(printPicture(now, picture.width, picture.height), base + ".print.png");
  if (havePin) writePng(printPicture(pinned, picture.width, picture.height), base + ".pinned.png");
  if (!havePin)
    return "the look " + name + ": no print pinned in " + path + " (its picture is " + base +
           ".png; approve it with EMBER_LOOK_APPROVE=1)\n";
  return "the look " + name + " changed: " + std::to_string(d.cellsApart) + " of " +
         std::to_string(now.cells.size()) + " cells apart (at most " + std::to_string(kPrintCellsApart) +
         "), the worst by " + std::to_string(d.worst) + "; pictures " + base + ".png, " + base + ".print.png and " +
         base + ".pinned.png; approve with EMBER_LOOK_APPROVE=1 once looked at\n";
}

}  // namespace looktest
