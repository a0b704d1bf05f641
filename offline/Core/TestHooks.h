#pragma once  // TestHooks.h: counters the library keeps for its tests alone; no query reads them

#include <cstddef>

namespace ql::testhook {

// Whether the counters below count. Off unless a test turns it on (before it starts a thread of
// its own): a query then pays one load of this flag for them, not a thread-local access per lookup.
inline bool g_bCounting = false;

// The work this thread's lookups and walks have done while counting was on: entries of a link's
// lists a lookup examined, listing entries and lanes a walk read, pairs of lanes it tried. Tests
// bound a call's work by it instead of timing it.
inline std::size_t& CountedSteps() {
  thread_local std::size_t steps = 0;
  return steps;
}

// Adds n to CountedSteps while counting is on.
inline void Count(std::size_t n) {
  if (g_bCounting) CountedSteps() += n;
}

}  // namespace ql::testhook
