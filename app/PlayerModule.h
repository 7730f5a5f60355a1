#pragma once

// The player itself (its windows, libmpv, the phones' server) lives in a module of its
// own beside the program, loaded only when it is wanted: the commands that need none of
// it then start without loading the GUI and the decoders.
namespace PlayerModule {

// Loads the module and runs the player with the program's arguments; its exit code, or
// 1 with a message on stderr when the module cannot be loaded.
int run(int argc, char **argv);

} // namespace PlayerModule
