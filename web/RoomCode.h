#pragma once

#include <QImage>
#include <QString>

// The QR code of the room's address, for phones to scan: black modules on white with
// the quiet zone the standard asks for (4 modules), each module `modulePixels` square, at
// the medium error-correction level (a code on a TV seen from across a room).
QImage roomCode(const QString &url, int modulePixels);
