/*
 * Holds a write transaction open on an SQLite file from a second thread, so that other writers
 * find the database locked. The constructor waits until that thread has begun the transaction or
 * recorded an error. The timer, release() and the destructor all go through finish(), which runs
 * on that thread and takes effect once.
 */
#include "tests/support/ForeignWriter.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

ForeignWriter::ForeignWriter(const QString &file, int holdMs)
{
    static std::atomic_int count{0};
    m_connection = QStringLiteral("foreign-writer-%1").arg(++count);
    m_context.moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        &m_context,
        [this, file, holdMs] {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
            db.setDatabaseName(file);
            QSqlQuery query(db);
            const bool held = db.open() && query.exec(QStringLiteral("BEGIN IMMEDIATE"))
                              && query.exec(QStringLiteral("INSERT INTO play (path) VALUES ('%1')")
                                                .arg(QLatin1String(path)));
            if (!held) {
                m_error = db.isOpen() ? query.lastError().text() : db.lastError().text();
                return;
            }
            if (holdMs >= 0)
                QTimer::singleShot(holdMs, &m_context, [this] { finish(); });
        },
        Qt::BlockingQueuedConnection);
}

ForeignWriter::~ForeignWriter()
{
    // release() waits for the worker's event loop to run finish(), so it must come before quit().
    release();
    m_thread.quit();
    m_thread.wait();
}

void ForeignWriter::release()
{
    QMetaObject::invokeMethod(&m_context, [this] { finish(); }, Qt::BlockingQueuedConnection);
}

void ForeignWriter::finish()
{
    if (m_released || !QSqlDatabase::contains(m_connection))
        return;
    {
        // This handle must be gone before removeDatabase(), which expects no QSqlDatabase to be
        // using the connection.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery(db).exec(QStringLiteral("COMMIT"));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_released = true;
}
