#include "ui/Windows.h"

#include "desktop/ErrorBox.h"
#include "ui/FullScreenView.h"
#include "ui/MainWindow.h"
#include "ui/RoomScreens.h"
#include "ui/ScreenshotWindow.h"
#include "ui/SongManager.h"

#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "web/RoomServer.h"

#include <QCoreApplication>

#include <memory>

namespace Windows {
namespace {
bool quitRequested = false;
// Made before the windows, released after them: every window works on them.
std::unique_ptr<Library> library_;
std::unique_ptr<PlaybackSession> session_;
std::unique_ptr<RoomScreens> roomScreens_;
std::unique_ptr<RoomServer> roomServer_;
} // namespace

void create()
{
    library_ = std::make_unique<Library>();
    session_ = std::make_unique<PlaybackSession>(*library_);
    mainform = new Tmainform(*library_, *session_);
    picform = new Tpicform(*session_, mainform);
    singform = new Tsingform(*library_, *session_, mainform);
    showfull = new Tshowfull(*session_, mainform);
    roomScreens_ = std::make_unique<RoomScreens>(*session_, *library_);
    mainform->setRoomScreens(*roomScreens_);
    roomServer_ = std::make_unique<RoomServer>(*library_, *session_);
    mainform->setRoomServer(*roomServer_);
    QObject::connect(roomServer_.get(), &RoomServer::stateChanged, roomScreens_.get(),
                     [] { roomScreens_->setRequestAddress(roomServer_->url()); });
}

Library *library()
{
    return library_.get();
}

PlaybackSession *session()
{
    return session_.get();
}

RoomScreens *roomScreens()
{
    return roomScreens_.get();
}

RoomServer *roomServer()
{
    return roomServer_.get();
}

void release()
{
    // No phone drives the session once the windows go; the TV gives the video back first.
    roomServer_.reset();
    roomScreens_.reset();
    delete mainform; // owns the other three
    mainform = nullptr;
    picform = nullptr;
    singform = nullptr;
    showfull = nullptr;
    session_.reset();
    library_.reset();
}

void quit()
{
    if (quitRequested)
        return;
    quitRequested = true;
    if (session_)
        guarded([] { session_->end(); });
    // Qt ends every loop of the thread here, not only the innermost.
    QCoreApplication::exit(0);
}

bool quitting()
{
    return quitRequested;
}
} // namespace Windows
