// Vertex and pixel shaders, kept in the shader lists of the resource
// database.
#pragma once
#include <cstdint>

struct HX_VSHADER {
  char* name;  // the expanded shader file name, or null
  int16_t refCount;
  HX_VSHADER* next;   // database list
  HX_VSHADER* owner;  // the record whose byte code this one shares, or null
  void* byteCode;
};

struct HX_PSHADER {
  char* name;
  int16_t refCount;
  HX_PSHADER* next;  // database list
};

// Above 1 the count is lowered; at 1 or below the shader leaves the database
// list and is freed.
void HX_vshaderRelease(HX_VSHADER* shader);
