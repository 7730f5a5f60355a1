/*
 * Sets two process-wide glibc malloc limits; mallopt's results are not checked.
 */
#include "engine/MediaHeap.h"

#include <malloc.h>

void MediaHeap::keepSmall()
{
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}
