#include "desktop/ThreadPriority.h"

#include <sched.h>

namespace {

// On Linux these apply to the calling thread (0) or the one named, and new threads
// inherit them. The nice value stays as it is: a thread may not lower it again.
void useScheduling(pid_t thread, int policy)
{
    sched_param parameters{};
    sched_setscheduler(thread, policy, &parameters);
}

} // namespace

void keepToOneCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        return;
    }
}

OnlyWhenIdle::OnlyWhenIdle()
{
    useScheduling(0, SCHED_IDLE);
}

OnlyWhenIdle::~OnlyWhenIdle()
{
    useScheduling(0, SCHED_OTHER);
}
