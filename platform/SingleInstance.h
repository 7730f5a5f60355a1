#pragma once

#include "core/InstanceRequest.h"

#include <QObject>
#include <QString>

class QLocalServer;

// Only one copy per application title and user. The first copy listens on a local
// socket named after the title; a later copy that reaches it hands it its request (to
// restore its window, or to open files) and must then end. A lock file guards the
// check-then-listen step so copies started at the same moment cannot both become the
// first. What arrives that is no well-formed request is logged and ignored.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &applicationTitle, QObject *parent = nullptr);

    // True when this copy is the first one (it now listens); false when another copy
    // runs and has been handed `request`.
    bool claim(const InstanceRequest &request = {});

    QString socketPath() const { return m_socketPath; }

signals:
    void restoreRequested();
    void openRequested(const QStringList &files);

private:
    bool handToRunningCopy(const InstanceRequest &request);
    void received(const QByteArray &bytes);
    void listen();
    void onNewConnection();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};
