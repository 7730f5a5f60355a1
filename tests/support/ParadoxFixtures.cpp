#include "tests/support/ParadoxFixtures.h"

#include <QFile>
#include <QStringEncoder>

#include <cstdlib>
#include <cstring>

extern "C" {
#include <paradox.h>
}

namespace ParadoxFixtures {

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
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = source.readAll();
    bytes.remove(at < 0 ? bytes.size() - count : at, count);
    QFile target(to);
    return target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size();
}

bool writeWithRecordCount(const QString &from, const QString &to, int records)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = source.readAll();
    // The record count: four bytes, little-endian, at offset 6 of the header.
    for (int i = 0; i < 4; ++i)
        bytes[6 + i] = char((records >> (8 * i)) & 0xff);
    QFile target(to);
    return target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size();
}

} // namespace ParadoxFixtures
