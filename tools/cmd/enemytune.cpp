// enemytune OUT.cpp TEXT...: reads the enemy types' tuning texts and writes
// the C++ source of their compiled-in tables. A malformed text stops it with
// its file, line and field.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "enemy_tuning.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: enemytune OUT.cpp TEXT...\n");
    return 2;
  }
  std::vector<EtuneType> all;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<EtuneType> types;
    std::string error;
    if (!ETUNE_parse(text.str(), &types, &error)) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
      return 1;
    }
    all.insert(all.end(), types.begin(), types.end());
  }
  const std::string source = ETUNE_source(all);
  std::ofstream out(argv[1], std::ios::binary);
  out << source;
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", argv[1]);
    return 1;
  }
  return 0;
}
