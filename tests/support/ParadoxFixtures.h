#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Paradox tables written at test time with pxlib's own writer, as an old song book
// would be: Alpha fields of given sizes holding raw bytes (GBK text, say), and the code
// page its header names.
//
//   ParadoxFixtures::write(path, ParadoxFixtures::songFields(), {{"00012", gbk("后来"), ...}}, 936);
namespace ParadoxFixtures {

struct Field {
    QByteArray name;
    int type;   // pxlib's field type (pxfAlpha 0x01, pxfMemoBLOb 0x0C, pxfLong 0x04)
    int length; // bytes
};

// Itemno A10, Name A40, Language A4, Sing A20, Special A40, Path A100.
QList<Field> songFields();

inline constexpr int Alpha = 0x01;
inline constexpr int Long = 0x04;
inline constexpr int Memo = 0x0C;

// Each row's values in field order; a shorter value is padded with NULs, a longer one
// cut at the field's size (a cut character stays cut); an empty one is NULL. Only
// Alpha fields take values: the others are written empty. False when pxlib fails.
bool write(const QString &path, const QList<Field> &fields, const QList<QList<QByteArray>> &rows,
           int headerCodePage);

// Text in GBK (as GB18030 writes the characters of GBK).
QByteArray gbk(const QString &text);

// A copy of `from` without `count` bytes at `at` (at the end when `at` is -1).
bool writeCut(const QString &from, const QString &to, qint64 at, qint64 count);

// A copy of `from` whose header says it holds `records` records.
bool writeWithRecordCount(const QString &from, const QString &to, int records);

// A copy of `from` whose data block `block` (numbered from 1) names `next` as the one
// after it: itself, one beyond the file, an earlier one.
bool writeWithNextBlock(const QString &from, const QString &to, int block, int next);

// A copy of `from` whose data blocks `first` and `second` trade places in the file, the
// chain of blocks (the header's first and last, each block's next and previous)
// following them: the records are in the same order, their blocks not in file order.
bool writeWithBlocksSwapped(const QString &from, const QString &to, int first, int second);

// A copy of `from` whose data block `block` says it holds no records.
bool writeWithEmptyBlock(const QString &from, const QString &to, int block);

// A copy of `from` (a table of Paradox 4 or later, as pxlib writes) that says it has a
// password: its blocks are then taken for encrypted.
bool writeWithPassword(const QString &from, const QString &to);

// The number of data blocks the table `path` holds; 0 when it cannot be read.
int blockCount(const QString &path);

} // namespace ParadoxFixtures
