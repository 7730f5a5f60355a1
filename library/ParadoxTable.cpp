#include "library/ParadoxTable.h"

#include "core/AppError.h"

#include <QFileInfo>

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The header of the oldest tables is this long; anything shorter is no table.
constexpr qint64 SmallestHeader = 0x58;

// The permission bits, not access(): a file that no one may read stays unread even for
// a user (root) whom the system would let read it.
bool markedUnreadable(const QString &path)
{
    constexpr auto readBits = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    return !(QFileInfo(path).permissions() & readBits);
}

// A write lock another program holds on any part of the file (Wine and Samba lock
// what a Windows program locks); open file description locks see those of this
// process's other descriptors too.
bool lockedForWriting(int descriptor)
{
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return fcntl(descriptor, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

} // namespace

ParadoxTable::Kind ParadoxTable::Field::kind() const
{
    switch (type) {
    case pxfAlpha:
        return Kind::Text;
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic:
        return Kind::Ignored;
    default:
        return Kind::Other;
    }
}

ParadoxTable::ParadoxTable(const QString &fileName) : m_fileName(fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        fail(QStringLiteral("文件不存在"));
    if (info.isDir())
        fail(QStringLiteral("这是文件夹，不是 Paradox 表文件"));
    if (markedUnreadable(fileName))
        fail(QStringLiteral("文件不可读（没有读取权限）"));
    // Not blocking: a FIFO named as the table would hold the open until someone wrote to it.
    const int descriptor = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        fail(QStringLiteral("无法打开文件 (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    openDocument(descriptor);
}

void ParadoxTable::openDocument(int descriptor)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        fail(QStringLiteral("不是普通文件"));
    }
    if (lockedForWriting(descriptor)) {
        ::close(descriptor);
        fail(QStringLiteral("文件正被另一个程序锁定（可能正在写入），请先关闭那个程序"));
    }
    if (status.st_size == 0) {
        ::close(descriptor);
        fail(QStringLiteral("文件是空的（0 字节），不是 Paradox 表"));
    }
    if (status.st_size < SmallestHeader) {
        ::close(descriptor);
        fail(QStringLiteral("文件只有 %1 字节，不是 Paradox 表").arg(status.st_size));
    }
    ParadoxBlockChain::Chain chain = ParadoxBlockChain::read(descriptor, status.st_size);
    if (!chain.problem.isEmpty()) {
        ::close(descriptor);
        fail(chain.problem);
    }
    m_blocks = std::move(chain.blocks);
    m_stream.reset(fdopen(descriptor, "rb"));
    if (!m_stream) {
        ::close(descriptor);
        fail(QStringLiteral("无法打开文件 (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    m_doc.reset(PX_new3(&ParadoxTable::collect, nullptr, nullptr, nullptr, this));
    if (!m_doc)
        fail(QStringLiteral("内存不足"));
    if (PX_open_fp(m_doc.get(), m_stream.get()) < 0) {
        PX_delete(m_doc.release()); // nothing opened, nothing to close
        fail(QStringLiteral("不是 Paradox 表，或文件头已损坏 (%1)").arg(lastLibraryMessage()));
    }

    const pxhead_t &head = *m_doc->px_head;
    m_recordCount = head.px_numrecords;
    m_headerCodePage = head.px_doscodepage;
    int offset = 0;
    for (int i = 0; i < head.px_numfields; ++i) {
        const pxfield_t &field = head.px_fields[i];
        m_fields.append({QString::fromLatin1(field.px_fname), field.px_ftype, offset, field.px_flen});
        offset += field.px_flen;
    }
    if (offset != head.px_recordsize)
        fail(QStringLiteral("文件头已损坏：字段长度之和 %1 与记录长度 %2 不符").arg(offset).arg(head.px_recordsize));
    m_recordSize = head.px_recordsize;
    m_blockStarts.reserve(m_blocks.size());
    int start = 0;
    for (const ParadoxBlockChain::Block &block : std::as_const(m_blocks)) {
        m_blockStarts.append(start);
        start += block.records;
    }
}

ParadoxTable::~ParadoxTable() = default;

void ParadoxTable::CloseDocument::operator()(px_doc *doc) const
{
    PX_close(doc);
    PX_delete(doc);
}

int ParadoxTable::fieldIndex(const QString &name) const
{
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void ParadoxTable::read(int number)
{
    if (number < 0 || number >= m_recordCount)
        fail(QStringLiteral("没有第 %1 条记录（表里有 %2 条）").arg(number + 1).arg(m_recordCount));
    const bool inBlock = m_blockIndex >= 0 && number >= m_blockStarts.at(m_blockIndex)
                         && number - m_blockStarts.at(m_blockIndex) < m_blocks.at(m_blockIndex).records;
    if (!inBlock)
        readBlockOf(number);
    m_recordAt = qsizetype(number - m_blockStarts.at(m_blockIndex)) * m_recordSize;
}

void ParadoxTable::readBlockOf(int number)
{
    m_blockIndex = -1;
    const auto after = std::upper_bound(m_blockStarts.cbegin(), m_blockStarts.cend(), number);
    const auto index = int(after - m_blockStarts.cbegin()) - 1;
    const ParadoxBlockChain::Block &block = m_blocks.at(index);
    m_block.resize(qsizetype(block.records) * m_recordSize);
    const ssize_t got = pread(fileno(m_stream.get()), m_block.data(), size_t(m_block.size()), block.recordsAt);
    if (got != m_block.size())
        fail(QStringLiteral("无法读取第 %1 条记录，表已损坏 (%2)")
                 .arg(number + 1)
                 .arg(got < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("文件变短了")));
    m_blockIndex = index;
}

QByteArrayView ParadoxTable::bytes(int index) const
{
    const Field &field = m_fields.at(index);
    return QByteArrayView(m_block).sliced(m_recordAt + field.offset, field.length);
}

QString ParadoxTable::lastLibraryMessage() const
{
    // The first says what was wrong; those after it, what pxlib gave up on because of it.
    return m_messages.isEmpty() ? QString() : m_messages.first();
}

void ParadoxTable::collect(px_doc *, int level, const char *message, void *self)
{
    auto *table = static_cast<ParadoxTable *>(self);
    (level == PX_Warning ? table->m_warnings : table->m_messages).append(QString::fromLocal8Bit(message).trimmed());
}

void ParadoxTable::fail(const QString &reason) const
{
    throw AppError(QStringLiteral("无法读取旧歌库 %1: %2").arg(m_fileName, reason));
}
