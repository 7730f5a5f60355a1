#pragma once

#include "core/InstanceRequest.h"

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

// Only one copy per application title and user. The first copy holds a lock file for
// as long as it runs and listens on a local socket named after the title; a later copy
// finds the lock held and hands its request (to restore its window, or to open files)
// to the first one over the socket, then ends. The lock, not whether the socket
// answers, decides who is first: a first copy that is busy or has a full backlog is
// waited for, never replaced. What arrives that is no well-formed request is logged and
// ignored.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,      // this copy is the first one and now listens
        HandedOver, // another copy runs and has been handed the request
        Unanswered, // another copy runs but did not take the request in time
    };

    explicit SingleInstance(const QString &applicationTitle, QObject *parent = nullptr);

    // `patienceMs`: how long a later copy keeps trying to reach a live first copy.
    Claim claim(const InstanceRequest &request = {}, int patienceMs = 30000);
    // What the first copy answers `request` (a question, such as the room's address);
    // nothing when no copy runs or none answered within `patienceMs`.
    std::optional<QString> ask(const InstanceRequest &request, int patienceMs = 10000) const;
    // How the first copy answers a question; it must answer at once.
    void setAnswer(std::function<QString(const InstanceRequest &)> answer) { m_answer = std::move(answer); }

    QString socketPath() const { return m_socketPath; }

signals:
    void restoreRequested(const QString &activationToken);
    void openRequested(const QStringList &files, const QString &activationToken);
    // A later copy found the first busy and goes on waiting for it (said once).
    void waitingForFirstCopy();

private:
    // Hands `bytes` to the copy listening on the socket; false when it is not reached.
    bool deliver(const QByteArray &bytes) const;
    void received(const QByteArray &bytes);
    void listen();
    void onNewConnection();
    void readWhole(QLocalSocket *socket);

    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
    std::function<QString(const InstanceRequest &)> m_answer;
};
