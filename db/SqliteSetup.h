#pragma once
// SQLite's process-wide settings for many threads, applied once before SQLite starts.

namespace hoxdb {

// Turns off SQLite's allocator statistics, which take one process-wide mutex on every
// allocation of every connection. Must run before SQLite initialises (the first connection
// does that); later it changes nothing, which the debug log says.
void prepareSqliteForThreads();

}  // namespace hoxdb
