#pragma once

#include <QList>
#include <QString>

// The header and the chain of data blocks of a Paradox table, checked by reading the
// file itself before pxlib is given it: pxlib follows each block's "next block" number
// as it finds it, so a block that names itself (or any cycle) keeps it reading for
// ever. The chain must start at the header's first block, stay within the blocks the
// file holds, visit no block twice, be as long as the header says and hold the
// header's number of records. A table with a password is refused: pxlib would decrypt
// its blocks and follow another chain than the one read here. pxlib itself writes to
// the terminal of a count that disagrees and of a block in the chain without records:
// such a table is refused here, so pxlib never meets one. The records are then read
// along the chain found here, a block at a time.
namespace ParadoxBlockChain {

// A data block on the chain: where its first record starts in the file, how many it holds.
struct Block {
    qint64 recordsAt = 0;
    int records = 0;
};

struct Chain {
    // Empty when the table holds together; otherwise why it does not, for a message.
    QString problem;
    // In the chain's order, which is the table's order of records.
    QList<Block> blocks;
};

Chain read(int descriptor, qint64 fileSize);

} // namespace ParadoxBlockChain
