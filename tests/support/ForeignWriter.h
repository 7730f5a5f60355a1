#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

// Another program writing the library: a connection of its own, on a thread of its own,
// that takes the write lock (BEGIN IMMEDIATE), inserts one song with the path
// ForeignWriter::path and holds the lock until its timer commits the transaction, or
// until release(). Construction returns once the lock is held.
class ForeignWriter {
public:
    static constexpr const char *path = "/foreign/writer.mp3";

    // holdMs < 0: held until release() or destruction.
    ForeignWriter(const QString &file, int holdMs);
    ~ForeignWriter();
    ForeignWriter(const ForeignWriter &) = delete;
    ForeignWriter &operator=(const ForeignWriter &) = delete;

    // Whether the lock was taken; the reason when not.
    bool locked() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Commits and lets the lock go; nothing when that happened already.
    void release();
    bool released() const { return m_released; }

private:
    void finish();

    QThread m_thread;
    QObject m_context; // lives on m_thread: the timer and the connection's calls run there
    QString m_connection;
    QString m_error;
    std::atomic_bool m_released{false};
};
