#pragma once  // AnswerBudget.h: what an endpoint answer weighs, and the one way a walk or search hands it out

// An endpoint walk or search hands out at most sc_nMaxEndpointAnswerBytes (LinkLimits.h) per call.
// Every call with that budget goes the same way (AnswerBudget): a cheap upper bound, where it has
// one, and only where that bound passes the budget the answer counted, refused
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

// AnswerBudget's reserve for an answer appended to one list.
template <class List>
auto RoomIn(List& list) {
  return [&list](std::size_t n) { list.reserve(list.size() + n); };
}

// The steps of AnswerBudget after its bound, each offering the next step alone.
class ReservedAnswer {
 public:
  // build() builds the answer.
  template <class F>
  void Build(const F& build) const {
    build();
  }
};

class CountedAnswer {
 public:
  CountedAnswer(bool counted, std::size_t count) : m_bCounted(counted), m_nCount(count) {}
  // reserve(n) makes room for the n endpoints of an answer that was counted (and passed).
  template <class F>
  ReservedAnswer Reserve(const F& reserve) const {
    if (m_bCounted) reserve(m_nCount);
    return ReservedAnswer();
  }

 private:
  bool m_bCounted;
  std::size_t m_nCount;
};

template <class Name>
class BoundedAnswer {
 public:
  BoundedAnswer(const Name& name, bool within) : m_name(name), m_bWithin(within) {}
  // count(size) adds the answer itself to size, only where the bound did not keep it within the
  // budget; an answer over the budget is refused there (EndpointAnswerError, naming the call as
  // name() says), before anything of it is built.
  template <class F>
  CountedAnswer Count(const F& count) const {
    if (m_bWithin) return CountedAnswer(false, 0);
    AnswerSize size;
    count(size);
    size.Check(m_name);
    return CountedAnswer(true, size.Count());
  }

 private:
  Name m_name;
  bool m_bWithin;
};

// Hands out an answer within the budget, in named steps that come in this order only:
//
//   AnswerBudget([&] { return "GetPreEndpoints into lane 7"; })  // names the call where it is refused
//       .Bound([&](AnswerSize& bound) { ... })  // an upper bound on the answer, or .Unbounded()
//       .Count([&](AnswerSize& size) { ... })   // the answer, counted where the bound passes the budget
//       .Reserve(RoomIn(out))                   // room for a counted answer's endpoints
//       .Build([&] { ... });                    // the answer: nothing of a refused one is built
template <class Name>
class AnswerBudget {
 public:
  explicit AnswerBudget(const Name& name) : m_name(name) {}
  // bound(size) adds an upper bound on the answer to size, cheaper to reach than the answer.
  template <class F>
  BoundedAnswer<Name> Bound(const F& bound) const {
    AnswerSize upper;
    bound(upper);
    return BoundedAnswer<Name>(m_name, upper.Within());
  }
  // For a call without a bound cheaper than counting its answer: it is always counted.
  BoundedAnswer<Name> Unbounded() const { return BoundedAnswer<Name>(m_name, false); }

 private:
  Name m_name;
};

}  // namespace answerbudget
}  // namespace ql
