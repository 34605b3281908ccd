// Vertex and pixel shaders, kept in the shader lists of the resource
// database. A vertex-shader record is a device vertex declaration with,
// optionally, a vertex shader made from a ".vso" file; records are shared by
// (file name, declaration), and records of one file share its byte code.
// Pixel shaders are shared by name and read from "<folder>/<name>_pc.pso".
// Device resets re-create the device objects inside the same records.
#pragma once
#include <cstdint>

#include "platform/gfx.h"

struct HX_RPASS;

struct HX_VSHADER {
  char* name;  // the expanded shader file name, or null
  int16_t refCount;
  HX_VSHADER* next;   // database list
  HX_VSHADER* owner;  // the record whose byte code this one shares, or null
  void* byteCode;     // the whole ".vso" file, or null
  uint32_t byteCodeSize;
  uint32_t elementCount;  // the end element included
  PfGfxVertexDecl* declaration;
  PfGfxVertexElement* elements;  // the declaration's copy
  PfGfxVertexShader* shader;     // null without byte code, or when the device refused it
};

struct HX_PSHADER {
  char* name;  // copied after the record
  int16_t refCount;
  HX_PSHADER* next;  // database list
  PfGfxPixelShader* shader;  // null when the file was missing or refused
};

// The record for (file, declaration) with one more reference; a file name of
// null means a declaration without a shader. Null when the device refuses
// the declaration: the caller names the file it came from.
HX_VSHADER* HX_vshaderGet(const char* fileName, const PfGfxVertexElement* declaration);
// Above 1 the count is lowered; at 1 or below the shader leaves the database
// list and is freed.
void HX_vshaderRelease(HX_VSHADER* shader);
// A record for the byte code (or none) and declaration: a new one in
// allocate-new mode, else the record remembered for re-creation. The device
// declaration is made (null when the device refuses it, the record freed),
// and the device shader when there is byte code.
HX_VSHADER* HX_vshaderCreate(void* byteCode, uint32_t byteCodeSize, const char* name,
                             const PfGfxVertexElement* declaration);
// Reads the file's byte code (allocate-new mode) or takes the remembered
// record's, then HX_vshaderCreate.
HX_VSHADER* HX_vshaderLoad(const char* fileName, const PfGfxVertexElement* declaration);
// Releases the device objects; in allocate-new mode also frees the record
// with its copies and its byte code (or releases the byte-code owner).
void HX_vshaderFree(HX_VSHADER* shader);
// For the device reset: re-creates the device objects of `record` from its
// byte code and declaration.
void hx_vshadersReinit(HX_VSHADER* record, const char* fileName, const PfGfxVertexElement* declaration);
// 1 when both declarations have the same count and elements.
int hx_vdeclEqual(const PfGfxVertexElement* a, uint32_t countA, const PfGfxVertexElement* b, uint32_t countB);
// The elements up to and including the end element.
uint32_t hx_vdeclCount(const PfGfxVertexElement* declaration);

// The usage and type tables of the files' stream elements: Direct3D usage and
// index for a usage code, type for a type code (the previous element's when
// the code names none).
void hx_vshaderMapElement(uint32_t usageCode, uint32_t typeCode, uint8_t* usage, uint8_t* usageIndex, uint8_t* type);
// The size in bytes of a declaration type (0 for types the tables never give).
uint32_t hx_vdeclTypeSize(uint8_t type);

// Declaration builders; each answers a new allocation of the renderer pool
// that the caller frees.
PfGfxVertexElement* hx_vshaderFixedDecl(const HX_RPASS* pass);
PfGfxVertexElement* hx_vshaderSkinDecl(const HX_RPASS* pass, uint32_t weights);
PfGfxVertexElement* hx_vshaderProgDecl(const HX_RPASS* pass, const PfGfxVertexElement* elements);
PfGfxVertexElement* hx_vshaderProgSkinDecl(const HX_RPASS* pass, const PfGfxVertexElement* elements,
                                           uint32_t weights);

// The pixel shader of that name with one more reference (count 1 when new).
HX_PSHADER* HX_pshaderGet(const char* name);
// Lowers the count; at 0 the shader leaves the list and is freed.
void HX_pshaderRelease(HX_PSHADER* shader);
HX_PSHADER* hx_pshaderLoad(const char* name);
