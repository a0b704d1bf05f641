// HdStore.cpp: the HD store's lookups as HdLib's sources make them

#include "internal/HdStore.h"

#include <algorithm>
#include <cmath>

#include "internal/TestHooks.h"

namespace ql {
namespace hdstore {

namespace {

// A position a box can be drawn around: finite and short of the poles (at a pole every
// longitude is the same place). Any other names no tile and holds no lane, whatever the
// projection would make of it.
bool IsOnEarth(const Point& p) {
  return std::isfinite(p.dLon) && std::isfinite(p.dLat) && std::fabs(p.dLat) < 90.0;
}

bool SameTile(const TileId& a, const TileId& b) { return !(a < b) && !(b < a); }  // TileId has no ==

// Ascending by the id of each item's record, once each: of items with equal ids, the first after
// sorting stays.
template <class T, class RecordOf>
void SortOnce(std::vector<T>& items, const RecordOf& recordOf) {
  std::sort(items.begin(), items.end(),
            [&recordOf](const T& a, const T& b) { return recordOf(a)->liId < recordOf(b)->liId; });
  items.erase(std::unique(items.begin(), items.end(),
                          [&recordOf](const T& a, const T& b) { return recordOf(a)->liId == recordOf(b)->liId; }),
              items.end());
}

}  // namespace

IndexedLink IndexedBare(const HdLink* link) {
  const IndexedLink bare{link, nullptr};
  if (link == nullptr || link->vctheEdge.size() <= kSearchedEdges) return bare;
  const HdWorld* store = Store();
  const std::vector<TileId>& listed = link->liId.vcttiTileIds;
  if (store == nullptr || listed.empty()) return bare;
  const HdWorld::TileMap& tiles = store->GetTiles();
  const auto entryIn = [&](const TileId& t) -> const LinkSummary* {
    testhook::CountStoreLookup();
    const auto found = tiles.find(t);
    if (found == tiles.end() || !found->second) return nullptr;
    const LinkSummary* entry = found->second->GetRecordTable().Find(link->liId.lValue);
    return entry != nullptr && entry->pRecord == link ? entry : nullptr;
  };
  // The tile a lookup by id reads the record from: where the records handed out lie.
  if (const LinkSummary* entry = entryIn(listed.back())) return {link, entry};
  if (listed.size() > link->vctheEdge.size()) return bare;
  std::vector<TileId> others(listed.begin(), listed.end() - 1);
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end(), SameTile), others.end());
  for (const TileId& t : others) {
    if (SameTile(t, listed.back())) continue;  // tried first
    if (const LinkSummary* entry = entryIn(t)) return {link, entry};
  }
  return bare;
}

void SortOncePerId(std::vector<const LinkSummary*>& entries) {
  SortOnce(entries, [](const LinkSummary* e) { return e->pRecord; });
}

void SortOncePerId(std::vector<IndexedLink>& links) {
  SortOnce(links, [](const IndexedLink& l) { return l.link; });
}

bool SummariesNearby(const Point& p, float w, float h, std::vector<const LinkSummary*>& links) {
  links.clear();
  HdWorld* store = Store();
  if (store == nullptr || !IsOnEarth(p)) return false;
  store->CollectEntriesInRect(P2R(p, w, h), links);
  if (links.empty()) return false;
  SortOncePerId(links);
  return true;
}

}  // namespace hdstore
}  // namespace ql
