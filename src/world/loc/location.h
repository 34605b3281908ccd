// The location layer: the hierarchy of game, world, level and segment
// locations that the game script describes.
#pragma once

struct LocationBlock;

// The current location; none until the layer has been entered.
LocationBlock* BE_getCurrentLoc();
