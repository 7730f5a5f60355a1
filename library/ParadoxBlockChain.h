#pragma once

#include <QString>

// The header and the chain of data blocks of a Paradox table, checked by reading the
// file itself before pxlib is given it: pxlib follows each block's "next block" number
// as it finds it, so a block that names itself (or any cycle) keeps it reading for
// ever. The chain must start at the header's first block, stay within the blocks the
// file holds, visit no block twice, be as long as the header says and hold the
// header's number of records. A table with a password is refused: pxlib would decrypt
// its blocks and follow another chain than the one read here. pxlib itself writes to
// the terminal of a count that disagrees and of a block in the chain without records:
// such a table is refused here, so pxlib never meets one.
namespace ParadoxBlockChain {

// Empty when the table holds together; otherwise why it does not, for a message.
QString problem(int descriptor, qint64 fileSize);

} // namespace ParadoxBlockChain
