#include "app/PlayerModule.h"

#include <cstdio>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace PlayerModule {

namespace {

// The module in the folders dlopen searches for the program (its run path, CMakeLists.txt:
// the build tree, or beside the installed program and where the install put it, also
// for a renamed copy), looked up here: a sanitizer's dlopen would search its own run
// path instead. Empty when it is in none of them.
std::string modulePath()
{
    void *program = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size;
    if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
        return {};
    std::vector<char> buffer(size.dls_size);
    auto *folders = reinterpret_cast<Dl_serinfo *>(buffer.data());
    *folders = size;
    if (dlinfo(program, RTLD_DI_SERINFO, folders) != 0)
        return {};
    for (unsigned int i = 0; i < folders->dls_cnt; ++i) {
        const std::string path = std::string(folders->dls_serpath[i].dls_name) + "/" VANTO_PLAYER_MODULE;
        if (access(path.c_str(), F_OK) == 0)
            return path;
    }
    return {};
}

} // namespace

int run(int argc, char **argv)
{
    const std::string path = modulePath();
    // Never closed: the player's statics and Qt's plugins live in it until the end.
    void *module = dlopen(path.empty() ? VANTO_PLAYER_MODULE : path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    using Main = int (*)(int, char **);
    const auto playerMain = module ? reinterpret_cast<Main>(dlsym(module, "vantoPlayerMain")) : nullptr;
    if (!playerMain) {
        std::fprintf(stderr, "vanto: 无法载入播放器模块 %s: %s\n", VANTO_PLAYER_MODULE, dlerror());
        return 1;
    }
    return playerMain(argc, argv);
}

} // namespace PlayerModule
