/*
 * Keeps reference-counted shader records in the database lists: a vertex record pairs one
 * declaration with a file's byte code, and a pixel record goes by name. A vertex request is
 * searched by expanded path and declaration, and on a miss passes through load and create to the
 * device calls. Records of one file with different declarations share the first one's byte code
 * through an owner link that holds a reference. While DB_getAllocateNew() is false, creation
 * refills the record in g_recreate and freeing drops device objects only. The declaration builders
 * turn a pass's stream lists into the terminated arrays that such a request takes.
 */
#include "render/resources/shader.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/gfx_shader.h"
#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/resources/database.h"
#include "render/resources/hxd.h"
#include "render/resources/material.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"

namespace {

// Both accessors return the list head itself by reference, so assigning to the result pushes a
// record, and taking its address lets a release unlink the first record like any other.
HX_VSHADER*& vshaderList() { return *reinterpret_cast<HX_VSHADER**>(DB_getList(DB_KIND_VSHADER)); }
HX_PSHADER*& pshaderList() { return *reinterpret_cast<HX_PSHADER**>(DB_getList(DB_KIND_PSHADER)); }

// The record a device reset re-creates in place of a new one.
HX_VSHADER* g_recreate = nullptr;

const PfGfxVertexElement kEnd = PF_GFX_DECL_END;

// Names a shader the renderer goes on without (what it drew is drawn
// without its effect, the bloom for one), as every loader names a file it
// gives up on; `path` is its file, or null for byte code given in memory.
// Said once: a device reset that makes the shader again says nothing more.
void reportRefused(const char* kind, const char* path, const char* why) {
  if (path && path[0])
    FILE_reportNotLoaded(kind, path, "%s", why);
  else
    DEBUG_output("%s not loaded: %s", kind, why);
}

// Byte code the device may be given: whole words that end within the file.
// The device reads up to the end word, so a stream without one is refused
// here rather than read past its block.
bool wellFormed(const void* byteCode, uint32_t size, const char* kind, const char* path) {
  // Two words are the least accepted. A size of 10 fails because 10 & 3 is 2, so the division by 4
  // below loses no bytes.
  if (!byteCode || size < 8 || (size & 3)) {
    char why[64];
    STR_printfN(why, sizeof why, "%u bytes are no shader byte code", size);
    reportRefused(kind, path, why);
    return false;
  }
  // The parse serves as a check alone: its result is freed at once and callers hand the device the
  // original words.
  PfGfxShaderProgram program;
  char why[128];
  if (!PF_gfxShaderParse(static_cast<const uint32_t*>(byteCode), size / 4, &program, why, sizeof why)) {
    reportRefused(kind, path, why);
    return false;
  }
  PF_gfxShaderFree(&program);
  return true;
}

// The byte code a record draws with: its own or its owner's.
const HX_VSHADER* codeHolder(const HX_VSHADER* s) { return s->owner ? s->owner : s; }

// Makes the device declaration and shader of a record. Answers false when the
// device refused the declaration.
bool createDeviceObjects(HX_VSHADER* s) {
  // Cleared first, so a record made without a device, or one whose declaration is refused, holds
  // nulls that releaseDeviceObjects skips.
  s->declaration = nullptr;
  s->shader = nullptr;
  if (!hx_d3dDevice) return true;
  if (PF_gfxCreateVertexDeclaration(hx_d3dDevice, s->elements, &s->declaration) != PF_GFX_OK) {
    s->declaration = nullptr;
    return false;
  }
  // A sharing record has no byte code of its own. When findOrCreate first makes one, its owner is
  // not linked yet, so no shader results here; on a later reset the owner is set and this call
  // makes the shader.
  const HX_VSHADER* code = codeHolder(s);
  if (code->byteCode && wellFormed(code->byteCode, code->byteCodeSize, "vertex shader", s->name)) {
    if (PF_gfxCreateVertexShader(hx_d3dDevice, static_cast<const uint32_t*>(code->byteCode), &s->shader) !=
        PF_GFX_OK) {
      // A refused shader is not a failure of the record: it stays usable with its declaration and
      // a null shader.
      reportRefused("vertex shader", s->name, "the graphics device refused it");
      s->shader = nullptr;
    }
  }
  return true;
}

void releaseDeviceObjects(HX_VSHADER* s) {
  if (s->shader) PF_gfxRelease(s->shader);
  if (s->declaration) PF_gfxRelease(s->declaration);
  s->shader = nullptr;
  s->declaration = nullptr;
}

// A declaration the device refuses when its record is made gives no record:
// the declarations come from a model's materials, so the model loader that
// asked names the model's file and leaves the model out.
HX_VSHADER* refused(HX_VSHADER* s) {
  // During a reset the record belongs to its existing users and must survive. For a new one the
  // byte code is left alone, so whoever passed it in still has to free it.
  if (DB_getAllocateNew()) {
    MEM_free(s->elements);
    MEM_free(s->name);
    MEM_free(s);
  }
  return nullptr;
}

// The record for the declaration, with the search of HX_vshaderGet; `count`
// is the declaration's element count.
HX_VSHADER* findOrCreate(const char* expanded, const PfGfxVertexElement* declaration, uint32_t count) {
  HX_VSHADER* owner = nullptr;
  for (HX_VSHADER* s = vshaderList(); s; s = s->next) {
    if (expanded) {
      if (!s->name || strcasecmp(s->name, expanded) != 0) continue;
      // The first record of that name decides, and if it is itself a sharer its owner is taken, so
      // the links made here are one step deep.
      if (!owner) owner = s->owner ? s->owner : s;
    } else if (s->name) {
      // A request without a name matches only records without one, by declaration alone.
      continue;
    }
    if (hx_vdeclEqual(s->elements, s->elementCount, declaration, count)) {
      s->refCount++;
      return s;
    }
  }
  HX_VSHADER* s;
  if (expanded && owner) {
    // The file's byte code is already held by the owner, so it is not read again. Example: a file
    // asked for with declaration A gives record 1 with count 1; asked for with B it gives record
    // 2, and record 1 goes to 2. Record 1 then outlives its own user until record 2 is freed.
    s = HX_vshaderCreate(nullptr, 0, expanded, declaration);
    if (!s) return nullptr;
    s->owner = owner;
    owner->refCount++;
    // The device shader is made from the owner's byte code.
    if (hx_d3dDevice && !s->shader && owner->byteCode &&
        wellFormed(owner->byteCode, owner->byteCodeSize, "vertex shader", expanded) &&
        PF_gfxCreateVertexShader(hx_d3dDevice, static_cast<const uint32_t*>(owner->byteCode), &s->shader) !=
            PF_GFX_OK)
      s->shader = nullptr;
  } else if (expanded) {
    s = HX_vshaderLoad(expanded, declaration);
  } else {
    s = HX_vshaderCreate(nullptr, 0, nullptr, declaration);
  }
  if (!s) return nullptr;
  // A record refilled during a reset keeps its count and place; pushing it again would corrupt the
  // list, and as head it would point to itself.
  if (DB_getAllocateNew()) {
    s->refCount = 1;
    s->next = vshaderList();
    vshaderList() = s;
  }
  return s;
}

}  // namespace

// The count includes the end element: three elements and the end give 4. The search stops at
// PF_GFX_MAX_DECL_ELEMENTS.
uint32_t hx_vdeclCount(const PfGfxVertexElement* declaration) {
  uint32_t n = 0;
  while (n < PF_GFX_MAX_DECL_ELEMENTS && declaration[n].stream != 0xFF) n++;
  return n + 1;
}

int hx_vdeclEqual(const PfGfxVertexElement* a, uint32_t countA, const PfGfxVertexElement* b, uint32_t countB) {
  if (countA != countB) return 0;
  for (uint32_t i = 0; i < countA; ++i)
    if (a[i].stream != b[i].stream || a[i].offset != b[i].offset || a[i].type != b[i].type ||
        a[i].method != b[i].method || a[i].usage != b[i].usage || a[i].usageIndex != b[i].usageIndex)
      return 0;
  return 1;
}

HX_VSHADER* HX_vshaderGet(const char* fileName, const PfGfxVertexElement* declaration) {
  char expanded[FILE_PATH_SIZE];
  if (fileName) {
    // Records store the expanded path and are searched by it ignoring case, so different spellings
    // that expand alike find the same record.
    char cut[DB_NAME_SIZE];
    STR_printfN(cut, sizeof cut, "%s", fileName);
    FILE_expandPath(cut, expanded);
  }
  return findOrCreate(fileName ? expanded : nullptr, declaration, hx_vdeclCount(declaration));
}

void HX_vshaderRelease(HX_VSHADER* shader) {
  if (shader->refCount > 1) {
    shader->refCount--;
    return;
  }
  // `at` points to the link that leads to the record, so head and inner records unlink alike; a
  // record that was never listed is simply freed.
  HX_VSHADER** at = &vshaderList();
  while (*at && *at != shader) at = &(*at)->next;
  if (*at) *at = shader->next;
  HX_vshaderFree(shader);
}

HX_VSHADER* HX_vshaderCreate(void* byteCode, uint32_t byteCodeSize, const char* name,
                             const PfGfxVertexElement* declaration) {
  // On success a new record takes over the byte code block, while name and declaration are copied
  // and stay the caller's. During a reset just the declaration's count is used from the arguments.
  const uint32_t count = hx_vdeclCount(declaration);
  HX_VSHADER* s;
  if (DB_getAllocateNew()) {
    s = static_cast<HX_VSHADER*>(HX_alloc("HX_VSHADER", sizeof(HX_VSHADER), MEM_ZERO_FILL));
    if (!s) DEBUG_ABORT("[HX] Out of memory for a vertex shader");
    s->name = name ? HX_strdup("HX_VSHADER name", name, 0) : nullptr;
    s->elements = static_cast<PfGfxVertexElement*>(
        HX_alloc("HX_VSHADER declaration", count * sizeof(PfGfxVertexElement), 0));
    if (!s->elements) DEBUG_ABORT("[HX] Out of memory for a vertex shader");
    // The end element is written separately, so the stored copy is terminated even when the count
    // came from the search limit.
    std::memcpy(s->elements, declaration, (count - 1) * sizeof(PfGfxVertexElement));
    s->elements[count - 1] = kEnd;
    s->byteCode = byteCode;
    s->byteCodeSize = byteCodeSize;
  } else {
    s = g_recreate;
    if (!s) DEBUG_ABORT("[HX] No vertex shader to re-create");
  }
  s->elementCount = count;
  if (!createDeviceObjects(s)) return refused(s);
  return s;
}

HX_VSHADER* HX_vshaderLoad(const char* fileName, const PfGfxVertexElement* declaration) {
  // A reset reads no file: the byte code kept in the record is passed on.
  if (!DB_getAllocateNew())
    return HX_vshaderCreate(g_recreate ? g_recreate->byteCode : nullptr,
                            g_recreate ? g_recreate->byteCodeSize : 0, fileName, declaration);
  void* code = nullptr;
  uint32_t size = 0;
  if (fileName) {
    // A missing or empty file still leads to a record, with a declaration but no device shader, so
    // drawing code must expect a null shader.
    size = FILE_getPathSize(fileName);
    FileRecord* f = size ? FILE_open(fileName, FILE_MODE_READ) : nullptr;
    if (f) {
      code = HX_alloc("HX_VSHADER bytecode", size, 0);
      if (!code || FILE_read(f, code, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
        MEM_free(code);
        code = nullptr;
        size = 0;
      }
      FILE_close(f);
    } else {
      size = 0;
      FILE_reportUnreadable("vertex shader", fileName);
    }
  }
  HX_VSHADER* s = HX_vshaderCreate(code, size, fileName, declaration);
  // A refused record leaves the buffer unowned, so it is freed here.
  if (!s) MEM_free(code);
  return s;
}

void HX_vshaderFree(HX_VSHADER* shader) {
  releaseDeviceObjects(shader);
  // A reset stops here, keeping the declaration and byte code from which the device objects are
  // made again.
  if (!DB_getAllocateNew()) return;
  MEM_free(shader->elements);
  MEM_free(shader->name);
  // A sharer gives back its reference instead of freeing byte code; if it was the last one, the
  // owner is unlinked and freed in turn.
  if (shader->owner)
    HX_vshaderRelease(shader->owner);
  else
    MEM_free(shader->byteCode);
  MEM_free(shader);
}

void hx_vshadersReinit(HX_VSHADER* record, const char* fileName, const PfGfxVertexElement* declaration) {
  (void)fileName;
  g_recreate = record;
  releaseDeviceObjects(record);
  // The caller may pass the record's own array, which must not be copied onto itself. A
  // declaration of another length is ignored, since the stored array has room for elementCount
  // entries only.
  if (declaration != record->elements) {
    const uint32_t count = hx_vdeclCount(declaration);
    if (count == record->elementCount)
      std::memcpy(record->elements, declaration, count * sizeof(PfGfxVertexElement));
  }
  // The device took this declaration before the reset: refusing it now is
  // the device's fault, not a file's, and fatal unless the model loader's
  // failures return (tests).
  if (!createDeviceObjects(record)) {
    if (!hx_hxdFailReturns()) DEBUG_ABORT(" Error creating Vertex Shader declaration");
    reportRefused("vertex shader", record->name, "the graphics device refused its vertex declaration");
  }
  g_recreate = nullptr;
}

// --- Declarations -------------------------------------------------------------

void hx_vshaderMapElement(uint32_t usageCode, uint32_t typeCode, uint8_t* usage, uint8_t* usageIndex, uint8_t* type) {
  // The outputs also carry state: a code without a case leaves what the previous element set, so
  // callers keep the same variables from element to element. Usage code 8 gives texture coordinate
  // set 2.
  switch (usageCode) {
    case 0: *usage = PF_GFX_DECLUSAGE_POSITION, *usageIndex = 0; break;
    case 1: *usage = PF_GFX_DECLUSAGE_NORMAL, *usageIndex = 0; break;
    case 4: *usage = PF_GFX_DECLUSAGE_COLOR, *usageIndex = 0; break;
    case 5: *usage = PF_GFX_DECLUSAGE_COLOR, *usageIndex = 1; break;
    case 6: case 7: case 8: case 9:
      *usage = PF_GFX_DECLUSAGE_TEXCOORD, *usageIndex = static_cast<uint8_t>(usageCode - 6);
      break;
    default: *usageIndex = 0; break;  // the previous element's usage
  }
  switch (typeCode) {
    case 0: *type = PF_GFX_DECLTYPE_FLOAT1; break;
    case 1: *type = PF_GFX_DECLTYPE_FLOAT2; break;
    case 2: *type = PF_GFX_DECLTYPE_FLOAT3; break;
    case 3: *type = PF_GFX_DECLTYPE_FLOAT4; break;
    case 7:
      // Code 7 means a packed colour on the two colour usages only; elsewhere the type is left as
      // it was.
      if (usageCode == 4 || usageCode == 5) *type = PF_GFX_DECLTYPE_D3DCOLOR;
      break;
    default: break;  // the previous element's type
  }
}

uint32_t hx_vdeclTypeSize(uint8_t type) {
  switch (type) {
    case PF_GFX_DECLTYPE_FLOAT1: return 4;
    case PF_GFX_DECLTYPE_FLOAT2: return 8;
    case PF_GFX_DECLTYPE_FLOAT3: return 12;
    case PF_GFX_DECLTYPE_FLOAT4: return 16;
    case PF_GFX_DECLTYPE_D3DCOLOR: return 4;
    default: return 0;
  }
}

namespace {

// The elements a pass lists for its streams, plus `extra` more.
uint32_t listedCount(const HX_RPASS* pass) {
  // This is an upper limit for the allocation, as the builders may skip listed elements.
  uint32_t n = 0;
  for (uint32_t i = 0; i < pass->streamCount; ++i) n += pass->indexLengths[i];
  return n;
}

PfGfxVertexElement* newDecl(const char* tag, uint32_t elements) {
  // One entry more than asked for, to hold the end element.
  auto* d = static_cast<PfGfxVertexElement*>(HX_alloc(tag, (elements + 1) * sizeof(PfGfxVertexElement), 0));
  if (!d) DEBUG_ABORT("[HX] Out of memory for a vertex declaration");
  return d;
}

// The two skinning elements on the stream after the pass's streams.
uint32_t addSkin(PfGfxVertexElement* d, uint32_t n, const HX_RPASS* pass, uint32_t weights) {
  // Relies on the four float types being consecutive. With 3 weights both elements are FLOAT3, the
  // weights at offset 0 and the indices at 12, so a skin vertex takes 24 bytes.
  const uint8_t type = static_cast<uint8_t>(PF_GFX_DECLTYPE_FLOAT1 + (weights - 1));
  const uint16_t stream = static_cast<uint16_t>(pass->streamCount);
  d[n++] = PfGfxVertexElement{stream, 0, type, PF_GFX_DECLMETHOD_DEFAULT, PF_GFX_DECLUSAGE_BLENDWEIGHT, 0};
  d[n++] = PfGfxVertexElement{stream, static_cast<uint16_t>(4 * weights), type, PF_GFX_DECLMETHOD_DEFAULT,
                              PF_GFX_DECLUSAGE_BLENDINDICES, 0};
  return n;
}

uint32_t fixedElements(PfGfxVertexElement* d, const HX_RPASS* pass) {
  uint32_t n = 0;
  // Declared outside the stream loop, so a carried-over usage or type can even come from the
  // previous stream.
  uint8_t usage = PF_GFX_DECLUSAGE_POSITION, index = 0, type = PF_GFX_DECLTYPE_FLOAT1;
  for (uint32_t s = 0; s < pass->streamCount; ++s) {
    uint32_t offset = 0;
    const HX_ELEMENT_RECORD* rec = s < pass->recordCount ? &pass->records[s] : nullptr;
    for (uint32_t k = 0; k < pass->indexLengths[s]; ++k) {
      const uint8_t at = pass->indexLists[s][k];
      if (!rec || at >= rec->elementCount) continue;  // the loader refuses such passes
      const HX_VELEMENT& e = rec->elements[at];
      hx_vshaderMapElement(e.usage, e.type, &usage, &index, &type);
      d[n++] = PfGfxVertexElement{static_cast<uint16_t>(s), static_cast<uint16_t>(offset), type,
                                  PF_GFX_DECLMETHOD_DEFAULT, usage, index};
      // Elements are packed in list order: a FLOAT3, a colour and a FLOAT2 land at offsets 0, 12
      // and 16.
      offset += hx_vdeclTypeSize(type);
    }
  }
  return n;
}

uint32_t progElements(PfGfxVertexElement* d, const HX_RPASS* pass, const PfGfxVertexElement* elements) {
  uint32_t n = 0;
  for (uint32_t s = 0; s < pass->streamCount; ++s) {
    int32_t first = -1;
    for (uint32_t k = 0; k < pass->indexLengths[s]; ++k) {
      PfGfxVertexElement e = elements[pass->indexLists[s][k]];
      // Type 0xFF marks an entry to leave out; it does not set the stream's base offset either.
      if (e.type == 0xFF) continue;
      if (first < 0) first = e.offset;
      e.stream = static_cast<uint16_t>(s);
      // Stream 0 keeps the given offsets, while later streams are rebased to their first used
      // element: 24 and 36 become 0 and 12. That first element must have the stream's lowest
      // offset, as the difference is stored unsigned.
      if (s > 0) e.offset = static_cast<uint16_t>(e.offset - first);
      d[n++] = e;
    }
  }
  return n;
}

}  // namespace

PfGfxVertexElement* hx_vshaderFixedDecl(const HX_RPASS* pass) {
  PfGfxVertexElement* d = newDecl("FF VShader declaration", listedCount(pass));
  const uint32_t n = fixedElements(d, pass);
  d[n] = kEnd;
  return d;
}

PfGfxVertexElement* hx_vshaderSkinDecl(const HX_RPASS* pass, uint32_t weights) {
  PfGfxVertexElement* d = newDecl("FF VShader skinning declaration", listedCount(pass) + 2);
  uint32_t n = fixedElements(d, pass);
  // Other weight counts, 0 for an unskinned batch among them, give the plain declaration and leave
  // the two spare entries unused.
  if (weights >= 1 && weights <= 4) n = addSkin(d, n, pass, weights);
  d[n] = kEnd;
  return d;
}

PfGfxVertexElement* hx_vshaderProgDecl(const HX_RPASS* pass, const PfGfxVertexElement* elements) {
  PfGfxVertexElement* d = newDecl("Prog VShader declaration", listedCount(pass));
  const uint32_t n = progElements(d, pass, elements);
  d[n] = kEnd;
  return d;
}

PfGfxVertexElement* hx_vshaderProgSkinDecl(const HX_RPASS* pass, const PfGfxVertexElement* elements,
                                           uint32_t weights) {
  PfGfxVertexElement* d = newDecl("Prog VShader declaration", listedCount(pass) + 2);
  uint32_t n = progElements(d, pass, elements);
  if (weights >= 1 && weights <= 4) n = addSkin(d, n, pass, weights);
  d[n] = kEnd;
  return d;
}

// --- Pixel shaders --------------------------------------------------------------

HX_PSHADER* HX_pshaderGet(const char* name) {
  for (HX_PSHADER* p = pshaderList(); p; p = p->next)
    if (strcasecmp(p->name, name) == 0) {
      p->refCount++;
      return p;
    }
  HX_PSHADER* p = hx_pshaderLoad(name);
  // The load returns a record even when the file fails, and it is listed all the same, so later
  // requests find it and do not try the file again.
  p->refCount = 1;
  p->next = pshaderList();
  pshaderList() = p;
  return p;
}

void HX_pshaderRelease(HX_PSHADER* shader) {
  if (--shader->refCount > 0) return;
  HX_PSHADER** at = &pshaderList();
  while (*at && *at != shader) at = &(*at)->next;
  if (*at) *at = shader->next;
  if (shader->shader) PF_gfxRelease(shader->shader);
  MEM_free(shader);
}

HX_PSHADER* hx_pshaderLoad(const char* name) {
  const size_t length = std::strlen(name);
  // Record and name share one block, so a single free releases both. The zero fill leaves the
  // shader null on each path that fails below.
  auto* p = static_cast<HX_PSHADER*>(
      HX_alloc("HX_PSHADER", static_cast<uint32_t>(sizeof(HX_PSHADER) + length + 1), MEM_ZERO_FILL));
  if (!p) DEBUG_ABORT("[HX] Out of memory for a pixel shader");
  p->name = reinterpret_cast<char*>(p + 1);
  std::memcpy(p->name, name, length + 1);
  char path[FILE_PATH_SIZE];
  STR_printfN(path, sizeof path, "%s/%s%s", DB_getPixelShaderFolder(), name, "_pc.pso");
  char expanded[FILE_PATH_SIZE];
  FILE_expandPath(path, expanded);
  const uint32_t size = FILE_getPathSize(expanded);
  FileRecord* f = size ? FILE_open(expanded, FILE_MODE_READ) : nullptr;
  if (!f) {
    // Said on the debug output, as every loader says a file it gives up on:
    // without the shader its effect (the bloom) is lost.
    FILE_reportUnreadable("pixel shader", expanded);
    return p;
  }
  void* code = HX_alloc("HX_PSHADER bytecode", size, 0);
  const bool read = code && FILE_read(f, code, static_cast<int32_t>(size)) == static_cast<int32_t>(size);
  FILE_close(f);
  if (!read)
    FILE_reportUnreadable("pixel shader", expanded);
  else if (hx_d3dDevice && wellFormed(code, size, "pixel shader", expanded) &&
           PF_gfxCreatePixelShader(hx_d3dDevice, static_cast<const uint32_t*>(code), &p->shader) != PF_GFX_OK) {
    reportRefused("pixel shader", expanded, "the graphics device refused it");
    p->shader = nullptr;
  }
  // Unlike a vertex record, a pixel record keeps no byte code; the buffer is done with once the
  // device call has returned.
  MEM_free(code);
  return p;
}
