#pragma once
// Re-entrant critical section. With one thread it never blocks; it documents
// which steps must not interleave and lets a nested entry pass.
#include <mutex>

using CCriticalSection = std::recursive_mutex;
using CSingleLock = std::lock_guard<std::recursive_mutex>;
