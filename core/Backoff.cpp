/*
 * Computes one retry delay from the failure count and the caller's spread, keeping no state
 * between calls.
 */
#include "core/Backoff.h"

#include <algorithm>

std::chrono::milliseconds backoffDelay(int failedTries, double spread)
{
    constexpr int firstMs = 250;
    constexpr int longestMs = 4000;
    // Negative counts become 0 and large ones 4, where 250 << 4 already reaches 4000.
    const int doublings = std::clamp(failedTries, 0, 4);
    const int base = std::min(longestMs, firstMs << doublings);
    return std::chrono::milliseconds(int(base * (0.5 + std::clamp(spread, 0.0, 1.0))));
}
