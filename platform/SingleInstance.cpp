#include "platform/SingleInstance.h"

#include "platform/Desktop.h"

#include <QDir>
#include <QLocalServer>
#include <QLoggingCategory>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>


namespace {
Q_LOGGING_CATEGORY(lcInstance, "vanto.instance")
constexpr int connectTimeoutMs = 1000;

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
                   + Desktop::userName() + QStringLiteral(".instance"))
{
}

bool SingleInstance::claim(const InstanceRequest &request)
{
    QLockFile guard(m_socketPath + QStringLiteral(".lock"));
    guard.setStaleLockTime(0); // a crashed holder is detected by its pid, not by age
    if (!guard.lock())
        return true; // the directory refuses the lock file: better run than refuse to start
    if (handToRunningCopy(request))
        return false;
    listen();
    return true;
}

bool SingleInstance::handToRunningCopy(const InstanceRequest &request)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    socket.write(request.encoded());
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
        // One request a connection, read whole: as soon as its counts say it is all
        // there, or when the sender is gone.
        struct Arriving {
            QByteArray bytes;
            bool taken = false;
        };
        auto *arriving = new Arriving;
        const auto take = [this, socket, arriving] {
            if (arriving->taken)
                return;
            arriving->bytes += socket->readAll();
            if (InstanceRequest::isComplete(arriving->bytes) || socket->state() != QLocalSocket::ConnectedState) {
                arriving->taken = true;
                received(arriving->bytes);
                socket->disconnectFromServer(); // nothing of it is used after this
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        connect(socket, &QLocalSocket::disconnected, this, take);
        connect(socket, &QLocalSocket::disconnected, socket, [socket, arriving] {
            delete arriving;
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            take();
    }
}

void SingleInstance::received(const QByteArray &bytes)
{
    const std::optional<InstanceRequest> request = InstanceRequest::decode(bytes);
    if (!request) {
        qCWarning(lcInstance, "ignored a message of %lld bytes that is no request", qlonglong(bytes.size()));
        return;
    }
    if (request->verb == InstanceRequest::Verb::Open)
        emit openRequested(request->files);
    else
        emit restoreRequested();
}
