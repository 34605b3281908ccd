// The path module's four element pools, shared by its loader, searches and
// routes.
#pragma once

struct ElemPool;

struct PathPools {
  ElemPool* listNodes;    // nodes of the open lists and paths (u16 elements)
  ElemPool* listRecords;  // the PoolList records
  ElemPool* costs;        // link costs, one run per record
  ElemPool* targets;      // link targets, one run per record
};

extern PathPools g_pathPools;
