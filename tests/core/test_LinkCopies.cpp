// A link stored in two tiles whose copies differ: the box searches keep the copy a lookup by id
// gives (GetLinkData: the record of the id's last listed tile), or where that tile lies outside
// the box or fails, the copy of the greatest TileId among the box's tiles, whatever the heap
// layout. The checks run in child processes of this test under different layouts: the tiles loaded
// in TileId order or the other way round, and glibc's per-thread cache of small blocks on or off.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FileSys.h"
#include "HdLib.h"
#include "MapBuilder.h"
#include "TestFiles.h"
#include "TileWriter.h"

namespace {

namespace fs = std::filesystem;
using qltest::GeoLink;

// Tile columns 5819 and 5820 meet at longitude 116.40 (0.02-degree tiles); row 1995 holds 39.905.
constexpr double kBorder = 116.40;
constexpr double kLat = 39.905;
const ql::TileId kWest(5819, 1995);
const ql::TileId kEast(5820, 1995);
const ql::TileId kFurtherEast(5821, 1995);  // written for no link: a tile that fails

// Links across the border: kListed lists both tiles (west, then east: a lookup reads the east
// copy); kUnread lists them and then kFurtherEast, whose file is missing (a lookup finds nothing).
constexpr long kListed = 7;
constexpr long kUnread = 9;

// A line of 51 vertices along latitude lat, 50 m each side of the border.
GeoLink Line(double lat) {
  GeoLink line;
  for (int i = 0; i <= 50; ++i) line.push_back({kBorder - 6e-4 + 2.4e-5 * i, lat, 0.0});
  return line;
}

// One lane between edges 2 m north and south of its line.
ql::HdLink Road(long id, double lat) {
  ql::HdLink link = qltest::Link(id, Line(lat));
  qltest::AddEdge(link, id * 10 + 1, Line(lat + 1.8e-5));
  qltest::AddEdge(link, id * 10 + 2, Line(lat - 1.8e-5));
  ql::HdLane& lane = qltest::AddLane(link, id * 10 + 5, 1, 3500, id * 10 + 1, id * 10 + 2, Line(lat));
  lane.nDirection = ql::sc_nLaneDirec_AlongLine;
  link.dLength = 100.0;
  return link;
}

// Each tile's copy of a link tells which tile it lies in: its length 1000 + the tile's column.
double LengthIn(const ql::TileId& t) { return 1000.0 + t.nLonId; }

qlw::TileMap Tiles() {
  qlw::TileMap tiles = qlw::BuildTiles({Road(kListed, kLat), Road(kUnread, kLat + 1.2e-4)}, 5);
  for (auto& [tile, content] : tiles) {
    for (ql::HdLink& link : content.m_values) {
      link.dLength = LengthIn(tile);
      if (link.liId.lValue == kUnread) link.liId.vcttiTileIds = {kWest, kEast, kFurtherEast};
    }
    for (ql::HdLinkId& key : content.m_keys) {
      if (key.lValue == kUnread) key.vcttiTileIds = {kWest, kEast, kFurtherEast};
    }
  }
  return tiles;
}

ql::HdLinkId IdOf(long value, std::vector<ql::TileId> tiles) { return qltest::LinkId(value, std::move(tiles)); }

// The checks, in a child process (QL_COPIES_ORDER: "west-first" loads the tiles at Init,
// "east-first" loads the east tile at Init and the west one on demand).
TEST(LinkCopies, DISABLED_BoxSearchesKeepTheCopyALookupReads) {
  const char* order = std::getenv("QL_COPIES_ORDER");
  ASSERT_NE(order, nullptr);
  qltest::TempDir dir("link_copies");
  const qlw::TileMap tiles = qlw::WriteTiles(dir.str(), Tiles(), 5);
  ASSERT_EQ(tiles.size(), 2u);
  const fs::path binary = dir.path() / "hd" / "binary";
  const fs::path west = binary / qlw::TileFileName(kWest);
  const fs::path aside = dir.path() / "west-tile";
  if (std::string(order) == "east-first") fs::rename(west, aside);
  ql::HdLib& lib = *ql::HdLib::GetInstance();
  testing::internal::CaptureStdout();
  lib.Init(dir.str() + "/", "config_binary.json");
  testing::internal::GetCapturedStdout();
  if (std::string(order) == "east-first") fs::rename(aside, west);  // read by the first box search

  const ql::Point p(kBorder - 1e-5, kLat, 0.0);  // 20 m boxes around it reach both tiles
  std::vector<const ql::HdLink*> nearby;
  ASSERT_TRUE(lib.GetDataNearby(p, 20.0f, 20.0f, nearby, ql::GetDataNearby_param{}, true));
  const ql::HdLink* looked = lib.GetLinkData(IdOf(kListed, {kWest, kEast}));
  ASSERT_NE(looked, nullptr);
  EXPECT_EQ(looked->dLength, LengthIn(kEast));
  EXPECT_EQ(lib.GetLinkData(IdOf(kUnread, {kWest, kEast, kFurtherEast})), nullptr);
  ASSERT_EQ(nearby.size(), 2u);
  EXPECT_EQ(nearby[0], looked) << "kept the copy of length " << nearby[0]->dLength;
  EXPECT_EQ(nearby[1]->dLength, LengthIn(kEast)) << "the greatest tile's copy where no lookup reads one";

  // The searches over the box: the lane search, the endpoint searches.
  std::vector<ql::LocatedLane> located;
  ASSERT_TRUE(lib.GetLocateLanes(p, located));
  for (const ql::LocatedLane& at : located) {
    if (at.pLink->liId.lValue == kListed) {
      EXPECT_EQ(at.pLink, looked);
    }
  }
  ql::Point foot;
  ql::LinkEndpoint nearest;
  double distance = 0;
  ASSERT_TRUE(lib.GetNearestEndpoint(p, 20.0f, 20.0f, foot, nearest, distance));
  EXPECT_EQ(nearest.liLinkId.lValue, kListed);
  EXPECT_EQ(nearest.dLinkLength, LengthIn(kEast));
  std::vector<ql::LinkEndpoint> holding;
  ASSERT_TRUE(lib.GetLocateEndpoints(p, 20.0f, 20.0f, holding));
  ASSERT_EQ(holding.size(), 1u);
  EXPECT_EQ(holding[0].dLinkLength, LengthIn(kEast));
  std::vector<ql::Point> feet;
  std::vector<ql::LaneEndpoint> lanes;
  std::vector<double> distances;
  ASSERT_TRUE(lib.GetNearEndpoints(p, 20.0f, 20.0f, feet, lanes, distances));
  for (const ql::LaneEndpoint& e : lanes) EXPECT_EQ(e.dLinkLength, LengthIn(kEast)) << e.liLinkId.lValue;
}

// Runs the checks in a child process with these settings; its report goes to this one's console.
int RunChecks(const std::string& settings) {
  return qltest::RunInOwnProcess("LinkCopies.DISABLED_BoxSearchesKeepTheCopyALookupReads", settings,
                                 "--gtest_also_run_disabled_tests");
}

TEST(LinkCopies, TheSameCopyUnderEveryHeapLayout) {
  const char* const layouts[] = {
      "QL_COPIES_ORDER=west-first",
      "QL_COPIES_ORDER=east-first",
      "QL_COPIES_ORDER=west-first GLIBC_TUNABLES=glibc.malloc.tcache_count=0",
      "QL_COPIES_ORDER=east-first GLIBC_TUNABLES=glibc.malloc.tcache_count=0",
  };
  for (const char* layout : layouts) EXPECT_EQ(RunChecks(layout), 0) << layout << " (its report is above)";
}

}  // namespace
