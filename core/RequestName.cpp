/*
 * Filters a name character by character until MaxLength are kept, then trims, so spaces at the
 * start count towards the limit.
 */
#include "core/RequestName.h"

namespace RequestName {

QString cleaned(const QString &name)
{
    QString kept;
    qsizetype characters = 0;
    for (qsizetype i = 0; i < name.size() && characters < MaxLength; ++i) {
        const QChar c = name.at(i);
        // A valid pair is kept whole and counts as one character; ++i steps over its second half.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            kept += c;
            kept += name.at(++i);
        } else if (c.isSurrogate()) {
            continue; // unpaired
        } else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                   || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            continue;
        } else {
            kept += c;
        }
        ++characters;
    }
    return kept.trimmed();
}

} // namespace RequestName
