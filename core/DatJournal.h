#pragma once

#include <QString>

// A ".dat" file that plays under a ".mpeg" name: `from` is its own name, `to` the name
// it has on disk while it is current.
struct PendingRename {
    QString from;
    QString to;
};

// Keeps the pending rename where a later run finds it, so a run that ends without
// giving the name back (killed, display gone) is mended at the next start.
class DatJournal {
public:
    virtual ~DatJournal() = default;
    // Notes, durably, that `rename` is about to happen; false when it could not be kept.
    virtual bool record(const PendingRename &rename) = 0;
    // Nothing is pending any more.
    virtual void clear() = 0;
};
