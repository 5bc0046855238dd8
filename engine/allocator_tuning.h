// Settings of the C library's allocator for a program that converts media.
#pragma once

// Called first thing in main(), before any thread starts. A conversion
// allocates few, large and long-lived buffers (pictures, encoder state) on
// many threads: glibc's default of an arena per thread and a moving
// threshold for mapping large blocks leave freed pieces of those buffers
// resident, a few megabytes per run. A few arenas and a fixed threshold keep
// the peak near what is really in use. Not one arena, nor a small threshold:
// probing thousands of files on every core then queues
// the threads on the arena's lock and on the kernel's mapping of each
// mid-sized block (10,000 files took twice as long to list, and the window
// stalled), while the conversions' peaks stay the same either way.
void TuneAllocatorForMedia();
