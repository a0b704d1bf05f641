// Lookups inside a link on links whose edge lists are long (HostileWalks.h): a lane's edge is
// found through the index its tile made when it was built, so doubling the edges no lane names
// adds next to nothing to a walk's work, and building the tile costs in proportion to the edges.
// A query carries the entry its lookup found, so the walks look nothing up in the store for a
// record they hold, and a record handed in bare costs as much whatever the length of its id's tile
// list. Work is what the lookups count (testhook::CountedSteps, CountedStoreLookups), never time
// (figures: bench/bench_hostile_lookups.cpp).

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "HdLib.h"
#include "HostileWalks.h"
#include "LinkSummary.h"
#include "MapBuilder.h"
#include "Singleton.h"
#include "World.h"
#include "internal/TestHooks.h"

namespace {

using qlhostile::LaneIdOf;

// The smaller of each pair of edge counts; every shape is written with kExtra and 2 * kExtra.
constexpr std::size_t kExtra = 2000;

// Link ids of the shapes below: the first of each pair has kExtra extra edges, the second twice as
// many; each shape takes two ids.
enum Shape : long {
  kClosed = 10,  // 8 closed lanes, listed kListings times by each of kPreLanes lanes
  kClosed2 = 20,
  kWidePre = 30,  // a predecessor of kPreLanes lanes, all leading in, with the extra edges
  kWidePre2 = 40,
  kWideNext = 50,  // a successor of 8 crossable lanes with the extra edges
  kWideNext2 = 60,
};
constexpr int kPreLanes = 16;
constexpr int kListings = 16;

// Links of 17 edges (15 without geometry before the lane's two), whose ids list 256 tiles: 255 small
// tiles without records (loaded with the map) and then their own (kOwnLast), or their own first
// (kOwnFirst); and the same shape whose id lists its own tile alone (kOwnOnly).
enum LongList : long { kOwnLast = 900, kOwnFirst = 901, kOwnOnly = 902 };
constexpr std::size_t kListedTiles = 256;

std::vector<ql::HdLink> Links() {
  const ql::Point& o = qltest::kOrigin;
  std::vector<ql::HdLink> links;
  for (auto shape : {
           qlhostile::ClosedLinkListedOften(o, kPreLanes, kListings, kExtra, kClosed),
           qlhostile::ClosedLinkListedOften(o, kPreLanes, kListings, 2 * kExtra, kClosed2),
           qlhostile::WidePredecessorManyEdges(o, kPreLanes, kExtra, kWidePre),
           qlhostile::WidePredecessorManyEdges(o, kPreLanes, 2 * kExtra, kWidePre2),
           qlhostile::WideSuccessorManyEdges(o, 8, kExtra, kWideNext),
           qlhostile::WideSuccessorManyEdges(o, 8, 2 * kExtra, kWideNext2),
       }) {
    for (ql::HdLink& link : shape) links.push_back(std::move(link));
  }
  return links;
}

qlw::TileMap Tiles() {
  std::vector<ql::HdLink> links = Links();
  for (const long id : {kOwnLast, kOwnFirst, kOwnOnly}) {
    ql::HdLink link = qlhostile::Road(qltest::kOrigin, id, 0.0, 2, 20.0);
    qlhostile::PrependExtraEdges(link, 14);
    links.push_back(std::move(link));
  }
  qlw::TileMap tiles = qlw::BuildTiles(links, 5);
  std::vector<ql::TileId> small;
  for (std::size_t i = 0; i + 1 < kListedTiles; ++i) small.push_back(ql::TileId(7000 + static_cast<int>(i), 100));
  for (auto& [own, content] : tiles) {
    const auto lengthen = [&small, own = own](ql::HdLinkId& id) {
      if (id.lValue == kOwnLast) {
        id.vcttiTileIds = small;
        id.vcttiTileIds.push_back(own);
      } else if (id.lValue == kOwnFirst) {
        id.vcttiTileIds = {own};
        id.vcttiTileIds.insert(id.vcttiTileIds.end(), small.begin(), small.end());
      }
    };
    for (ql::HdLinkId& key : content.m_keys) lengthen(key);
    for (ql::HdLink& link : content.m_values) lengthen(link.liId);
  }
  for (const ql::TileId& t : small) tiles[t] = ql::HdSerializeData();
  return tiles;
}

const qltest::WrittenMap& Map() {
  static const qltest::WrittenMap map("test_LinkLookups", Tiles(), 5, "config_binary.json");
  return map;
}

const ql::HdLib& Lib() {
  Map();
  return *ql::HdLib::GetInstance();
}

ql::LaneEndpoint From(long link) {
  ql::LaneEndpoint e;
  e.liLinkId = Map().Stored(link).liId;
  e.liLaneId = LaneIdOf(link * 10000 + 1);
  return e;
}

// The work call() counts.
template <class Call>
std::size_t Work(Call&& call) {
  ql::testhook::StartCounting();
  const std::size_t before = ql::testhook::CountedSteps();
  call();
  return ql::testhook::CountedSteps() - before;
}

// The probes of the store's tile map call() made for records already in hand.
template <class Call>
std::size_t StoreLookups(Call&& call) {
  ql::testhook::StartCounting();
  const std::size_t before = ql::testhook::CountedStoreLookups();
  call();
  return ql::testhook::CountedStoreLookups() - before;
}

// A call's work on the shape with kExtra extra edges and on the one with twice as many: the second
// may not grow by more than a fraction of the edges added. A walk that searched the edge list once
// per lane or listing would add the added edges once per lookup.
void ExpectEdgesAddLittle(std::size_t small, std::size_t large) {
  EXPECT_GT(small, 0u) << "the lookups counted nothing";
  EXPECT_LE(large, 2 * small);
  EXPECT_LE(large - std::min(large, small), kExtra / 4) << small << " -> " << large;
}

TEST(LinkLookups, PredecessorWalkAsksEveryListingWithoutReadingTheEdges) {
  const ql::HdLib& lib = Lib();
  std::vector<ql::LaneEndpoint> small, large;
  bool foundSmall = true, foundLarge = true;
  const std::size_t w1 = Work([&] { foundSmall = lib.GetPreEndpoints(From(kClosed), small); });
  const std::size_t w2 = Work([&] { foundLarge = lib.GetPreEndpoints(From(kClosed2), large); });
  // Lane 8 reaches lane 1 only across closed edges: no predecessor leads in.
  EXPECT_FALSE(foundSmall);
  EXPECT_FALSE(foundLarge);
  EXPECT_TRUE(small.empty());
  EXPECT_TRUE(large.empty());
  // Every listing was asked: at least one lookup each.
  EXPECT_GE(w1, std::size_t{kPreLanes} * kListings);
  ExpectEdgesAddLittle(w1, w2);
}

TEST(LinkLookups, PredecessorWalkReadsEachLanesEdgesOnce) {
  const ql::HdLib& lib = Lib();
  std::vector<ql::LaneEndpoint> small, large;
  const std::size_t w1 = Work([&] { EXPECT_TRUE(lib.GetPreEndpoints(From(kWidePre), small)); });
  const std::size_t w2 = Work([&] { EXPECT_TRUE(lib.GetPreEndpoints(From(kWidePre2), large)); });
  // Into the one lane from each of kPreLanes crossable lanes, directly or by lane changes: the same
  // moves whatever the edge count.
  ASSERT_EQ(small.size(), large.size());
  EXPECT_GE(small.size(), std::size_t{kPreLanes});
  for (std::size_t i = 0; i < small.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(small[i].nFromSeqNum, large[i].nFromSeqNum);
    EXPECT_EQ(small[i].nToSeqNum, large[i].nToSeqNum);
    EXPECT_EQ(static_cast<long>(small[i].liLaneId) % 10000, static_cast<long>(large[i].liLaneId) % 10000);
  }
  ExpectEdgesAddLittle(w1, w2);
}

TEST(LinkLookups, SuccessorWalkTriesEveryPairWithoutReadingTheEdges) {
  const ql::HdLib& lib = Lib();
  std::vector<ql::LaneEndpoint> small, large;
  const std::size_t w1 = Work([&] { EXPECT_TRUE(lib.GetNextLaneEndpoints(From(kWideNext), small)); });
  const std::size_t w2 = Work([&] { EXPECT_TRUE(lib.GetNextLaneEndpoints(From(kWideNext2), large)); });
  // Each of the 8 crossable lanes continues the lane and reaches every other: 64 moves, the same
  // whatever the edge count.
  ASSERT_EQ(small.size(), 64u);
  ASSERT_EQ(large.size(), 64u);
  for (std::size_t i = 0; i < small.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(small[i].nFromSeqNum, large[i].nFromSeqNum);
    EXPECT_EQ(small[i].nToSeqNum, large[i].nToSeqNum);
  }
  ExpectEdgesAddLittle(w1, w2);
}

TEST(LinkLookups, AttributeQueriesFindTheLanesEdgeThroughTheIndex) {
  const ql::HdLib& lib = Lib();
  const ql::HdLinkId id = Map().Stored(kWideNext2 + 1).liId;
  int cross = -1;
  long edgeId = 0;
  const std::size_t work = Work([&] {
    ASSERT_TRUE(lib.GetLaneEdgeId(id, 3, true, edgeId));
    ASSERT_TRUE(lib.GetLaneEdgeCrossType(id, 3, true, cross));
  });
  EXPECT_EQ(cross, ql::sc_nCrossDirec_BidirecAble);
  EXPECT_EQ(edgeId, (kWideNext2 + 1) * 10000 + 5002);
  EXPECT_LE(work, 64u) << "the edge was searched for along the list";
}

// The static lookups on a bare link: a record of the store through its tile's index, a caller's copy
// (which no tile holds) by a search; both count what they examine, and the first edge of an id wins.
TEST(LinkLookups, BareLinkLookupsGoThroughTheIndexOfTheirTile) {
  Lib();
  const ql::HdLink* stored = ql::HdLib::GetInstance()->GetLinkData(Map().Stored(kWidePre2 + 1).liId);
  ASSERT_NE(stored, nullptr);
  const std::size_t n = stored->vctheEdge.size();
  const long last = stored->vctheEdge.back().lId;  // the last edge: a search reads every edge first
  ql::HdLink copy = *stored;

  int atStored = -1, atCopy = -1;
  const std::size_t indexed = Work([&] { atStored = ql::HdLib::GetEdgeIndexById(stored, last); });
  const std::size_t searched = Work([&] { atCopy = ql::HdLib::GetEdgeIndexById(&copy, last); });
  EXPECT_EQ(atStored, static_cast<int>(n) - 1);
  EXPECT_EQ(atCopy, static_cast<int>(n) - 1);
  EXPECT_GE(indexed, 1u);
  EXPECT_LE(indexed, static_cast<std::size_t>(std::log2(static_cast<double>(n))) + 3);
  EXPECT_GE(searched, n);

  EXPECT_EQ(ql::HdLib::GetEdgeById(stored, last), &stored->vctheEdge.back());
  EXPECT_EQ(ql::HdLib::GetEdgeIndexById(stored, 424242), -1);
  EXPECT_EQ(ql::HdLib::GetEdgeCross(stored, last), ql::sc_nCrossDirec_BidirecAble);
  EXPECT_EQ(ql::HdLib::GetEdgeCross(stored, 424242), -1);
}

// A tile's index keeps the first edge of an id, as the search does.
TEST(LinkLookups, TheFirstEdgeOfAnIdWins) {
  ql::HdLink link = qlhostile::Road(qltest::kOrigin, 7, 0.0, 2, 20.0);
  qlhostile::PrependExtraEdges(link, 40);
  link.vctheEdge[3].lId = link.vctheEdge.back().lId;  // the last edge's id, 3rd from the front
  link.vctheEdge[3].nCross = ql::sc_nCrossDirec_Unable;
  std::map<ql::HdLinkId, ql::HdLink> records{{link.liId, link}};
  ql::LinkSummaryTable table;
  table.Build(records);
  const ql::LinkSummary& entry = table[0];
  const long id = link.vctheEdge.back().lId;
  EXPECT_EQ(ql::FindEdgeIndex(entry.pEdgeKeys, entry.nEdgeKeys, id), 3);
  EXPECT_EQ(ql::FindEdgeIndex(entry.pEdgeKeys, entry.nEdgeKeys, -1), 0);
  EXPECT_EQ(ql::FindEdgeIndex(entry.pEdgeKeys, entry.nEdgeKeys, 12345), -1);
  EXPECT_EQ(entry.pLanes[1].nRight, 3);  // lane 2's right edge is that id
  EXPECT_EQ(ql::HdLib::GetEdgeIndexById(&link, id), 3);
}

// Building a tile's summaries reads each edge a bounded number of times: twice the edges, at most
// twice the work, and the lanes' edges are not searched for along the list.
TEST(LinkLookups, BuildingTheIndexCostsInProportionToTheEdges) {
  const auto buildWork = [](std::size_t extra) {
    ql::HdLink link = qlhostile::Road(qltest::kOrigin, 7, 0.0, 256, 2560.0);
    qlhostile::PrependExtraEdges(link, extra);
    std::map<ql::HdLinkId, ql::HdLink> records{{link.liId, link}};
    ql::LinkSummaryTable table;
    const std::size_t work = Work([&] { table.Build(records); });
    const ql::LinkSummary& entry = table[0];
    for (std::size_t k = 0; k < 256; ++k) {
      EXPECT_EQ(entry.pLanes[k].nLeft, static_cast<std::int32_t>(extra + k));
      EXPECT_EQ(entry.pLanes[k].nRight, static_cast<std::int32_t>(extra + k + 1));
    }
    return work;
  };
  const std::size_t w1 = buildWork(kExtra);
  const std::size_t w2 = buildWork(2 * kExtra);
  EXPECT_GE(w1, kExtra);  // each edge is read once into the index
  EXPECT_LE(w2, 2 * w1);
  EXPECT_LE(w2 - w1, 2 * kExtra) << w1 << " -> " << w2;  // searching per lane would add 512 x kExtra
}

// Every line of every loaded tile carries its plane coordinates once Init has returned: no request
// pays for a tile's lines, and no two requests work them out at once.
TEST(LinkLookups, PlaneCoordinatesAreWorkedOutWhenTheTileIsBuilt) {
  Lib();
  using HdStore = ql::Singleton<ql::HdWorld, ql::NewHdWorld>;
  const ql::HdWorld* store = HdStore().operator->();
  ASSERT_NE(store, nullptr);
  ASSERT_FALSE(store->GetTiles().empty());
  std::size_t lines = 0;
  for (const auto& [id, tile] : store->GetTiles()) {
    const ql::LinkSummaryTable& table = tile->GetRecordTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
      const ql::HdLink& link = *table[i].pRecord;
      for (std::size_t e = 0; e < link.vctheEdge.size(); ++e) {
        if (link.vctheEdge[e].vctvdGeoLink.empty()) continue;
        EXPECT_NE(table[i].pEdgeLines[e].xy, nullptr) << "link " << link.liId.lValue << " edge " << e;
        ++lines;
      }
      for (std::size_t k = 0; k < link.vcthlLane.size(); ++k) {
        if (link.vcthlLane[k].vctvdGeoLink.empty()) continue;
        EXPECT_NE(table[i].pLaneLines[k].xy, nullptr) << "link " << link.liId.lValue << " lane " << k;
        ++lines;
      }
    }
  }
  EXPECT_GT(lines, 0u);
}

// The walks hold each record with the entry its lookup found: on links of thousands of edges (which
// a bare record would have looked up in the store) they probe the store for none of them.
TEST(LinkLookups, WalksMakeNoStoreLookupsForTheRecordsTheyHold) {
  const ql::HdLib& lib = Lib();
  struct Walk {
    const char* name;
    long from;
    long manyEdges;  // the link of many edges the walk reads
    bool (*run)(const ql::HdLib&, const ql::LaneEndpoint&, std::size_t&);
  };
  const auto pre = [](const ql::HdLib& l, const ql::LaneEndpoint& e, std::size_t& n) {
    std::vector<ql::LaneEndpoint> out;
    const bool found = l.GetPreEndpoints(e, out);
    n = out.size();
    return found;
  };
  const auto next = [](const ql::HdLib& l, const ql::LaneEndpoint& e, std::size_t& n) {
    std::vector<ql::LaneEndpoint> out;
    const bool found = l.GetNextLaneEndpoints(e, out);
    n = out.size();
    return found;
  };
  const auto nextLinks = [](const ql::HdLib& l, const ql::LaneEndpoint& e, std::size_t& n) {
    std::vector<ql::LinkEndpoint> out;
    const bool found = l.GetNextLinkEndpoints(e, out);
    n = out.size();
    return found;
  };
  const Walk walks[] = {
      {"PreEndpointsThroughAWidePredecessor", kWidePre2, kWidePre2 + 1, pre},
      {"PreEndpointsIntoAClosedLink", kClosed2, kClosed2, pre},
      {"NextLaneEndpointsThroughAWideSuccessor", kWideNext2, kWideNext2 + 1, next},
      {"NextLinkEndpointsOfAWideSuccessor", kWideNext2, kWideNext2 + 1, nextLinks},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.name);
    ASSERT_GT(Map().Stored(w.manyEdges).vctheEdge.size(), 2 * kExtra);
    std::size_t answer = 0;
    EXPECT_EQ(StoreLookups([&] { w.run(lib, From(w.from), answer); }), 0u);
    EXPECT_GT(answer + (w.from == kClosed2 ? 1 : 0), 0u);
  }
}

// A record handed in bare to the static entry points is looked for in the store at a cost that does
// not grow with its id's tile list. Listing 256 tiles, its own last (where a lookup by id finds it),
// it costs what the same shape whose id lists its own tile alone costs, beyond a probe or two; its
// own first, or as a caller's copy that no tile holds, no more than that shape's copy, whose edges
// are searched. The answers are the same whichever way the record came.
TEST(LinkLookups, BareRecordsCostTheSameWhateverTheirTileLists) {
  Lib();
  struct Call {
    const char* name;
    std::size_t (*run)(const ql::HdLink*);  // an answer, as a number
  };
  const Call calls[] = {
      {"GetEdgeIndexById",
       [](const ql::HdLink* l) {
         return static_cast<std::size_t>(ql::HdLib::GetEdgeIndexById(l, l->vctheEdge.back().lId));
       }},
      {"GetEdgeById",
       [](const ql::HdLink* l) {
         return static_cast<std::size_t>(ql::HdLib::GetEdgeById(l, l->vctheEdge.back().lId) - l->vctheEdge.data());
       }},
      {"GetEdgeCross",
       [](const ql::HdLink* l) {
         return static_cast<std::size_t>(ql::HdLib::GetEdgeCross(l, l->vctheEdge.back().lId));
       }},
      {"IsPointInLane",
       [](const ql::HdLink* l) {
         return static_cast<std::size_t>(ql::HdLib::IsPointInLane(qltest::kOrigin, l, l->vcthlLane.back()));
       }},
      {"IsReachable",
       [](const ql::HdLink* l) {
         return static_cast<std::size_t>(ql::HdLib::IsReachable(l, l->vcthlLane[0].liId, l->vcthlLane[1].liId));
       }},
      {"GenCrossable",
       [](const ql::HdLink* l) {
         std::map<int, const ql::HdLane*> lanes;
         std::vector<std::vector<int>> right, left;
         ql::HdLib::GenCrossable(l, lanes, right, left);
         return right.size() * 10 + left.size();
       }},
  };
  // The record in its tile (a lookup by the id of kOwnFirst reads the last listed tile, which lacks
  // it; a box search finds it).
  const auto stored = [](long value) -> const ql::HdLink* {
    using HdStore = ql::Singleton<ql::HdWorld, ql::NewHdWorld>;
    for (const auto& [id, tile] : HdStore()->GetTiles()) {
      for (const auto& [key, record] : tile->GetNodes()) {
        if (key.lValue == value) return &record;
      }
    }
    return nullptr;
  };
  const ql::HdLink* ownOnly = stored(kOwnOnly);
  ASSERT_NE(ownOnly, nullptr);
  ASSERT_EQ(ownOnly->vctheEdge.size(), 17u);
  const ql::HdLink ownOnlyCopy = *ownOnly;
  constexpr std::size_t kProbes = 2;  // of the store's tile map
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    std::size_t expected = 0;
    const std::size_t base = Work([&] { expected = c.run(ownOnly); });
    const std::size_t baseCopy = Work([&] { EXPECT_EQ(c.run(&ownOnlyCopy), expected); });
    for (const long value : {kOwnLast, kOwnFirst}) {
      SCOPED_TRACE(value);
      const ql::HdLink* link = stored(value);
      ASSERT_NE(link, nullptr);
      ASSERT_EQ(link->liId.vcttiTileIds.size(), kListedTiles);
      const ql::HdLink copy = *link;
      std::size_t work = 0, copyWork = 0;
      const std::size_t lookups = StoreLookups([&] { work = Work([&] { EXPECT_EQ(c.run(link), expected); }); });
      const std::size_t copyLookups =
          StoreLookups([&] { copyWork = Work([&] { EXPECT_EQ(c.run(&copy), expected); }); });
      EXPECT_LE(work, (value == kOwnLast ? base : baseCopy) + kProbes);
      EXPECT_LE(copyWork, baseCopy + kProbes);
      EXPECT_LE(lookups, 1u);
      EXPECT_LE(copyLookups, 1u);
    }
  }
}

}  // namespace
