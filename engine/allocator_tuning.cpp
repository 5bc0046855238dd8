#include "engine/allocator_tuning.h"

#include <cstdlib> // defines __GLIBC__ on glibc systems
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void TuneAllocatorForMedia() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 4);
    mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024); // also stops the threshold from moving
#endif
}
