#pragma once  // TestHooks.h: counters the library keeps for its tests alone; no query reads them

#include <cstddef>

namespace ql {
namespace testhook {

// The work the endpoint walks of this thread have done: listing entries and lanes read, pairs of
// lanes tried. Tests bound a walk's work by it instead of timing it; a walk adds its own steps
// once, when it ends.
inline std::size_t& CountedSteps() {
  thread_local std::size_t steps = 0;
  return steps;
}

}  // namespace testhook
}  // namespace ql
