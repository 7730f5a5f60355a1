#include "ui/Windows.h"

#include "platform/ErrorBox.h"
#include "ui/allscreen.h"
#include "ui/main.h"
#include "ui/pic.h"
#include "ui/sing.h"

#include "platform/Library.h"

#include <QCoreApplication>

#include <memory>

namespace Windows {
namespace {
bool quitRequested = false;
// Made before the windows, released after them: every window works on it.
std::unique_ptr<Library> library_;
} // namespace

void create()
{
    library_ = std::make_unique<Library>();
    mainform = new Tmainform(*library_);
    picform = new Tpicform(mainform);
    singform = new Tsingform(*library_, mainform);
    showfull = new Tshowfull(mainform);
}

Library *library()
{
    return library_.get();
}

void release()
{
    delete mainform; // owns the other three
    mainform = nullptr;
    picform = nullptr;
    singform = nullptr;
    showfull = nullptr;
    library_.reset();
}

void quit()
{
    if (quitRequested)
        return;
    quitRequested = true;
    if (mainform)
        guarded([] { mainform->FormClose(); });
    // Qt ends every loop of the thread here, not only the innermost.
    QCoreApplication::exit(0);
}

bool quitting()
{
    return quitRequested;
}
} // namespace Windows
