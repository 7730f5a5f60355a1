#pragma once

#include <QString>

// Field sizes of the library count bytes as the text takes in GB18030: an ASCII
// character 1 byte, a Chinese character 2, rarer characters 4.
namespace TextSize {

// Bytes `text` takes in GB18030.
qsizetype gbBytes(const QString &text);

// The longest start of `text` that fits in `maxBytes`; never splits a character
// (a surrogate pair stays whole or goes whole).
QString cutToBytes(const QString &text, qsizetype maxBytes);

} // namespace TextSize
