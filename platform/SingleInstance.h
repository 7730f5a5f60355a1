#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Only one copy per application title and user. The first copy listens on a local
// socket named after the title; a later copy that reaches it asks it to restore its
// window and must then end. A lock file guards the check-then-listen step so copies
// started at the same moment cannot both become the first.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &applicationTitle, QObject *parent = nullptr);

    // True when this copy is the first one (it now listens); false when another copy
    // runs and has been asked to restore its window.
    bool claim();

    QString socketPath() const { return m_socketPath; }

signals:
    void restoreRequested();

private:
    bool askRunningCopyToRestore();
    void listen();
    void onNewConnection();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};
