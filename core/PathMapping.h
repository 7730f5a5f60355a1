#pragma once

#include <QList>
#include <QString>

#include <optional>

// Where the files of an old Windows song book are now: folder prefixes on the Windows
// side ("D:\歌曲", matched without regard to letter case) and the folders that hold the
// same files here ("/srv/karaoke"). A mapped path has slashes for its backslashes.
class PathMapping {
public:
    struct Rule {
        QString windowsPrefix;
        QString target;
        bool operator==(const Rule &) const = default;
    };

    void add(const QString &windowsPrefix, const QString &target);
    const QList<Rule> &rules() const { return m_rules; }

    // The path as mapped by the longest prefix that matches it at a folder boundary;
    // nothing when no rule does.
    std::optional<QString> mapped(const QString &windowsPath) const;

    // "D:\歌曲=/srv/karaoke" (at the first "="); nothing when it is no such pair.
    static std::optional<Rule> parsed(const QString &text);

    // What a song book's first path suggests mapping: its drive and first folder
    // ("D:\歌曲\国语\x.mpg" -> "D:\歌曲"); the drive alone for a file at its root;
    // empty for a path that is no Windows path.
    static QString suggestedPrefix(const QString &windowsPath);

private:
    QList<Rule> m_rules;
    // Each rule's prefix with slashes, as paths are matched (an import matches each record's).
    QList<QString> m_slashedPrefixes;
};
