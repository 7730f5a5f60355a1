#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <vector>

// Text of old ANSI-code-page files (GBK song books): bytes decoded with a code page the
// user chooses. A double-byte character whose second byte fell beyond a fixed-size
// field's edge loses only that character, never the rest of the field.
class LegacyText {
public:
    // The code page when the user chooses none: GB18030 holds all of GBK.
    static QString defaultCodePage();

    // A Windows code page number ("936", "cp437") or an ICU/IANA name ("GBK", "Big5").
    // Throws AppError for one this system cannot decode.
    explicit LegacyText(const QString &codePage);

    // The name it decodes with ("GB18030", "IBM437").
    QString codecName() const { return m_codec; }

    struct Decoded {
        QString text;
        bool cut = false; // a character cut at the edge was dropped
    };
    // A fixed-size field: the bytes up to its first NUL.
    Decoded decodeField(QByteArrayView bytes);

private:
    bool decodes(QByteArrayView bytes, QString &text);
    bool decodesByTable(QByteArrayView bytes, QString &text) const;
    void readPairTable();

    QString m_codec;
    QByteArray m_codecName; // a decoder that met an error is made anew from it
    QStringDecoder m_decoder;
    // GB18030's two-byte characters as its decoder reads them, looked up for text of
    // ASCII and those alone (a song book's): the decoder costs more than the lookup for
    // each short field. Empty for other code pages.
    std::vector<char16_t> m_pairs;
};
