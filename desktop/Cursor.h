#pragma once

// The mouse cursor's display counter: each hide decrements it, each show increments
// it, and the cursor is visible while the counter is at least 0.
namespace Cursor {
int hide();
int show();
int counter();
} // namespace Cursor
