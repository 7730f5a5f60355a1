#pragma once

#include <chrono>

// How long a room waits before its next try to reach the library's server: doubling from
// a quarter second up to four, each wait spread over half to one and a half times itself
// so that a hundred rooms that lost the server together do not all come back together.
// `spread` is a number in [0, 1) drawn afresh for every wait.
std::chrono::milliseconds backoffDelay(int failedTries, double spread);
