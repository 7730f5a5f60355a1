#pragma once

// Creates the four windows in their fixed order (main window first) and releases them.
class Library;
class PlaybackSession;
class RoomScreens;
class RoomServer;

namespace Windows {
void create();
void release();
// The song library the windows share; null before create() and after release().
Library *library();
// The playback every window drives; null as the library is.
PlaybackSession *session();
// The room's TV window on its screen; null as the library is.
RoomScreens *roomScreens();
// 扫码点歌: the room's web server.
RoomServer *roomServer();

// Ends the program at once, also from inside modal dialogs and error boxes: the main
// window's exit duties run (the device closes, a renamed file gets its name back), then
// every event loop ends, nested ones included, and each later exec() returns at once
// until the main one has. main then releases the windows. Works before the windows
// exist too; a second call while quitting does nothing.
void quit();
// Whether quit() has been called.
bool quitting();
} // namespace Windows
