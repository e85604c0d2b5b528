// The allocator settings of the programs linked with jemalloc, read when it starts.

// Status pages are rendered one at a time, each on whichever connection thread holds the
// page lock, and free what the previous page's thread allocated: one arena keeps that
// memory together, and the per-thread caches keep allocation itself free of locks.
extern "C" {
const char* malloc_conf = "narenas:1";
}
