/*
 * Replaces the process with dbus-run-session, which starts the same program with the same
 * arguments; a marker left in the environment tells that second run it is already inside. A
 * successful exec never returns, so code after enter() runs only in the inner process or after a
 * failure.
 */
#include "tests/support/OwnSessionBus.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {
const char *const marker = "VANTO_TEST_OWN_SESSION_BUS";
} // namespace

namespace OwnSessionBus {

void enter(int argc, char **argv)
{
    if (entered())
        return;
    ::setenv(marker, "1", 1);
    // The program itself, whatever directory it was started from.
    std::vector<char> self(4096, '\0');
    // readlink writes no terminator: reading one byte less than the zero-filled buffer holds keeps
    // the path NUL-terminated.
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    std::vector<char *> command{const_cast<char *>("dbus-run-session"), const_cast<char *>("--"),
                                length > 0 ? self.data() : argv[0]};
    for (int i = 1; i < argc; ++i)
        command.push_back(argv[i]);
    command.push_back(nullptr);
    ::execvp(command[0], command.data());
    std::fprintf(stderr, "dbus-run-session could not be started: %s\n", std::strerror(errno));
    ::unsetenv(marker);
}

bool entered()
{
    return qEnvironmentVariableIsSet(marker);
}

} // namespace OwnSessionBus
