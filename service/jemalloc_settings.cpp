// The allocator settings of the programs linked with jemalloc, read when it starts.

// One arena: status pages free memory that other connection threads allocated. Small
// per-thread caches (few blocks per size, none above 1 KiB; the page path also empties
// its thread's cache) keep allocation mostly free of locks without each connection
// thread hoarding memory once its connection is gone. Freed pages go back to the system
// within about a second, also while the service is idle (the background thread does
// it), so the memory of a burst of pages comes back after it.
extern "C" {
const char* malloc_conf =
    "narenas:1,tcache_max:1024,tcache_nslots_small_max:8,tcache_nslots_large:2,"
    "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";
}
