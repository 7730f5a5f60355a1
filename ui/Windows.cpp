#include "ui/Windows.h"

#include "ui/allscreen.h"
#include "ui/main.h"
#include "ui/pic.h"
#include "ui/sing.h"

namespace Windows {
void create()
{
    mainform = new Tmainform;
    picform = new Tpicform(mainform);
    singform = new Tsingform(mainform);
    showfull = new Tshowfull(mainform);
}

void release()
{
    delete mainform; // owns the other three
    mainform = nullptr;
    picform = nullptr;
    singform = nullptr;
    showfull = nullptr;
}
} // namespace Windows
