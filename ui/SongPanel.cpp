/*
 * Switches one list view between the whole playlist and a search's results, and swaps that list
 * with the request queue. Typing feeds the finder, whose resultsChanged signal then picks the
 * model the list shows, so a shown row has to pass through playlistRowOf before it can be used on
 * the library. Search and queue exclude each other: bringing out the queue clears the search text,
 * and a running search puts the queue away. A library change made elsewhere arrives as two
 * signals, and between them the selected song's record waits in m_selectedBeforeReload.
 */
#include "ui/SongPanel.h"

#include "desktop/ErrorBox.h"
#include "library/Library.h"
#include "session/PlaybackSession.h"
#include "ui/EdgeAnchors.h"
#include "ui/RequestPanel.h"
#include "ui/SongFinder.h"
#include "ui_main.h"

#include <QAction>
#include <QLabel>
#include <QKeyEvent>

namespace {
bool isEnter(const QEvent *event)
{
    // The type is checked before the cast: only a key press may be read as a QKeyEvent.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Casts without a check of its own, so call it only once isEnter has accepted the event.
bool withControl(const QEvent *event)
{
    return static_cast<const QKeyEvent *>(event)->modifiers() & Qt::ControlModifier;
}
} // namespace

SongPanel::SongPanel(Ui::Tmainform &ui, Library &library, PlaybackSession &session,
                     std::function<void()> playSelected, QWidget *window)
    : QObject(window),
      ui(ui),
      m_library(library),
      m_session(session),
      m_playSelected(std::move(playSelected)),
      // Found by their names as parts of the window.
      m_finder(new SongFinder(library, window)),
      m_requests(new RequestPanel(library)),
      m_nothingFound(new QLabel(ui.sb->viewport()))
{
    // An empty result says so, with what was typed.
    m_nothingFound->setObjectName(QStringLiteral("nothingFound"));
    m_nothingFound->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_nothingFound->setWordWrap(true);
    m_nothingFound->setMargin(12);
    m_nothingFound->hide();
    m_finder->setObjectName(QStringLiteral("finder"));
    connectSearch();
    connectRequests();
    connect(&m_library, &Library::changedElsewhere, this, [this] { keepSelectionThroughReload(); });
    connect(&m_library, &Library::playlistFollowed, this, [this] { selectAfterReload(); });
}

void SongPanel::connectSearch()
{
    // Clearing the field from code comes through here too, so putAway and showRequests end a
    // search just by emptying the text.
    connect(ui.search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_finder->setQuery(text);
        holdPanelOut();
    });
    connect(m_finder, &SongFinder::resultsChanged, this, [this] { showSearchResults(); });
    ui.search->installEventFilter(this);
    ui.sb->installEventFilter(this);
    // Typed into when asked for (a click, Ctrl+F or /): holding the keyboard from the
    // start it would keep the player's keys from working.
    ui.search->setFocusPolicy(Qt::ClickFocus);
}

void SongPanel::connectRequests()
{
    m_requests->setObjectName(QStringLiteral("requests"));
    m_requests->setParent(ui.suiSideChannel1);
    // The queue takes the list's exact place, as only one of the two is shown at a time.
    m_requests->setGeometry(ui.sb->geometry());
    m_requests->hide();
    EdgeAnchors::pin(m_requests, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    connect(ui.requestsButton, &QPushButton::toggled, this, [this](bool shown) { showRequests(shown); });
    connect(&m_library, &Library::requestsChanged, this, [this] {
        // Three waiting songs make the button read 已点3; an empty queue drops the number.
        const qsizetype count = m_library.requests().size();
        ui.requestsButton->setText(count ? QStringLiteral("已点%1").arg(count) : QStringLiteral("已点"));
    });
    connect(m_requests, &RequestPanel::skipAsked, this, [this] { guarded([this] { m_session.skipSong(); }); });
    connect(m_requests, &RequestPanel::filesDropped, this,
            [this](const QStringList &files) { guarded([&] { m_session.requestFiles(files); }); });
    connect(m_requests, &RequestPanel::putAwayAsked, this, [this] { putAway(); });
    connect(m_requests, &RequestPanel::restartAsked, this, [this] { guarded([this] { m_session.restartSong(); }); });

    // The playlist's own: 点歌 (Insert) and play now, on its context menu and keys.
    auto *request = new QAction(QStringLiteral("点歌"), ui.sb);
    request->setShortcut(QKeySequence(Qt::Key_Insert));
    // Insert works only while the list itself has the keyboard, so it stays an ordinary key in the
    // search field.
    request->setShortcutContext(Qt::WidgetShortcut);
    connect(request, &QAction::triggered, this, [this] { guarded([this] { requestFound(ui.sb->selectedRow()); }); });
    auto *playNow = new QAction(QStringLiteral("立即播放"), ui.sb);
    connect(playNow, &QAction::triggered, this, [this] { guarded(m_playSelected); });
    ui.sb->addActions({request, playNow});
    ui.sb->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void SongPanel::holdPanelOut()
{
    // Worked out anew from all three conditions, so whatever changes one of them has to call this
    // afterwards.
    ui.suiSideChannel1->setHeld(ui.search->hasFocus() || !ui.search->text().isEmpty() || m_requests->isVisible());
}

void SongPanel::putAway()
{
    ui.search->clear();
    showRequests(false);
    // The focus moves before the last holdPanelOut, because a search field that still has it would
    // keep the panel out.
    if (QWidget *window = ui.search->window())
        window->setFocus(Qt::OtherFocusReason);
    holdPanelOut();
}

void SongPanel::showSearchResults()
{
    const bool searching = m_finder->isSearching();
    if (searching)
        showRequests(false);
    // The model is changed only when the other one is showing; typing on within a search keeps the
    // results model in place.
    if (searching && ui.sb->model() != m_finder->results())
        ui.sb->showFor(m_finder->results());
    else if (!searching && ui.sb->model() != m_library.playlistNames())
        ui.sb->showLines(m_library.playlistNames());
    const bool nothing = searching && m_finder->results()->rowCount() == 0;
    if (nothing) {
        m_nothingFound->setText(QStringLiteral("没有找到“%1”").arg(ui.search->text().trimmed()));
        // No layout sizes the label, so it is fitted to the viewport each time it is needed.
        m_nothingFound->setGeometry(ui.sb->viewport()->rect());
    }
    m_nothingFound->setVisible(nothing);
    if (searching) {
        ui.sb->setCurrentRow(0);
    } else if (const int playing = m_session.playerState().PlayIndex;
               playing >= 0 && playing < m_library.playlistNames()->rowCount()) {
        // Back to the whole playlist, with the song that plays in view.
        ui.sb->scrollTo(m_library.playlistNames()->index(playing));
    }
}

void SongPanel::focusSearch()
{
    ui.search->setFocus(Qt::ShortcutFocusReason);
    ui.search->selectAll();
}

void SongPanel::showRequests(bool shown)
{
    if (shown == m_requests->isVisible())
        return;
    // The search has to end before the queue shows, since showSearchResults hides the queue while
    // one is running.
    if (shown)
        ui.search->clear();
    // When the call did not come from the button, this emits toggled and enters showRequests a
    // second time; that inner call finds the button already set, so it goes no deeper.
    ui.requestsButton->setChecked(shown);
    m_requests->setVisible(shown);
    ui.sb->setVisible(!shown);
    // Brought out by F2 or 已点, the queue stays out until put away.
    holdPanelOut();
}

void SongPanel::requestFound(int shownRow)
{
    m_session.request(m_library.playlistRecord(playlistRowOf(shownRow)));
}

int SongPanel::playlistRowOf(int shownRow) const
{
    // During a search, row 0 may be playlist row 41, and the results model gives that 41; without
    // a search row 41 is simply 41.
    return m_finder->isSearching() ? m_finder->results()->playlistRow(shownRow) : shownRow;
}

bool SongPanel::isSearching() const
{
    return m_finder->isSearching();
}

void SongPanel::playFound(int shownRow)
{
    // m_playSelected takes no row and works on the selection, so the row is selected first. If the
    // list did not take the row, nothing is played.
    ui.sb->setCurrentRow(shownRow);
    if (ui.sb->selectedRow() == shownRow && shownRow >= 0)
        m_playSelected();
}

void SongPanel::keepSelectionThroughReload()
{
    // The first change decides: another one arriving before the playlist has been read again does
    // not replace the record already kept.
    if (!m_selectedBeforeReload)
        m_selectedBeforeReload = m_library.playlistRecord(playlistRowOf(ui.sb->selectedRow()));
}

void SongPanel::selectAfterReload()
{
    // Taken and emptied in one step; a value left behind would stop keepSelectionThroughReload
    // from recording the selection at the next change.
    const std::optional<qint64> selected = std::exchange(m_selectedBeforeReload, std::nullopt);
    if (!selected)
        return;
    // Looked up by record because the row may have moved, say from 7 to 9. A negative index leaves
    // the selection alone, and so does a search, whose rows are not playlist rows.
    if (const int index = m_library.playlistIndexOf(*selected); index >= 0 && !m_finder->isSearching())
        ui.sb->setCurrentRow(index);
}

bool SongPanel::eventFilter(QObject *watched, QEvent *event)
{
    const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    if (watched == ui.search && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Not swallowed: the focus event still goes on to the field after the panel has been
        // updated.
        holdPanelOut();
    } else if (watched == ui.search && escape) {
        // Returning true stops the key here, so the field itself does not handle Escape.
        putAway();
        return true;
    } else if (watched == ui.search && isEnter(event)) {
        // Enter requests the first result, Ctrl+Enter plays it now.
        const bool now = withControl(event);
        guarded([this, now] { now ? playFound(0) : requestFound(0); });
        return true;
    } else if (watched == ui.sb && isEnter(event)) {
        // On a search's results Enter requests, Ctrl+Enter plays now; on the playlist
        // Enter plays.
        const bool now = !m_finder->isSearching() || withControl(event);
        guarded([this, now] { now ? m_playSelected() : requestFound(ui.sb->selectedRow()); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}
