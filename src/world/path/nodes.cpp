// Node switches, nodes in a volume and nearest-node queries over the grid.
#include <cmath>

#include "world/collision/volume.h"
#include "world/path/nodes.h"

namespace {

bool validNode(const PathNetwork* net, int32_t node) { return net && node >= 0 && node < net->nodeCount; }

// floor((v - origin) / size) clamped to [0, last]; a value that is not a
// number lands on 0.
int32_t gridIndex(float v, float origin, float size, int32_t last) {
  const float f = std::floor((v - origin) / size);
  if (!(f >= 0.0f)) return 0;
  if (f >= static_cast<float>(last)) return last;
  return static_cast<int32_t>(f);
}

int32_t column(const PathNetwork* net, float x) { return gridIndex(x, net->originX, net->cellSize, net->gridWidth - 1); }
int32_t row(const PathNetwork* net, float y) { return gridIndex(y, net->originY, net->cellSize, net->gridHeight - 1); }

bool hasGrid(const PathNetwork* net) { return net && net->cellCount && net->gridWidth && net->gridHeight; }

// The answer of a nearest-node query so far.
struct Nearest {
  float best;  // squared distance
  int32_t node;
};

// Step 2 of the query over one cell: a node whose squared distance is below
// the best so far (and each of whose squared differences is at most it)
// becomes the answer.
void searchCell(const PathNetwork* net, int32_t cell, const VEC3* p, bool freeOnly, Nearest* n) {
  const uint16_t* list = net->cellNodes[cell];
  for (uint32_t k = 0; k < net->cellCounts[cell]; ++k) {
    const PathNode& node = net->nodes[list[k]];
    if (freeOnly && !(node.flags & PATH_USABLE)) continue;
    const float dx = (node.pos.x - p->x) * (node.pos.x - p->x);
    if (dx > n->best) continue;
    const float dy = (node.pos.y - p->y) * (node.pos.y - p->y);
    if (dy > n->best) continue;
    const float dz = (node.pos.z - p->z) * (node.pos.z - p->z);
    if (dz > n->best) continue;
    const float d = dx + dy + dz;
    if (d < n->best) {
      n->best = d;
      n->node = list[k];
    }
  }
}

float nearest(const PathNetwork* net, const VEC3* p, int32_t* outNode, int32_t hint, bool freeOnly) {
  // Without nodes there is none to answer: node 0 would lie outside the table.
  if (!net || net->nodeCount == 0) {
    if (outNode) *outNode = -1;
    return -1.0f;
  }
  if (!hasGrid(net)) {
    if (outNode) *outNode = 0;
    return -1.0f;
  }
  Nearest n = {PATH_FAR, 0};
  if (validNode(net, hint)) {
    n.best = VEC_distanceSquared(p, &net->nodes[hint].pos);
    n.node = hint;
  }
  const int32_t w = net->gridWidth, h = net->gridHeight;
  const int32_t cx = column(net, p->x), cy = row(net, p->y);
  searchCell(net, cx + cy * w, p, freeOnly, &n);
  // The own cell counts among the cells searched: a node found there is not
  // forgotten by the scan below merely because no neighbour was nearer.
  uint32_t seen = net->cellCounts[cx + cy * w];

  // The eight neighbours, each only when its nearest border is nearer than
  // the best so far: the row below, the two sides, the row above.
  const float left = p->x - (net->originX + cx * net->cellSize);
  const float right = net->originX + (cx + 1) * net->cellSize - p->x;
  const float below = p->y - (net->originY + cy * net->cellSize);
  const float above = net->originY + (cy + 1) * net->cellSize - p->y;
  const float gapX[3] = {left * left, 0.0f, right * right};
  const float gapY[3] = {below * below, 0.0f, above * above};
  for (int32_t j = 0; j < 3; ++j) {
    for (int32_t i = 0; i < 3; ++i) {
      if (i == 1 && j == 1) continue;
      const int32_t x = cx + i - 1, y = cy + j - 1;
      if (x < 0 || x >= w || y < 0 || y >= h) continue;
      if (gapX[i] + gapY[j] >= n.best) continue;
      const int32_t cell = x + y * w;
      seen += net->cellCounts[cell];
      searchCell(net, cell, p, freeOnly, &n);
    }
  }

  // Nothing here or around: every cell with nodes, keeping the one whose centre is
  // nearest in x-y and searching the kept cell after each visit.
  if (seen == 0 || (freeOnly && n.best > PATH_FAR - 1.0f)) {
    n.best = PATH_FAR;
    float keptDistance = 0.0f;
    int32_t kept = -1;
    for (int32_t cell = 0; cell < net->cellCount; ++cell) {
      if (!net->cellCounts[cell]) continue;
      const float centreX = (static_cast<float>(cell % w) + 0.5f) * net->cellSize + net->originX;
      const float centreY = (static_cast<float>(cell / w) + 0.5f) * net->cellSize + net->originY;
      const float d = (centreX - p->x) * (centreX - p->x) + (centreY - p->y) * (centreY - p->y);
      // Searching a kept cell again changes nothing: only a new one is searched.
      if (kept < 0 || d < keptDistance) {
        kept = cell;
        keptDistance = d;
        searchCell(net, kept, p, freeOnly, &n);
      }
    }
  }
  if (outNode) *outNode = n.node;
  return std::sqrt(n.best);
}

// Whether a node lies inside a world-space volume.
bool inside(const CollVolume* v, const MTX* inverse, const VEC3& p) {
  switch (v->kind) {
    case COLL_SPHERE:
      return VEC_distanceSquared(&p, &v->pos) < v->dims.x * v->dims.x;
    case COLL_CYLINDER: {
      const float dx = p.x - v->pos.x, dy = p.y - v->pos.y;
      return dx * dx + dy * dy < v->dims.y * v->dims.y && p.z >= v->pos.z && p.z <= v->pos.z + v->dims.x;
    }
    case COLL_BOX:
      return p.x >= v->pos.x && p.x <= v->max.x && p.y >= v->pos.y && p.y <= v->max.y && p.z >= v->pos.z &&
             p.z <= v->max.z;
    case COLL_OBOX: {
      VEC3 q = p;
      if (inverse) MTX_transformPoint(&p, inverse, &q);
      return q.x >= -v->ext.x && q.x <= v->ext.x && q.y >= -v->ext.y && q.y <= v->ext.y && q.z >= 0.0f &&
             q.z <= v->ext.z;
    }
    default:
      return false;
  }
}

}  // namespace

int PATH_enableNode(PathNetwork* net, int32_t node) {
  if (!validNode(net, node)) return 0;
  net->nodes[node].flags |= PATH_USABLE;
  return 1;
}

int PATH_disableNode(PathNetwork* net, int32_t node) {
  if (!validNode(net, node)) return 0;
  net->nodes[node].flags &= static_cast<uint8_t>(~PATH_USABLE);
  return 1;
}

int PATH_isNodeEnabled(const PathNetwork* net, int32_t node) {
  if (!validNode(net, node)) return 0;
  return (net->nodes[node].flags & PATH_USABLE) ? 1 : 0;
}

int32_t PATH_cellOf(const PathNetwork* net, float x, float y) {
  if (!hasGrid(net)) return -1;
  return column(net, x) + row(net, y) * net->gridWidth;
}

float PATH_findNearestNode(const PathNetwork* net, const VEC3* pos, int32_t* outNode, int32_t hint) {
  return nearest(net, pos, outNode, hint, false);
}

float PATH_findNearestFreeNode(const PathNetwork* net, const VEC3* pos, int32_t* outNode, int32_t hint) {
  return nearest(net, pos, outNode, hint, true);
}

void PATH_setNodesInVolume(PathNetwork* net, const CollVolume* volume, int usable) {
  if (!net || !volume || !hasGrid(net)) return;
  CollVolume v;
  COLL_volumeToWorld(volume, &v);
  float x0, x1, y0, y1;
  switch (v.kind) {
    case COLL_SPHERE:
    case COLL_CYLINDER: {
      const float r = v.kind == COLL_SPHERE ? v.dims.x : v.dims.y;
      x0 = v.pos.x - r, x1 = v.pos.x + r, y0 = v.pos.y - r, y1 = v.pos.y + r;
      break;
    }
    case COLL_BOX:
      x0 = v.pos.x, x1 = v.max.x, y0 = v.pos.y, y1 = v.max.y;
      break;
    case COLL_OBOX: {
      x0 = y0 = PATH_FAR;
      x1 = y1 = -PATH_FAR;
      for (int c = 0; c < 8; ++c) {
        const float sx = (c & 1) ? v.ext.x : -v.ext.x;
        const float sy = (c & 2) ? v.ext.y : -v.ext.y;
        const float sz = (c & 4) ? v.ext.z : 0.0f;
        const float px = v.pos.x + v.axisX.x * sx + v.axisY.x * sy + v.axisZ.x * sz;
        const float py = v.pos.y + v.axisX.y * sx + v.axisY.y * sy + v.axisZ.y * sz;
        x0 = std::fmin(x0, px), x1 = std::fmax(x1, px);
        y0 = std::fmin(y0, py), y1 = std::fmax(y1, py);
      }
      break;
    }
    default:
      return;
  }
  MTX inverse;
  const MTX* toLocal = nullptr;
  if (v.kind == COLL_OBOX && volume->matrix) {
    if (!MTX_inverse(volume->matrix, &inverse)) return;
    toLocal = &inverse;
  }
  const int32_t c0 = column(net, x0), c1 = column(net, x1);
  const int32_t r0 = row(net, y0), r1 = row(net, y1);
  for (int32_t y = r0; y <= r1; ++y) {
    for (int32_t x = c0; x <= c1; ++x) {
      const int32_t cell = x + y * net->gridWidth;
      const uint16_t* list = net->cellNodes[cell];
      for (uint32_t k = 0; k < net->cellCounts[cell]; ++k) {
        PathNode& node = net->nodes[list[k]];
        if (!inside(&v, toLocal, node.pos)) continue;
        if (usable)
          node.flags |= PATH_USABLE;
        else
          node.flags &= static_cast<uint8_t>(~PATH_USABLE);
      }
    }
  }
}

void PATH_enableNodesInVolume(PathNetwork* net, const CollVolume* volume) { PATH_setNodesInVolume(net, volume, 1); }

void PATH_disableNodesInVolume(PathNetwork* net, const CollVolume* volume) { PATH_setNodesInVolume(net, volume, 0); }
