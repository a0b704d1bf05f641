#pragma once  // TestHooks.h: counters the library keeps for its tests alone; no query reads them

#include <cstddef>

namespace ql::testhook {

// Whether the counters below count. Off unless a test turns it on (before it starts a thread of
// its own): a query then pays one load of this flag for them, not a thread-local access per lookup.
// Only StartCounting and StopCounting change it.
class Counting {
 public:
  static bool On() { return s_bOn; }

 private:
  friend void StartCounting();
  friend void StopCounting();
  static bool s_bOn;  // TestHooks.cpp
};

inline bool CountingOn() { return Counting::On(); }
void StartCounting();
void StopCounting();

// The work this thread's lookups and walks have done while counting was on: entries of a link's
// lists a lookup examined, listing entries and lanes a walk read, pairs of lanes it tried, tiles of
// the store a lookup probed. Tests bound a call's work by it instead of timing it.
inline std::size_t& CountedSteps() {
  thread_local std::size_t steps = 0;
  return steps;
}

// Of those, the lookups in the store's tile map made for a record already in hand (to find its
// tile's entry): a query that carries what its lookups found makes none.
inline std::size_t& CountedStoreLookups() {
  thread_local std::size_t lookups = 0;
  return lookups;
}

// Adds n to CountedSteps while counting is on.
inline void Count(std::size_t n) {
  if (CountingOn()) CountedSteps() += n;
}

// One probe of the store's tile map for a record in hand: a step, and a store lookup.
inline void CountStoreLookup() {
  if (CountingOn()) {
    ++CountedSteps();
    ++CountedStoreLookups();
  }
}

}  // namespace ql::testhook
