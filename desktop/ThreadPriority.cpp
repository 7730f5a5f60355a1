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

OnlyWhenIdle::OnlyWhenIdle()
{
    useScheduling(0, SCHED_IDLE);
}

OnlyWhenIdle::~OnlyWhenIdle()
{
    useScheduling(0, SCHED_OTHER);
}
