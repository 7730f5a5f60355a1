#pragma once

#include <QByteArray>

// The text of a lyrics file as UTF-8: a file that is UTF-8 already stays as it is, any
// other is read as GB18030 (which holds GBK), the encoding of Chinese lyrics files that
// are not UTF-8.
namespace LyricsText {

bool isUtf8(const QByteArray &bytes);
QByteArray asUtf8(const QByteArray &bytes);

} // namespace LyricsText
