#pragma once  // HdStore.h: the HD store as HdLib's sources reach it: lookups hand out a record with its entry

// A lookup by id or a box search finds a record in its tile, and hands out the tile's entry of it
// beside it (IndexedLink, LinkParts.h): the queries carry that pair, and never ask the store again
// for a record they hold. Only a record handed in bare (the static entry points given a
// `const HdLink*`) is looked for in the store, at a bounded cost (IndexedBare).

#include <cstddef>
#include <vector>

#include "CoordSys.h"
#include "HdTypes.h"
#include "LinkSummary.h"
#include "Singleton.h"
#include "World.h"
#include "internal/LinkParts.h"

namespace ql {
namespace hdstore {

using linkparts::IndexedLink;
using HdStore = Singleton<HdWorld, NewHdWorld>;

// The store as it is: null before Init, never created here.
inline HdWorld* Store() { return HdStore().operator->(); }

// The record HdLib::GetLinkData(id) gives (from the last tile the id lists, loading the listed
// tiles), with that tile's entry of it; no link where GetLinkData gives none.
inline IndexedLink FindLink(const HdLinkId& id) {
  HdWorld* store = Store();
  return store == nullptr ? IndexedLink{} : linkparts::WithEntry(store->GetNodeEntry(id));
}

// A bare record of at most this many edges is searched: as quick as finding its entry.
constexpr std::size_t kSearchedEdges = 16;

// A record handed in bare, with its entry where a cached tile its id lists holds it under its own
// id; else alone (searched). Nothing is loaded. A record of more than kSearchedEdges edges tries the
// tile GetLinkData reads (the id's last listed tile) first, and then, while its id lists no more
// tiles than it has edges, each other listed tile once: never more probes of the store than a
// search of its edges would read.
IndexedLink IndexedBareLong(const HdLink* link);  // one of more than kSearchedEdges edges
inline IndexedLink IndexedBare(const HdLink* link) {
  return link != nullptr && link->vctheEdge.size() > kSearchedEdges ? IndexedBareLong(link)
                                                                    : IndexedLink{link, nullptr};
}

// The bare forms of the edge lookups (HdLib::GetEdgeIndexById, GetEdgeById).
inline int EdgeIndexById(const HdLink* link, long edgeId) {
  return linkparts::EdgeIndexById(IndexedBare(link), edgeId);
}
inline const HdEdge* EdgeById(const HdLink* link, long edgeId) {
  return linkparts::EdgeById(IndexedBare(link), edgeId);
}

// Ascending by link id, once each, whatever the heap layout. Of a box search's entries of one id
// (CollectEntriesInRect: tile after tile), the one a lookup of its own id reads (HdLib::GetLinkData:
// the record the id's last listed tile holds under it) stays; where the box holds no such entry,
// the one of the greatest TileId (of two in one tile, the later in its record map). Of the links a
// walk found, listed under one id more than once, the last listed stays.
void SortOncePerId(std::vector<const LinkSummary*>& entries);
void SortOncePerId(std::vector<IndexedLink>& links);

// The entries of the links with a quadtree entry inside the box of half-sizes w, h around p (P2R),
// ascending by id and once each (HdLib::GetDataNearby's links, through their entries); links is
// replaced. False (links emptied) when there is none, and without a tile read when there is no
// store, p is not finite, lies at or beyond a pole or the box would name too many tiles.
bool SummariesNearby(const Point& p, float w, float h, std::vector<const LinkSummary*>& links);

}  // namespace hdstore
}  // namespace ql
