#pragma once

// The calling thread, and every thread it starts from now on, runs only when nothing
// else wants the machine (the lowest priority there is) and on one core, the last one
// it may use: work in the background never takes time from the picture or the sound.
// Nothing changes where the system refuses.
void runOnlyWhenIdleOnOneCore();
