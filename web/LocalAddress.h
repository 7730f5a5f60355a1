#pragma once

#include <QString>

// The address phones on the room's network reach this machine at: the first IPv4
// address of the interface the default route goes out of (Linux's /proc/net/route),
// else of any interface that is up and not a loopback; "127.0.0.1" when there is none.
QString localAddress();
