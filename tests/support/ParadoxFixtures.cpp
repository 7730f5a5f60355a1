#include "tests/support/ParadoxFixtures.h"

#include <QFile>
#include <QStringEncoder>

#include <cstdlib>
#include <cstring>

extern "C" {
#include <paradox.h>
}

namespace ParadoxFixtures {

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int word(const QByteArray &bytes, qsizetype at)
{
    return quint8(bytes.at(at)) | quint8(bytes.at(at + 1)) << 8;
}

// `value`, little-endian in `size` bytes at `at`.
void put(QByteArray &bytes, qsizetype at, qint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

bool save(const QString &path, const QByteArray &bytes)
{
    QFile target(path);
    return !bytes.isEmpty() && target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size();
}

// Where data block `block` begins: the header is as long as the word at 2 says, and each
// block as many KiB as the byte at 5.
qsizetype blockAt(const QByteArray &bytes, int block)
{
    return word(bytes, 2) + qsizetype(block - 1) * quint8(bytes.at(5)) * 1024;
}

// The blocks in the file: a word at offset 0x0C of the header.
int fileBlocks(const QByteArray &bytes)
{
    return bytes.size() < 0x0E ? 0 : word(bytes, 0x0C);
}

} // namespace

QList<Field> songFields()
{
    return {{"Itemno", Alpha, 10}, {"Name", Alpha, 40}, {"Language", Alpha, 4},
            {"Sing", Alpha, 20},   {"Special", Alpha, 40}, {"Path", Alpha, 100}};
}

bool write(const QString &path, const QList<Field> &fields, const QList<QList<QByteArray>> &rows,
           int headerCodePage)
{
    // pxlib owns the field list it is given and frees it with the document.
    auto *definitions = static_cast<pxfield_t *>(std::calloc(fields.size(), sizeof(pxfield_t)));
    for (qsizetype i = 0; i < fields.size(); ++i) {
        definitions[i].px_fname = strdup(fields.at(i).name.constData());
        definitions[i].px_ftype = char(fields.at(i).type);
        definitions[i].px_flen = fields.at(i).length;
    }
    pxdoc_t *doc = PX_new();
    if (PX_create_file(doc, definitions, int(fields.size()), QFile::encodeName(path).constData(),
                       pxfFileTypNonIndexDB)
        < 0) {
        PX_delete(doc);
        return false;
    }
    // The header is written when the table is closed.
    doc->px_head->px_doscodepage = headerCodePage;
    QByteArray record(PX_get_recordsize(doc), '\0');
    bool written = true;
    for (const QList<QByteArray> &row : rows) {
        record.fill('\0');
        int offset = 0;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QByteArray value = i < row.size() ? row.at(i).left(fields.at(i).length) : QByteArray();
            if (fields.at(i).type == Alpha)
                std::memcpy(record.data() + offset, value.constData(), value.size());
            offset += fields.at(i).length;
        }
        written = written && PX_put_record(doc, record.data()) >= 0;
    }
    PX_close(doc);
    PX_delete(doc);
    return written;
}

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

bool writeCut(const QString &from, const QString &to, qint64 at, qint64 count)
{
    QByteArray bytes = contents(from);
    bytes.remove(at < 0 ? bytes.size() - count : at, count);
    return save(to, bytes);
}

bool writeWithRecordCount(const QString &from, const QString &to, int records)
{
    QByteArray bytes = contents(from);
    // The record count: four bytes at offset 6 of the header.
    if (bytes.size() < 10)
        return false;
    put(bytes, 6, records, 4);
    return save(to, bytes);
}

bool writeWithNextBlock(const QString &from, const QString &to, int block, int next)
{
    QByteArray bytes = contents(from);
    if (block < 1 || block > fileBlocks(bytes))
        return false;
    // A block begins with the next one's number.
    put(bytes, blockAt(bytes, block), next, 2);
    return save(to, bytes);
}

bool writeWithBlocksSwapped(const QString &from, const QString &to, int first, int second)
{
    QByteArray bytes = contents(from);
    const int blocks = fileBlocks(bytes);
    if (first < 1 || second < 1 || first > blocks || second > blocks || first == second)
        return false;
    const qsizetype size = qsizetype(quint8(bytes.at(5))) * 1024;
    const QByteArray held = bytes.mid(blockAt(bytes, first), size);
    bytes.replace(blockAt(bytes, first), size, bytes.mid(blockAt(bytes, second), size));
    bytes.replace(blockAt(bytes, second), size, held);
    const auto swapped = [&](qsizetype at) {
        const int block = word(bytes, at);
        put(bytes, at, block == first ? second : block == second ? first : block, 2);
    };
    // The header's first and last block, at 0x0E and 0x10; a block's next and previous, at 0 and 2.
    swapped(0x0E);
    swapped(0x10);
    for (int block = 1; block <= blocks; ++block) {
        swapped(blockAt(bytes, block));
        swapped(blockAt(bytes, block) + 2);
    }
    return save(to, bytes);
}

bool writeWithEmptyBlock(const QString &from, const QString &to, int block)
{
    QByteArray bytes = contents(from);
    if (block < 1 || block > fileBlocks(bytes))
        return false;
    // The offset of its last record, at 4 in the block: one record before its first.
    put(bytes, blockAt(bytes, block) + 4, -word(bytes, 0), 2);
    return save(to, bytes);
}

bool writeWithPassword(const QString &from, const QString &to)
{
    QByteArray bytes = contents(from);
    // Where tables of Paradox 4 and later keep their password's key: four bytes at 0x5C.
    if (bytes.size() < 0x60)
        return false;
    put(bytes, 0x5C, 0x1234, 4);
    return save(to, bytes);
}

int blockCount(const QString &path)
{
    return fileBlocks(contents(path));
}

} // namespace ParadoxFixtures
