#pragma once

// Creates the four windows in their fixed order (main window first) and releases them.
namespace Windows {
void create();
void release();
} // namespace Windows
