#include "app/PlayerModule.h"

#include <cstdio>

#include <dlfcn.h>

namespace PlayerModule {

int run(int argc, char **argv)
{
    // Found through the program's run path (CMakeLists.txt): the build tree, or beside
    // the installed program and where the install put it, also for a renamed copy.
    // Never closed: the player's statics and Qt's plugins live in it until the end.
    void *module = dlopen(VANTO_PLAYER_MODULE, RTLD_LAZY | RTLD_LOCAL);
    using Main = int (*)(int, char **);
    const auto playerMain = module ? reinterpret_cast<Main>(dlsym(module, "vantoPlayerMain")) : nullptr;
    if (!playerMain) {
        std::fprintf(stderr, "vanto: 无法载入播放器模块 %s: %s\n", VANTO_PLAYER_MODULE, dlerror());
        return 1;
    }
    return playerMain(argc, argv);
}

} // namespace PlayerModule
