// Settings of the C library's allocator for a program that converts media.
#pragma once

// Called first thing in main(), before any thread starts. A conversion
// allocates few, large and long-lived buffers (pictures, encoder state) on
// many threads: glibc's default of an arena per thread and a moving
// threshold for mapping large blocks leave freed pieces of those buffers
// resident, a few megabytes per run. One arena and a fixed threshold keep
// the peak at what is really in use; the threads allocate too seldom to
// wait on each other.
void TuneAllocatorForMedia();
