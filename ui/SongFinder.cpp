/*
 * Runs the query against the song index and shows the matches as a list model of playlist row
 * numbers. setQuery and a changed index both lead to refresh, which replaces the answer, hands
 * rows and index to the model and then emits resultsChanged. The model reads names from the
 * playlist when asked for data.
 */
#include "ui/SongFinder.h"

#include "core/SongRecord.h"
#include "library/Library.h"
#include "ui/SongLineDelegate.h"

SearchResults::SearchResults(const QAbstractItemModel &playlist, QObject *parent)
    : QAbstractListModel(parent), m_playlist(playlist)
{
}

void SearchResults::show(QList<int> playlistRows, std::shared_ptr<const SongSearch> index)
{
    beginResetModel();
    m_rows = std::move(playlistRows);
    // Shared ownership keeps the index the rows came from alive for singerOf while they are shown.
    m_index = std::move(index);
    endResetModel();
}

int SearchResults::playlistRow(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : -1;
}

int SearchResults::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SearchResults::data(const QModelIndex &index, int role) const
{
    const int row = playlistRow(index.row());
    if (row < 0 || index.parent().isValid()
        || (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != SongLineDelegate::ItemNumberRole))
        return {};
    const QString name = m_playlist.data(m_playlist.index(row, 0)).toString();
    if (role == SongLineDelegate::ItemNumberRole)
        return SongRules::namePartsOf(name).number.toString();
    const QString line = SongRules::songLine(name, m_index ? m_index->singerOf(row) : QString());
    if (role == Qt::DisplayRole)
        return line;
    // The whole line, however narrow the list, and the song's number.
    const QStringView number = SongRules::namePartsOf(name).number;
    // Both arguments go in at once, so a %2 within a title is not replaced.
    return number.isEmpty() ? line : QStringLiteral("%1\n编号 %2").arg(line, number);
}

SongFinder::SongFinder(Library &library, QObject *parent)
    : QObject(parent), m_index(library.songIndex()), m_results(*library.playlistNames())
{
    connect(&m_index, &SongIndex::changed, this, [this] {
        // The old answer belongs to the former index, so it must not narrow the next search.
        m_answer = {};
        refresh();
    });
}

void SongFinder::setQuery(const QString &query)
{
    m_query = query;
    refresh();
}

void SongFinder::refresh()
{
    // A keystroke that narrows the last query searches only what that one found.
    const SongSearch::Answer *earlier = m_answer.query.isEmpty() ? nullptr : &m_answer;
    // earlier points into m_answer, which is assigned only after find has returned; a blank query
    // gives an empty answer, which clears the list.
    m_answer = isSearching() ? SongSearch::Answer{m_query, m_index.find(m_query, earlier)} : SongSearch::Answer{};
    m_results.show(m_answer.found, m_index.index());
    emit resultsChanged();
}
