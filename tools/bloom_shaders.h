// The bloom pixel shaders (ps_2_0), as the files "hx_fsbloom_a_pc.pso" and
// "hx_fsbloom_b_pc.pso" hold them:
//   hx_fsbloom_a, the bright pass: the texel of stage 0 scaled by its
//     luminance weighted by c0 (the luminance weights times the cut-off);
//   hx_fsbloom_b, the blur: the average of the texels of stages 0 to 3.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint32_t> BLOOM_shaderA();
std::vector<uint32_t> BLOOM_shaderB();
// Writes both files into the folder, the words little-endian; answers the
// number of files written.
int BLOOM_writeShaders(const std::string& folder);
