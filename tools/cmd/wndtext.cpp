// Turns a small waypoint network written as text into a ".wnd" file.
//
//   wndtext <network.txt> <network.wnd>
//
// The text has one statement a line; '#' starts a comment. Nodes are numbered
// from 0 in the order they come; a link names nodes already given.
//
//   cell <size>                        grid cell size (default 4)
//   node <x> <y> <z> <region> [options]
//       options: clear <c>     clearance (default 100): larger movers stay out
//                block <b>     block value (default 0): |b| >= 0.25 keeps all out
//                mask <hex>    the node's link mask (default ffff)
//                off           the node starts switched off
//   link <from> <to> [cost]            a one-way link (cost: the distance)
//   both <a> <b> [cost]                a link each way
//
// Regions are numbered by the nodes' region numbers: each sits at the mean of
// its nodes, its representative is its node nearest that point, and a region
// links to another when a node link crosses between them. The grid's origin
// is the smallest node x and y.
//
// Example, a corridor of three nodes in two regions:
//   cell 4
//   node 0 0 0 0
//   node 2 0 0 0
//   node 4 0 0 1 clear 0.5
//   both 0 1
//   both 1 2
#include <cstdio>
#include <string>
#include <vector>

#include "streamfile.h"
#include "wnd_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wndtext <network.txt> <network.wnd>\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!TOOLS_readFile(argv[1], &bytes)) {
    std::fprintf(stderr, "wndtext: cannot read %s\n", argv[1]);
    return 1;
  }
  WndNetwork net;
  std::string error;
  const std::string text(bytes.begin(), bytes.end());
  if (!WND_fromText(text.c_str(), &net, &error)) {
    std::fprintf(stderr, "wndtext: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!TOOLS_writeFile(argv[2], WND_build(net))) {
    std::fprintf(stderr, "wndtext: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
