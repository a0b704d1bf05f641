#pragma once  // AnswerBudget.h: what an endpoint answer weighs, and the one way a walk or search hands it out

// An endpoint walk or search hands out at most sc_nMaxEndpointAnswerBytes (LinkLimits.h) per call.
// Every call with that budget goes the same way (BuildWithinBudget): a cheap upper bound, where it
// has one, and only where that bound passes the budget the answer counted, refused
// (EndpointAnswerError) or room made for it; then the answer built.

#include <cstddef>

#include "CoordSys.h"
#include "Errors.h"
#include "HdTypes.h"
#include "LinkLimits.h"
#include "MemoryLimit.h"

namespace ql {
namespace answerbudget {

// What an endpoint holds on the heap besides its record: its link id's tile list of that many
// tiles, a block of its own (none for an empty list).
constexpr std::size_t TileListBytes(std::size_t tiles) {
  return tiles == 0 ? 0 : MemoryLimit::Block(tiles * sizeof(TileId));
}

// What one endpoint of an answer weighs against the budget: its record (a LinkEndpoint or
// LaneEndpoint) and its link id's tile list.
template <class Endpoint>
constexpr std::size_t EndpointBytes(std::size_t tiles) {
  return sizeof(Endpoint) + TileListBytes(tiles);
}
template <class Endpoint>
std::size_t EndpointBytes(const HdLinkId& id) {
  return EndpointBytes<Endpoint>(id.vcttiTileIds.size());
}

// Counts an answer before any of it is built, and refuses one larger than a call may hand out.
class AnswerSize {
 public:
  void Add(std::size_t count, std::size_t bytesEach) {
    m_count += count;
    m_bytes += count * bytesEach;
  }
  std::size_t Count() const { return m_count; }
  bool Within() const { return m_bytes <= sc_nMaxEndpointAnswerBytes; }
  // Raises EndpointAnswerError, naming the call as call() says, for an answer over the limit.
  template <class Call>
  void Check(const Call& call) const {
    if (!Within()) throw EndpointAnswerError(call(), m_count, m_bytes, sc_nMaxEndpointAnswerBytes);
  }

 private:
  std::size_t m_count = 0;
  std::size_t m_bytes = 0;
};

// For a call without a bound cheaper than counting its answer: it is always counted.
constexpr auto kNoBound = [](AnswerSize& bound) { bound.Add(1, sc_nMaxEndpointAnswerBytes + 1); };

// BuildWithinBudget's reserve for an answer appended to one list.
template <class List>
auto RoomIn(List& list) {
  return [&list](std::size_t n) { list.reserve(list.size() + n); };
}

// Hands out an answer within the budget. bound(size) adds an upper bound on the answer to size;
// only where that passes the budget, count(size) adds the answer itself, which is refused
// (EndpointAnswerError, naming the call as name() says) when too large, and else reserve(n) makes
// room for its n endpoints. Then build() builds it: nothing of a refused answer is built.
template <class Bound, class Count, class Name, class Reserve, class Build>
void BuildWithinBudget(const Bound& bound, const Count& count, const Name& name, const Reserve& reserve,
                       const Build& build) {
  AnswerSize upper;
  bound(upper);
  if (!upper.Within()) {
    AnswerSize size;
    count(size);
    size.Check(name);
    reserve(size.Count());
  }
  build();
}

}  // namespace answerbudget
}  // namespace ql
