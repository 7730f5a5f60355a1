#pragma once

#include "core/MediaRoots.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

// Whether this room reaches the folders its media roots are mounted at, found out off
// the window's thread: a root whose folder is missing or empty (not mounted) or does not
// answer within a moment (a server down, a hung network mount) is reported once and its
// songs are skipped, without a look at them, until it answers again. A look that hangs
// keeps only its own thread.
class MediaReach : public QObject {
    Q_OBJECT
public:
    // Whether a root's folder is there and mounted, or a file is there; may block. The
    // default looks with POSIX calls, so a look still hanging at exit touches nothing
    // of Qt's.
    enum class What { Folder, File };
    using Look = std::function<bool(const std::string &path, What what)>;
    explicit MediaReach(Look look = {}, QObject *parent = nullptr);
    ~MediaReach() override;

    // Looks at each root now and every second from now on.
    void watch(const MediaRoots &roots);
    // Whether root `name` answered the last look (a root not looked at yet counts).
    bool isReachable(const QString &name) const;
    // Whether file `local` of root `name` exists, looked at on a thread of its own for a
    // moment at most: a file of a root that does not answer counts as missing. A file of
    // no root is looked at here.
    bool exists(const QString &local, const QString &name);

signals:
    void unreachable(const QString &name, const QString &mount);
    void reachable(const QString &name);

private:
    struct Looking;
    void tick();
    void settle(const QString &name, bool reached);
    std::shared_ptr<Looking> lookAt(const std::string &path, What what);

    Look m_look;
    MediaRoots m_roots;
    QSet<QString> m_unreachable;
    QHash<QString, std::shared_ptr<Looking>> m_looking; // by root, while a look runs
    QTimer m_timer;
};
