#pragma once  // LinkParts.h: the parts of a link a query reads, and a link with the entry its tile made of it

// Below the store: the records and their tiles' summaries (LinkSummary.h) alone. How a query comes
// by a record and its entry (a lookup by id, a box search, or a bare record handed in) is
// HdStore.h's.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "HdTypes.h"
#include "LinkSummary.h"
#include "internal/TestHooks.h"

namespace ql {
namespace linkparts {

// ---- lookups: the part of a link a query reads; null when it is missing, or the link is ------------

// Lane n of the link by position (n - 1); null for n outside 1 to the lane count.
inline const HdLane* LaneAt(const HdLink* link, int laneNum) {
  if (link == nullptr || laneNum < 1 || static_cast<std::size_t>(laneNum) > link->vcthlLane.size()) return nullptr;
  return &link->vcthlLane[static_cast<std::size_t>(laneNum) - 1];
}

// The link's first lane, in stored order, that `match` accepts.
template <class Match>
const HdLane* FirstLane(const HdLink* link, const Match& match) {
  if (link == nullptr) return nullptr;
  const auto found = std::find_if(link->vcthlLane.begin(), link->vcthlLane.end(), match);
  testhook::Count(static_cast<std::size_t>(found - link->vcthlLane.begin()) + 1);
  return found == link->vcthlLane.end() ? nullptr : &*found;
}

// The first lane with that id (compared as long).
inline const HdLane* LaneById(const HdLink* link, const HdLaneId& laneId) {
  const long wanted = laneId;
  return FirstLane(link, [wanted](const HdLane& lane) { return static_cast<long>(lane.liId) == wanted; });
}

// The edge at that position of vctheEdge.
inline const HdEdge* EdgeAt(const HdLink* link, int index) {
  if (link == nullptr || index < 0 || static_cast<std::size_t>(index) >= link->vctheEdge.size()) return nullptr;
  return &link->vctheEdge[static_cast<std::size_t>(index)];
}

// The shape of most attribute queries: given the part a lookup found (null: none), copy its
// field (a member pointer or a function of the part) into out and answer true; with no part,
// leave out as it was and answer false. A list or string output is thereby replaced as a whole.
template <class Part, class Field, class Out>
bool CopyOut(const Part* part, const Field& field, Out& out) {
  if (part == nullptr) return false;
  out = std::invoke(field, *part);
  return true;
}

// ---- a link with its tile's entry --------------------------------------------------------------------
//
// A link's lists are as long as its producer made them, so the lookups by id inside a link go
// through the index its tile made when it was built (LinkSummary: the edge ids in order, each
// lane's edges). A lookup that finds a record hands out its entry beside it, and the query carries
// both from there on. A record without an entry (a caller's copy, or one its tiles do not hold
// under its own id) is searched.

struct IndexedLink {
  const HdLink* link = nullptr;
  const LinkSummary* summary = nullptr;  // the entry of link in its tile; null: searched
};

// The record an entry summarises, with it; no link for null.
inline IndexedLink WithEntry(const LinkSummary* entry) {
  return entry == nullptr ? IndexedLink{} : IndexedLink{entry->pRecord, entry};
}

// The position in vctheEdge of the first edge with that lId; -1 when none has it or there is no
// link (HdLib::GetEdgeIndexById). Counts what it examines (testhook::Count).
inline int EdgeIndexById(const IndexedLink& at, long edgeId) {
  if (at.link == nullptr) return -1;
  if (at.summary != nullptr) return FindEdgeIndex(at.summary->pEdgeKeys, at.summary->nEdgeKeys, edgeId);
  const std::vector<HdEdge>& edges = at.link->vctheEdge;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].lId == edgeId) {
      testhook::Count(i + 1);
      return static_cast<int>(i);
    }
  }
  testhook::Count(edges.size() + 1);
  return -1;
}

// The first edge with that lId.
inline const HdEdge* EdgeById(const IndexedLink& at, long edgeId) {
  const int index = EdgeIndexById(at, edgeId);
  return index < 0 ? nullptr : &at.link->vctheEdge[static_cast<std::size_t>(index)];
}

// The left or right edge of the lane at position k of vcthlLane: read from the lane's summary where
// the link has one.
inline const HdEdge* LaneEdgeAt(const IndexedLink& at, std::size_t k, bool left) {
  if (at.link == nullptr || k >= at.link->vcthlLane.size()) return nullptr;
  if (at.summary != nullptr) {
    testhook::Count(1);
    const std::int32_t index = left ? at.summary->pLanes[k].nLeft : at.summary->pLanes[k].nRight;
    return index < 0 ? nullptr : &at.link->vctheEdge[static_cast<std::size_t>(index)];
  }
  const HdLane& lane = at.link->vcthlLane[k];
  return EdgeById(at, left ? lane.lLeftEdgeId : lane.lRightEdgeId);
}

// The same for a lane of the link, given in place; a lane held elsewhere (a caller's copy) has its
// edges looked up by id.
inline const HdEdge* LaneEdge(const IndexedLink& at, const HdLane& lane, bool left) {
  if (at.link == nullptr) return nullptr;
  const std::vector<HdLane>& lanes = at.link->vcthlLane;
  const std::less<const HdLane*> before;
  if (!lanes.empty() && !before(&lane, lanes.data()) && before(&lane, lanes.data() + lanes.size()))
    return LaneEdgeAt(at, static_cast<std::size_t>(&lane - lanes.data()), left);
  return EdgeById(at, left ? lane.lLeftEdgeId : lane.lRightEdgeId);
}

}  // namespace linkparts
}  // namespace ql
