#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace {
const QByteArray restoreMessage = "restore\n";
constexpr int connectTimeoutMs = 1000;

QString userName()
{
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QString::number(getuid()) : user;
}

QString socketDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}
} // namespace

SingleInstance::SingleInstance(const QString &applicationTitle, QObject *parent)
    : QObject(parent)
    , m_socketPath(socketDirectory() + QLatin1Char('/') + applicationTitle + QLatin1Char('-')
                   + userName() + QStringLiteral(".instance"))
{
}

bool SingleInstance::claim()
{
    QLockFile guard(m_socketPath + QStringLiteral(".lock"));
    guard.setStaleLockTime(0); // a crashed holder is detected by its pid, not by age
    if (!guard.lock())
        return true; // the directory refuses the lock file: better run than refuse to start
    if (askRunningCopyToRestore())
        return false;
    listen();
    return true;
}

bool SingleInstance::askRunningCopyToRestore()
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    socket.write(restoreMessage);
    socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::listen()
{
    // Nobody answered, so a socket file that is still there was left by a copy that
    // crashed.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    m_server->listen(m_socketPath);
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains(restoreMessage.trimmed()))
                emit restoreRequested();
        });
        if (socket->bytesAvailable() > 0)
            emit socket->readyRead();
    }
}
