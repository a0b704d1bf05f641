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

// Lists up to this long are sorted by insertion: a box search's or a walk's takes no memory.
constexpr std::size_t kInsertedAtMost = 32;

// Sorts stably by less: equal items keep their order.
template <class T, class Less>
void StableSort(std::vector<T>& items, const Less& less) {
  if (items.size() > kInsertedAtMost) {
    std::stable_sort(items.begin(), items.end(), less);
    return;
  }
  for (std::size_t i = 1; i < items.size(); ++i) {
    const T item = items[i];
    std::size_t j = i;
    for (; j > 0 && less(item, items[j - 1]); --j) items[j] = items[j - 1];
    items[j] = item;
  }
}

// Ascending by the id of each item's record, once each: of items with equal ids, the last that
// `preferred` accepts stays, or else the last in the list's order. Nothing depends on where the
// records lie in memory.
template <class T, class RecordOf, class Preferred>
void SortOnce(std::vector<T>& items, const RecordOf& recordOf, const Preferred& preferred) {
  // Link ids compare by lValue alone.
  const auto idOf = [&recordOf](const T& item) { return recordOf(item)->liId.lValue; };
  StableSort(items, [&idOf](const T& a, const T& b) { return idOf(a) < idOf(b); });
  std::size_t kept = 0;
  for (std::size_t first = 0; first < items.size();) {
    std::size_t end = first + 1;
    while (end < items.size() && idOf(items[end]) == idOf(items[first])) ++end;
    std::size_t keep = end - 1;
    if (end - first > 1) {
      for (std::size_t k = end; k-- > first;) {
        if (preferred(items[k])) {
          keep = k;
          break;
        }
      }
    }
    items[kept++] = items[keep];
    first = end;
  }
  items.resize(kept);
}

// Whether a box search's entry is the record a lookup of its own id reads: it lies in the last tile
// that id lists, under its own id.
bool ReadByItsOwnId(const LinkSummary* entry) {
  const std::vector<TileId>& listed = entry->pRecord->liId.vcttiTileIds;
  if (!entry->bKeyIsId || listed.empty()) return false;
  testhook::CountStoreLookup();
  const HdWorld::TileMap& tiles = Store()->GetTiles();
  const auto found = tiles.find(listed.back());
  return found != tiles.end() && found->second && found->second->IsOwnRecord(*entry);
}

}  // namespace

IndexedLink IndexedBareLong(const HdLink* link) {
  const IndexedLink bare{link, nullptr};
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
  // The entries come tile after tile in TileId order: the last of equal ones lies in the greatest.
  SortOnce(
      entries, [](const LinkSummary* e) { return e->pRecord; }, ReadByItsOwnId);
}

void SortOncePerId(std::vector<IndexedLink>& links) {
  SortOnce(
      links, [](const IndexedLink& l) { return l.link; }, [](const IndexedLink&) { return false; });
}

bool SummariesNearby(const Point& p, float w, float h, std::vector<const LinkSummary*>& links) {
  HdWorld* store = Store();
  if (store == nullptr || !IsOnEarth(p)) {
    links.clear();
    return false;
  }
  store->CollectEntriesInRect(P2R(p, w, h), links);
  if (links.empty()) return false;
  SortOncePerId(links);
  return true;
}

}  // namespace hdstore
}  // namespace ql
