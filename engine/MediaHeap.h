#pragma once

// The heap of a process that plays media, set up before its first thread: the engine's
// threads each got a heap arena of their own, and the frames they free stayed in it; a
// fixed threshold also sends every frame-sized block to its own mapping, given back when
// freed (glibc raises the threshold after the first such free otherwise). Together about
// 6 MiB less while a video plays.
namespace MediaHeap {
void keepSmall();
}
