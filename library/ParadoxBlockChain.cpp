#include "library/ParadoxBlockChain.h"

#include <QList>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace ParadoxBlockChain {

namespace {

// The fixed part of the header every version has, little-endian.
constexpr int RecordSizeAt = 0x00;  // word
constexpr int HeaderSizeAt = 0x02;  // word
constexpr int FileTypeAt = 0x04;    // byte
constexpr int BlockSizeAt = 0x05;   // byte: KiB a block
constexpr int RecordsAt = 0x06;     // long
constexpr int BlocksInUseAt = 0x0A; // word
constexpr int FileBlocksAt = 0x0C;  // word
constexpr int FirstBlockAt = 0x0E;  // word
constexpr int PasswordAt = 0x25;    // long
constexpr int VersionAt = 0x39;     // byte
constexpr int FixedHeader = 0x58;
// Tables of Paradox 4 to 7 (version codes 5 to 12) say so here instead, as pxlib reads them.
constexpr int LaterPasswordAt = 0x5C; // long
constexpr int FirstLaterVersion = 5;
constexpr int LastLaterVersion = 12;
constexpr quint32 NoPassword = 0xff00ff00;

// Indexed and non-indexed data tables; 1 and 3 to 8 are the index files beside them.
constexpr int IndexedTable = 0;
constexpr int NonIndexedTable = 2;
constexpr int LastFileType = 8;

// A data block begins with the next block's number, the previous one's and the offset
// of its last record (negative when it holds none); block numbers start at 1.
constexpr int BlockHeader = 6;

int word(const char *bytes, int at)
{
    return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8;
}

quint32 longWord(const char *bytes, int at)
{
    return quint32(word(bytes, at)) | quint32(word(bytes, at + 2)) << 16;
}

bool readAt(int descriptor, qint64 offset, char *into, int length)
{
    return pread(descriptor, into, length, offset) == length;
}

// pxlib decrypts every block of a table with a password, its header too, so the chain
// read here is not the one it would follow.
bool hasPassword(int descriptor, const char *header)
{
    const quint32 password = longWord(header, PasswordAt);
    if (password != 0 && password != NoPassword)
        return true;
    const int version = quint8(header[VersionAt]);
    std::array<char, 4> later{};
    return version >= FirstLaterVersion && version <= LastLaterVersion
           && readAt(descriptor, LaterPasswordAt, later.data(), int(later.size())) && longWord(later.data(), 0) != 0;
}

bool knownBlockSize(int kibibytes)
{
    return kibibytes == 1 || kibibytes == 2 || kibibytes == 3 || kibibytes == 4 || kibibytes == 8
           || kibibytes == 16 || kibibytes == 32;
}

QString readFailure()
{
    return QStringLiteral("读取文件失败 (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

QString problemOf(int descriptor, qint64 fileSize, QList<Block> &blocks)
{
    std::array<char, FixedHeader> header{};
    if (!readAt(descriptor, 0, header.data(), FixedHeader))
        return readFailure();
    const int fileType = quint8(header[FileTypeAt]);
    const int recordSize = word(header.data(), RecordSizeAt);
    const int headerSize = word(header.data(), HeaderSizeAt);
    const int kibibytes = quint8(header[BlockSizeAt]);
    if (fileType > LastFileType || recordSize == 0 || headerSize < FixedHeader || !knownBlockSize(kibibytes))
        return QStringLiteral("不是 Paradox 表，或文件头已损坏");
    if (fileType != IndexedTable && fileType != NonIndexedTable)
        return QStringLiteral("这是 Paradox 的索引文件，不是数据表（.DB）");
    if (hasPassword(descriptor, header.data()))
        return QStringLiteral("这是设了密码（加密）的 Paradox 表，无法读取：请先在原来的程序里去掉密码");
    const qint64 blockSize = qint64(kibibytes) * 1024;
    const int fileBlocks = word(header.data(), FileBlocksAt);
    const qint64 expected = headerSize + fileBlocks * blockSize;
    if (expected != fileSize)
        return QStringLiteral("文件已损坏或不完整：长度 %1 字节，按文件头应为 %2 字节").arg(fileSize).arg(expected);
    const quint32 headerRecords = longWord(header.data(), RecordsAt);
    if (headerRecords > quint32(std::numeric_limits<int>::max()))
        return QStringLiteral("文件头已损坏：记录数为 %1").arg(headerRecords);

    const int perBlock = int((blockSize - BlockHeader) / recordSize);
    QList<bool> visited(fileBlocks + 1, false);
    int walked = 0;
    qint64 records = 0;
    for (int block = word(header.data(), FirstBlockAt); block != 0;) {
        if (block > fileBlocks)
            return QStringLiteral("文件已损坏：数据块链指向第 %1 块，而文件只有 %2 块").arg(block).arg(fileBlocks);
        if (visited[block])
            return QStringLiteral("文件已损坏：数据块链在第 %1 块绕成了圈").arg(block);
        visited[block] = true;
        ++walked;
        const qint64 blockAt = headerSize + (block - 1) * blockSize;
        std::array<char, BlockHeader> head{};
        if (!readAt(descriptor, blockAt, head.data(), BlockHeader))
            return readFailure();
        const int lastRecordAt = qint16(word(head.data(), 4));
        // pxlib tells of a block without records on the terminal; Paradox takes such a
        // block out of the chain.
        if (lastRecordAt < 0)
            return QStringLiteral("文件已损坏：第 %1 块在数据块链上却没有记录").arg(block);
        if (lastRecordAt % recordSize != 0 || lastRecordAt / recordSize >= perBlock)
            return QStringLiteral("文件已损坏：第 %1 块记载的记录数不对").arg(block);
        blocks.append({blockAt + BlockHeader, lastRecordAt / recordSize + 1});
        records += blocks.last().records;
        block = word(head.data(), 0);
    }
    const int blocksInUse = word(header.data(), BlocksInUseAt);
    if (walked != blocksInUse)
        return QStringLiteral("文件已损坏：文件头记载 %1 个数据块，数据块链上却有 %2 个").arg(blocksInUse).arg(walked);
    if (records < headerRecords)
        return QStringLiteral("文件头记载 %1 条记录，但文件里没有这么多：文件头与数据不符，或表已损坏").arg(headerRecords);
    if (records > headerRecords)
        return QStringLiteral("文件头只记载 %1 条记录，但文件里还有更多：文件头与数据不符").arg(headerRecords);
    return {};
}

} // namespace

Chain read(int descriptor, qint64 fileSize)
{
    Chain chain;
    chain.problem = problemOf(descriptor, fileSize, chain.blocks);
    if (!chain.problem.isEmpty())
        chain.blocks.clear();
    return chain;
}

} // namespace ParadoxBlockChain
