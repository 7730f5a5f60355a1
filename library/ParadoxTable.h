#pragma once

#include "library/ParadoxBlockChain.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>

struct px_doc;

// A Paradox data table (.DB) read through pxlib, its records as raw bytes: the text of
// its Alpha fields is decoded by the caller, in the code page the user chooses, since
// pxlib's own conversion loses a whole field over one character it cannot convert.
// Opening checks what can be checked before a record is read: that the file can be
// read and is not locked by another program, that it is a Paradox data table, that its
// length is what its header says (a cut or damaged copy is not), that its chain of data
// blocks ends (ParadoxBlockChain) and that it holds the number of records its header
// says. pxlib reads the header and its fields; the records are read here, a whole
// block with one read along that chain, since pxlib seeks and reads once for each
// record. Failures throw AppError naming the file. pxlib says nothing on the terminal:
// what it reports reaches the failure's message or warnings().
class ParadoxTable {
public:
    enum class Kind { Text, Ignored, Other };
    struct Field {
        QString name;
        int type = 0;       // pxlib's field type
        int offset = 0;     // within a record
        int length = 0;     // bytes
        Kind kind() const;
    };

    explicit ParadoxTable(const QString &fileName);
    ~ParadoxTable();
    ParadoxTable(const ParadoxTable &) = delete;
    ParadoxTable &operator=(const ParadoxTable &) = delete;

    QString fileName() const { return m_fileName; }
    int recordCount() const { return m_recordCount; }
    // The code page the header names (437 often, whatever the text is in).
    int headerCodePage() const { return m_headerCodePage; }
    const QList<Field> &fields() const { return m_fields; }
    // The field named `name`, matched without regard to case; -1 when there is none.
    int fieldIndex(const QString &name) const;

    // Reads record `number` (0-based, in table order); throws when it cannot. Reading
    // in order reads each block once.
    void read(int number);
    // Field `index` of the record last read, as stored; valid until the next read().
    QByteArrayView bytes(int index) const;

    // What pxlib said about the last failure, for a message.
    QString lastLibraryMessage() const;
    // What pxlib warned of while the table was read, in its words.
    const QStringList &warnings() const { return m_warnings; }

private:
    static void collect(px_doc *doc, int level, const char *message, void *self);
    [[noreturn]] void fail(const QString &reason) const;
    void openDocument(int descriptor);
    void readBlockOf(int number);

    struct CloseStream {
        void operator()(std::FILE *stream) const { std::fclose(stream); }
    };
    struct CloseDocument {
        void operator()(px_doc *doc) const;
    };

    QString m_fileName;
    // Declared first, closed last: pxlib reads from it until the document is closed.
    std::unique_ptr<std::FILE, CloseStream> m_stream;
    std::unique_ptr<px_doc, CloseDocument> m_doc;
    int m_recordCount = 0;
    int m_headerCodePage = 0;
    QList<Field> m_fields;
    int m_recordSize = 0;
    QList<ParadoxBlockChain::Block> m_blocks;
    // The number of each block's first record, rising: a record's block is found by them.
    QList<int> m_blockStarts;
    // The records of the block last read, and where the record last read starts in them.
    QByteArray m_block;
    int m_blockIndex = -1;
    qsizetype m_recordAt = 0;
    QStringList m_messages;
    QStringList m_warnings;
};
