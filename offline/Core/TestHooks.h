#pragma once  // TestHooks.h: counters the library keeps for its tests alone; no query reads them

#include <cstddef>

namespace ql::testhook {

// The work this thread's lookups and walks have done: entries of a link's lists a lookup examined,
// listing entries and lanes a walk read, pairs of lanes it tried. Tests bound a call's work by it
// instead of timing it.
inline std::size_t& CountedSteps() {
  thread_local std::size_t steps = 0;
  return steps;
}

}  // namespace ql::testhook
