#pragma once

#include <QObject>

#include <functional>
#include <optional>

namespace Ui {
class Tmainform;
}
class Library;
class PlaybackSession;
class RequestPanel;
class SongFinder;
class QLabel;
class QWidget;

// The main window's side panel: the playlist or a search's results in one list, the
// search field, and the request queue in the list's place. 点歌 from it goes to the
// session; playing the selected row is the window's own handler.
class SongPanel : public QObject {
    Q_OBJECT
public:
    SongPanel(Ui::Tmainform &ui, Library &library, PlaybackSession &session,
              std::function<void()> playSelected, QWidget *window);

    // The playlist entry a row of the list stands for: the list shows either the whole
    // playlist or the search's results.
    int playlistRowOf(int shownRow) const;
    bool isSearching() const;
    // Ctrl+F and /: the search field takes the keyboard.
    void focusSearch();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectSearch();
    void connectRequests();
    // The panel stays out while someone types in the search field, a search shows or
    // the queue was brought out.
    void holdPanelOut();
    // Escape: the search or the queue put away, and the keys back to the window.
    void putAway();
    void showSearchResults();
    // The queue in the list's place, or the list.
    void showRequests(bool shown);
    // 点歌: the entry in row `shownRow` joins the request queue; when nothing plays, it
    // starts at once.
    void requestFound(int shownRow);
    // Plays the result in row `shownRow`, as a double-click does.
    void playFound(int shownRow);
    // Another player changed the library: the selection stays on its song through the
    // reading of the playlist.
    void keepSelectionThroughReload();
    void selectAfterReload();

    Ui::Tmainform &ui;
    Library &m_library;
    PlaybackSession &m_session;
    std::function<void()> m_playSelected;
    SongFinder *m_finder;
    RequestPanel *m_requests;
    QLabel *m_nothingFound;
    std::optional<qint64> m_selectedBeforeReload;
};
