// "BannerFX" and "BannerInstFX": the script libraries through which level
// scripts define waving banners and their instances. Each works on one
// record under definition: setters fill it, getters read it back, and one
// final call (bannerSetTexture, instSetParent) makes the banner or instance
// from it and clears it. The name each call takes first is read and not used.
#pragma once

struct SfxBanner;
struct SfxBannerInst;

// Registers both libraries read-only under the script lock and the banners'
// location hooks (activate, dormant and free, any location).
void SFX_registerBannerLibs();

// The records under definition (tests).
SfxBanner* sfx_bannerDefinition();
SfxBannerInst* sfx_bannerInstDefinition();
