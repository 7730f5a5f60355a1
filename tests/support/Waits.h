#pragma once

// Bound for a wait on an event or state that normally comes within a second. The wait
// ends as soon as it comes; the bound only has to outlast a machine that is busy with a
// parallel build, the whole suite at once or the sanitizer build, so it is generous.
//
//   QTRY_COMPARE_WITH_TIMEOUT(side->width(), 210, Waits::eventMs);
namespace Waits {
constexpr int eventMs = 30000;
} // namespace Waits
