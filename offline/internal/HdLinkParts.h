#pragma once  // HdLinkParts.h: the parts of a link that HdLib's queries read (internal to HdLib's sources)

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "HdTypes.h"
#include "LinkSummary.h"
#include "MapTypes.h"
#include "Singleton.h"
#include "World.h"
#include "internal/TestHooks.h"

namespace ql {
namespace linkparts {

using HdStore = Singleton<HdWorld, NewHdWorld>;

// The store as it is: null before Init, never created here.
inline HdWorld* Store() { return HdStore().operator->(); }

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

// ---- a link with its tile's index --------------------------------------------------------------------
//
// A link's lists are as long as its producer made them, so the lookups by id inside a link go
// through the index its tile made when it was built (LinkSummary: the edge ids in order, each
// lane's edges). A link the store does not hold (a caller's copy, or one kept under another key) has
// no index, and its lookups search its lists.

struct IndexedLink {
  const HdLink* link = nullptr;
  const LinkSummary* summary = nullptr;  // null: searched
};

// A record in hand with its entry, where one of the cached tiles its id lists holds it under its
// own id; else the record alone. Nothing is loaded.
inline IndexedLink Indexed(const HdLink* link) {
  HdWorld* store = Store();
  if (link == nullptr || store == nullptr) return {link, nullptr};
  const HdWorld::TileMap& tiles = store->GetTiles();
  for (const TileId& t : link->liId.vcttiTileIds) {
    const auto found = tiles.find(t);
    if (found == tiles.end() || !found->second) continue;
    const LinkSummary* entry = found->second->GetRecordTable().Find(link->liId.lValue);
    if (entry != nullptr && entry->pRecord == link) return {link, entry};
  }
  return {link, nullptr};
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

// The same for a lane of the link, given in place.
inline const HdEdge* LaneEdge(const IndexedLink& at, const HdLane& lane, bool left) {
  if (at.link == nullptr) return nullptr;
  const std::vector<HdLane>& lanes = at.link->vcthlLane;
  const std::less<const HdLane*> before;
  if (!lanes.empty() && !before(&lane, lanes.data()) && before(&lane, lanes.data() + lanes.size()))
    return LaneEdgeAt(at, static_cast<std::size_t>(&lane - lanes.data()), left);
  return EdgeById(at, left ? lane.lLeftEdgeId : lane.lRightEdgeId);
}

// A link of at most this many edges is searched: as quick as finding its index.
constexpr std::size_t kSearchedEdges = 16;

// The bare-link forms: a record of the store with more edges is looked up through its tile's index.
inline IndexedLink IndexedIfLong(const HdLink* link) {
  return link != nullptr && link->vctheEdge.size() > kSearchedEdges ? Indexed(link) : IndexedLink{link, nullptr};
}
inline int EdgeIndexById(const HdLink* link, long edgeId) { return EdgeIndexById(IndexedIfLong(link), edgeId); }
inline const HdEdge* EdgeById(const HdLink* link, long edgeId) { return EdgeById(IndexedIfLong(link), edgeId); }

// The shape of most attribute queries: given the part a lookup found (null: none), copy its
// field (a member pointer or a function of the part) into out and answer true; with no part,
// leave out as it was and answer false. A list or string output is thereby replaced as a whole.
template <class Part, class Field, class Out>
bool CopyOut(const Part* part, const Field& field, Out& out) {
  if (part == nullptr) return false;
  out = std::invoke(field, *part);
  return true;
}

// Ascending by link id; of links listed more than once, the first after sorting is kept.
inline void SortOncePerId(std::vector<const HdLink*>& links) {
  std::sort(links.begin(), links.end(), [](const HdLink* a, const HdLink* b) { return a->liId < b->liId; });
  links.erase(
      std::unique(links.begin(), links.end(), [](const HdLink* a, const HdLink* b) { return a->liId == b->liId; }),
      links.end());
}

// The haversine distance between two geometry tuples.
inline double TupleDis(const std::vector<double>& a, const std::vector<double>& b) {
  return PointsDis(Point(a), Point(b));
}

}  // namespace linkparts
}  // namespace ql
