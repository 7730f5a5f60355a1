#include "platform/Library.h"

Library::Library() : Table1(Database1), Query1(Database1) {}
