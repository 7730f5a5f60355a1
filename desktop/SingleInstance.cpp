#include "desktop/SingleInstance.h"

#include "desktop/Desktop.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>

#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcInstance, "vanto.instance")
// One try at reaching the first copy; a busy one is tried again until the patience ends.
constexpr int attemptMs = 1000;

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
    , m_lock(m_socketPath + QStringLiteral(".lock"))
{
    m_lock.setStaleLockTime(0); // a crashed holder is detected by its pid, not by age
}

SingleInstance::Claim SingleInstance::claim(const InstanceRequest &request, int patienceMs)
{
    const QByteArray bytes = request.encoded();
    const QDeadlineTimer patience(patienceMs);
    bool waitingSaid = false;
    for (;;) {
        if (m_lock.tryLock(0)) {
            listen();
            return Claim::First;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            qCWarning(lcInstance, "cannot use the lock file %s; running without the one-copy rule",
                      qPrintable(m_lock.fileName()));
            listen(); // better run than refuse to start
            return Claim::First;
        }
        if (deliver(bytes))
            return Claim::HandedOver;
        if (patience.hasExpired())
            return Claim::Unanswered;
        // The lock's holder lives: it is starting, busy or its backlog is full. Its
        // socket is left alone, and the lock is tried again in case it has just ended.
        if (!waitingSaid) {
            waitingSaid = true;
            emit waitingForFirstCopy();
        }
        QThread::msleep(100);
    }
}

std::optional<QString> SingleInstance::ask(const InstanceRequest &request, int patienceMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(patienceMs))
        return std::nullopt;
    socket.write(request.encoded());
    QByteArray answer;
    QElapsedTimer waited;
    waited.start();
    // The answer is whole when the first copy closes the connection.
    while (socket.state() == QLocalSocket::ConnectedState && waited.elapsed() < patienceMs) {
        socket.waitForReadyRead(int(qMax<qint64>(1, patienceMs - waited.elapsed())));
        answer += socket.readAll();
    }
    answer += socket.readAll();
    if (socket.state() == QLocalSocket::ConnectedState)
        return std::nullopt;
    return QString::fromUtf8(answer);
}

bool SingleInstance::deliver(const QByteArray &bytes) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(attemptMs))
        return false;
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(attemptMs))
            return false; // a part that arrives alone is no request and is dropped
    }
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::listen()
{
    // The lock is ours, so a socket file that is still there was left by a copy that
    // crashed.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(m_socketPath))
        qCWarning(lcInstance, "cannot listen on %s: %s", qPrintable(m_socketPath),
                  qPrintable(m_server->errorString()));
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection())
        readWhole(socket);
}

// One request a connection, read whole: as soon as its counts say it is all there, or
// when the sender is gone. The connection is closed and let go before the request is
// handled, from the event loop: a handler may open a box whose nested loop delivers the
// sender's disconnect, and nothing of the connection may be in use then.
void SingleInstance::readWhole(QLocalSocket *socket)
{
    auto bytes = std::make_shared<QByteArray>();
    const auto take = [this, socket, bytes] {
        *bytes += socket->readAll();
        if (!InstanceRequest::isComplete(*bytes) && socket->state() == QLocalSocket::ConnectedState)
            return;
        const QByteArray whole = *bytes;
        socket->disconnect(this);
        // A question is answered on the connection it came on, before it is closed.
        const std::optional<InstanceRequest> asked = InstanceRequest::decode(whole);
        if (asked && asked->verb == InstanceRequest::Verb::RequestUrl) {
            socket->write(m_answer ? m_answer(*asked).toUtf8() : QByteArray());
            socket->flush();
        }
        socket->disconnectFromServer();
        socket->deleteLater();
        QMetaObject::invokeMethod(this, [this, whole] { received(whole); }, Qt::QueuedConnection);
    };
    connect(socket, &QLocalSocket::readyRead, this, take);
    connect(socket, &QLocalSocket::disconnected, this, take);
    if (socket->bytesAvailable() > 0 || socket->state() != QLocalSocket::ConnectedState)
        take();
}

void SingleInstance::received(const QByteArray &bytes)
{
    const std::optional<InstanceRequest> request = InstanceRequest::decode(bytes);
    if (!request) {
        qCWarning(lcInstance, "ignored a message of %lld bytes that is no request", qlonglong(bytes.size()));
        return;
    }
    if (request->verb == InstanceRequest::Verb::Open)
        emit openRequested(request->files, request->activationToken);
    else if (request->verb == InstanceRequest::Verb::Restore)
        emit restoreRequested(request->activationToken);
}
