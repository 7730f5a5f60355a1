#pragma once

class MediaDevice;

// The owner of a media device hands it the player's output gains: those chosen so far
// at once, and every change after, for as long as the device lives.
void followOutputGains(MediaDevice &device);
