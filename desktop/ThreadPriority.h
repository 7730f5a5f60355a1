#pragma once

// The calling thread, and every thread it starts from now on, runs on one core, the last
// one it may use: work in the background leaves the other cores to the picture and the
// sound. Nothing changes where the system refuses.
void keepToOneCore();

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
