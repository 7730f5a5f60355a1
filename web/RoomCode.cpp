/*
 * Encodes the address as UTF-8 and paints its dark modules as squares on a white image; qrcodegen
 * throws when the text is too long for a code.
 */
#include "web/RoomCode.h"

#include <qrcodegen/qrcodegen.hpp>

#include <QPainter>

QImage roomCode(const QString &url, int modulePixels)
{
    constexpr int QuietModules = 4;
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(url.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    // The margin counts on both sides: 29 modules become 37, or 222 pixels at 6 each.
    const int modules = code.getSize() + 2 * QuietModules;
    const int unit = qMax(1, modulePixels);
    QImage image(modules * unit, modules * unit, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code.getSize(); ++y)
        for (int x = 0; x < code.getSize(); ++x)
            if (code.getModule(x, y))
                painter.fillRect((x + QuietModules) * unit, (y + QuietModules) * unit, unit, unit, Qt::black);
    return image;
}
