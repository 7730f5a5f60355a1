#pragma once

// While it lives, the calling thread, and every thread it starts meanwhile, runs only
// when nothing else wants the machine (the lowest priority there is). Kept to the heavy
// work itself: a thread that holds a lock others wait for (a database's) must not wait
// for an idle moment to let it go.
class OnlyWhenIdle {
public:
    OnlyWhenIdle();
    ~OnlyWhenIdle();
    OnlyWhenIdle(const OnlyWhenIdle &) = delete;
    OnlyWhenIdle &operator=(const OnlyWhenIdle &) = delete;
};
