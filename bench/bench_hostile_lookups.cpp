// Links whose own lists are long (HostileWalks.h: edges that no lane names, stored before the
// link's own; a lane line of millions of vertices that no box search reaches), at sizes up to the
// largest binary tile the memory bound accepts: loading each (Init), and the calls that look a
// lane's edge up once per lane, listing or pair of lanes, or that meet the tile first. Each call's
// time and the most heap it held (qlbench::TimeAndHeapPerCall); loading is set against an ordinary
// tile of about the same size.
//
//   BM_ClosedListedOften_GetPreEndpoints/lanes/listings/edges   8 closed lanes, each of a
//                          predecessor's lanes listing lane 8 that often; into lane 1
//   BM_WidePredecessorManyEdges_*/edges      a predecessor of 256 crossable lanes, all leading in
//   BM_WideSuccessorManyEdges_GetNextLaneEndpoints/edges   a successor of 8 crossable lanes
//   BM_FarLaneLine_*/vertices                a lane line (2 values a vertex) far from the request
//   BM_OrdinaryTile_Init/megabytes           links of 4 lanes and 20-vertex lines, one tile
//   BM_LongTileLists_*                       20,000 links of 17 edges holding one spot, each id
//                          listing 255 other loaded tiles (of 4,096 small ones) before its own: the
//                          link form of GetLocateEndpoints (HdLib's and the facade's), IsPointInLane
//                          on each of the 20,000 records, GetEdgeById on one of them; and
//                          BM_OneTileList_GetEdgeById on a link of the same shape whose id lists
//                          its own tile alone
//
// Each shape is a project of its own (binary tiles, written once per process, in a tile of its
// own), loaded by Init the first time a benchmark asks for it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "HdLib.h"
#include "HeapPerCall.h"
#include "HostileWalks.h"
#include "MapConfig.h"
#include "MapLib.h"
#include "Quietly.h"
#include "TileWriter.h"

namespace {

// Writes the tiles' binary files and a configuration for them into a fresh directory.
std::string WriteBinaryProject(const qlw::TileMap& tiles, const std::string& name) {
  std::string dir = (std::filesystem::temp_directory_path() / ("ql_bench_" + name + "_XXXXXX")).string();
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  std::filesystem::create_directories(dir + "/hd/binary");
  std::filesystem::create_directories(dir + "/hd/json");
  for (const auto& [id, content] : tiles) {
    std::ofstream(dir + "/hd/binary/" + qlw::TileFileName(id), std::ios::binary) << qlw::EncodeBinary(content);
  }
  std::ofstream(dir + "/config_binary.json") << qlw::ConfigJson(2, false, "hd/json/", "hd/binary/", 5);
  return dir;
}

std::size_t Bytes(const qlw::TileMap& tiles) {
  std::size_t n = 0;
  for (const auto& entry : tiles) n += qlw::EncodeBinary(entry.second).size();
  return n;
}

// A shape's project: written once, loaded by the first Init asked of it; its start endpoint.
struct Project {
  std::string dir;
  std::size_t bytes = 0;
  bool loaded = false;
  ql::LaneEndpoint start;  // link kStart, lane kStart * 10000 + 1, its id as written
};

constexpr long kStart = 10;  // every shape starts at link 10

// Each shape in a tile of its own: origins 0.1 degrees apart, away from tile borders.
ql::Point Origin(int shape) { return ql::Point(117.31 + 0.1 * shape, 39.21, 0.0); }

// Every shape's project, by name (one map for all shapes: each takes the next origin).
std::map<std::string, Project>& Projects() {
  static std::map<std::string, Project> projects;
  return projects;
}

// The project named `key`, made by make(origin) (tiles, as qlw::BuildTiles builds them) once.
template <class Make>
Project& Shape(const std::string& key, Make&& make) {
  std::map<std::string, Project>& projects = Projects();
  auto found = projects.find(key);
  if (found != projects.end()) return found->second;
  const qlw::TileMap tiles = make(Origin(static_cast<int>(projects.size()) + 1));
  Project p;
  p.dir = WriteBinaryProject(tiles, "lookups");
  p.bytes = Bytes(tiles);
  for (const auto& entry : tiles) {
    for (const ql::HdLink& link : entry.second.m_values) {
      if (link.liId.lValue != kStart) continue;
      p.start.liLinkId = link.liId;
      p.start.liLaneId = qlhostile::LaneIdOf(kStart * 10000 + 1);
    }
  }
  return projects.emplace(key, std::move(p)).first->second;
}

void Load(Project& project) {
  if (project.loaded) return;
  qlbench::Quietly([&] { ql::HdLib::GetInstance()->Init(project.dir + "/", "config_binary.json"); });
  project.loaded = true;
  std::error_code ec;
  std::filesystem::remove_all(project.dir, ec);
}

// Init of the project, once (a loaded tile is not read again), with its time and heap.
void TimedInit(benchmark::State& state, Project& project) {
  qlbench::TimeAndHeapPerCall(state, [&] { Load(project); });
  state.counters["tile_MB"] = static_cast<double>(project.bytes) / 1e6;
}

using Walk = bool (ql::HdLib::*)(const ql::LaneEndpoint&, std::vector<ql::LaneEndpoint>&) const;

void Walking(benchmark::State& state, Project& project, Walk walk) {
  Load(project);
  const ql::HdLib& lib = *ql::HdLib::GetInstance();
  qlbench::TimeAnswerAndHeapPerCall(state, [&] {
    std::vector<ql::LaneEndpoint> out;
    (lib.*walk)(project.start, out);
    return out.size();
  });
}

std::string Key(const char* name, const benchmark::State& state) {
  std::string key = name;
  for (std::size_t i = 0; i < 3; ++i) {
    key += "/";
    key += std::to_string(state.range(i));
  }
  return key;
}

// ---- the shapes ---------------------------------------------------------------------------------

Project& ClosedListedOften(const benchmark::State& state) {
  return Shape(Key("closed", state), [&](const ql::Point& o) {
    return qlw::BuildTiles(
        qlhostile::ClosedLinkListedOften(o, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                         static_cast<std::size_t>(state.range(2)), kStart),
        5);
  });
}

Project& WidePredecessor(const benchmark::State& state) {
  return Shape(Key("widepre", state), [&](const ql::Point& o) {
    return qlw::BuildTiles(
        qlhostile::WidePredecessorManyEdges(o, 256, static_cast<std::size_t>(state.range(0)), kStart), 5);
  });
}

Project& WideSuccessor(const benchmark::State& state) {
  return Shape(Key("widenext", state), [&](const ql::Point& o) {
    return qlw::BuildTiles(
        qlhostile::WideSuccessorManyEdges(o, 8, static_cast<std::size_t>(state.range(0)), kStart), 5);
  });
}

// Link kStart of 4 lanes at the origin, whose lane 2's line is replaced, after the quadtree was
// built, by `vertices` vertices of two values 500 m to 1.5 km north: no box around the origin
// reaches them, and no request reads them.
Project& FarLaneLine(const benchmark::State& state) {
  return Shape(Key("farline", state), [&](const ql::Point& o) {
    qlw::TileMap tiles = qlw::BuildTiles({qlhostile::Road(o, kStart, 0.0, 4, 40.0)}, 5);
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    for (auto& entry : tiles) {
      for (ql::HdLink& link : entry.second.m_values) {
        std::vector<std::vector<double>>& line = link.vcthlLane[1].vctvdGeoLink;
        const std::vector<double> a = qlhostile::Vertex(o, 0.0, 500.0);
        const std::vector<double> b = qlhostile::Vertex(o, 0.0, 1500.0);
        line.assign(n, std::vector<double>(2));
        for (std::size_t k = 0; k < n; ++k) {
          const double t = static_cast<double>(k) / static_cast<double>(n);
          line[k] = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])};
        }
      }
    }
    return tiles;
  });
}

// Links of 4 lanes with 20-vertex lines on a grid 30 m apart, about `megabytes` MB of binary tile.
Project& OrdinaryTile(const benchmark::State& state) {
  return Shape(Key("ordinary", state), [&](const ql::Point& o) {
    const auto link = [&o](long id, double x, double y) {
      ql::HdLink l = qlhostile::Road(o, id, x, 4, 40.0);
      const auto densify = [&](std::vector<std::vector<double>>& line, double lx) {
        line.clear();
        for (int k = 0; k < 20; ++k) line.push_back(qlhostile::Vertex(o, lx, y + 0.5 * k));
      };
      densify(l.vctvdGeoLink, x);
      for (std::size_t e = 0; e < l.vctheEdge.size(); ++e) densify(l.vctheEdge[e].vctvdGeoLink, x + 3.5 * e);
      for (std::size_t k = 0; k < l.vcthlLane.size(); ++k)
        densify(l.vcthlLane[k].vctvdGeoLink, x + 3.5 * k + 1.75);
      return l;
    };
    const std::size_t perLink = qlw::EncodeBinary(link(1, 0, 0)).size() * 2;  // with its quadtree pairs
    const std::size_t count = static_cast<std::size_t>(state.range(0)) * 1000000 / perLink;
    std::vector<ql::HdLink> links;
    const std::size_t side = 30;  // links per row: 30 x 30 m cells inside the tile
    for (std::size_t i = 0; i < count; ++i) {
      links.push_back(link(kStart + static_cast<long>(i), 30.0 * static_cast<double>(i % side) - 450.0,
                           10.0 * static_cast<double>(i / side) - 500.0));
    }
    return qlw::BuildTiles(links, 5);
  });
}

// Link `id` at the spot o: one lane between edges 5 m west and east of o, 20 m long, and 15 edges
// without geometry before them (17 edges: a lane's edge looked up by a search reads them all).
ql::HdLink SeventeenEdges(const ql::Point& o, long id) {
  ql::HdLink link;
  link.liId.lValue = id;
  link.dLength = 20.0;
  link.vctvdGeoLink = {qlhostile::Vertex(o, 0, -10), qlhostile::Vertex(o, 0, 10)};
  for (const double x : {-5.0, 5.0}) {
    ql::HdEdge edge;
    edge.lId = x < 0 ? 1 : 2;
    edge.vctvdGeoLink = {qlhostile::Vertex(o, x, -10), qlhostile::Vertex(o, x, 10)};
    link.vctheEdge.push_back(edge);
  }
  qlhostile::PrependExtraEdges(link, 15);
  ql::HdLane lane;
  lane.liId.lValue = id * 10 + 1;
  lane.nSeqNum = 1;
  lane.nWidth = 10000;
  lane.nDirection = 2;
  lane.lLeftEdgeId = 1;
  lane.lRightEdgeId = 2;
  lane.vctvdGeoLink = link.vctvdGeoLink;
  link.vcthlLane.push_back(lane);
  return link;
}

constexpr long kLongLists = 20000;  // links kStart to kStart + kLongLists - 1
constexpr long kOneTileLink = 5;    // the same shape, its id listing its own tile alone

// kLongLists links at one spot in one tile, each id listing 255 of 4,096 small loaded tiles (no
// records; 64 x 64 tiles far away) before its own; and link kOneTileLink beside them.
Project& LongTileLists() {
  return Shape("longlists", [](const ql::Point& o) {
    std::vector<ql::HdLink> links;
    for (long i = 0; i < kLongLists; ++i) links.push_back(SeventeenEdges(o, kStart + i));
    links.push_back(SeventeenEdges(o, kOneTileLink));
    qlw::TileMap tiles = qlw::BuildTiles(links, 5);
    std::vector<ql::TileId> small;
    for (int col = 0; col < 64; ++col) {
      for (int row = 0; row < 64; ++row) small.push_back(ql::TileId(7000 + col, 100 + row));
    }
    for (auto& [own, content] : tiles) {
      const auto lengthen = [&, own = own](ql::HdLinkId& id) {
        if (id.lValue == kOneTileLink) return;
        const std::size_t i = static_cast<std::size_t>(id.lValue - kStart);
        id.vcttiTileIds.clear();
        for (std::size_t k = 0; k < 255; ++k) id.vcttiTileIds.push_back(small[(i * 255 + k) % small.size()]);
        id.vcttiTileIds.push_back(own);
      };
      for (ql::HdLinkId& key : content.m_keys) lengthen(key);
      for (ql::HdLink& link : content.m_values) lengthen(link.liId);
    }
    for (const ql::TileId& t : small) tiles[t] = ql::HdSerializeData();
    return tiles;
  });
}

// The spot all kLongLists links hold, and the links found around it (every one of them).
const ql::Point& LongListsSpot() {
  static const ql::Point spot = [] {
    Project& project = LongTileLists();
    Load(project);
    const ql::HdLink* link = ql::HdLib::GetInstance()->GetLinkData(project.start.liLinkId);
    if (link == nullptr) std::abort();
    return ql::Point(link->vcthlLane[0].vctvdGeoLink[0][0], link->vcthlLane[0].vctvdGeoLink[0][1] + 3e-5, 0.0);
  }();
  return spot;
}

// ---- benchmarks ---------------------------------------------------------------------------------

void BM_ClosedListedOften_GetPreEndpoints(benchmark::State& state) {
  Walking(state, ClosedListedOften(state), &ql::HdLib::GetPreEndpoints);
}
void BM_WidePredecessorManyEdges_Init(benchmark::State& state) { TimedInit(state, WidePredecessor(state)); }
void BM_WidePredecessorManyEdges_GetPreEndpoints(benchmark::State& state) {
  Walking(state, WidePredecessor(state), &ql::HdLib::GetPreEndpoints);
}
void BM_WideSuccessorManyEdges_GetNextLaneEndpoints(benchmark::State& state) {
  Walking(state, WideSuccessor(state), &ql::HdLib::GetNextLaneEndpoints);
}
void BM_FarLaneLine_Init(benchmark::State& state) { TimedInit(state, FarLaneLine(state)); }
// The first lane search of a request into the tile after Init.
void BM_FarLaneLine_FirstLaneSearch(benchmark::State& state) {
  Project& project = FarLaneLine(state);
  Load(project);
  const ql::HdLib& lib = *ql::HdLib::GetInstance();
  const ql::HdLink* link = lib.GetLinkData(project.start.liLinkId);
  if (link == nullptr) std::abort();
  const ql::Point where(link->vcthlLane[0].vctvdGeoLink[0][0], link->vcthlLane[0].vctvdGeoLink[0][1] + 2e-5, 0.0);
  qlbench::TimeAnswerAndHeapPerCall(state, [&] {
    std::vector<ql::LocatedLane> located;
    lib.GetLocateLanes(where, located);
    return located.size();
  });
}
void BM_OrdinaryTile_Init(benchmark::State& state) { TimedInit(state, OrdinaryTile(state)); }

void BM_LongTileLists_Init(benchmark::State& state) { TimedInit(state, LongTileLists()); }
void BM_LongTileLists_GetLocateEndpointsLink(benchmark::State& state) {
  const ql::Point& spot = LongListsSpot();
  const ql::HdLib& lib = *ql::HdLib::GetInstance();
  qlbench::TimeAnswerAndHeapPerCall(state, [&] {
    std::vector<ql::LinkEndpoint> out;
    lib.GetLocateEndpoints(spot, 20.0f, 20.0f, out);
    return out.size();
  });
}
void BM_LongTileLists_MapLibGetLocateEndpointsLink(benchmark::State& state) {
  const ql::Point& spot = LongListsSpot();
  const ql::MapLib facade;
  ql::MapConfig::route_rect_lon = 20.0;
  ql::MapConfig::route_rect_lat = 20.0;
  qlbench::TimeAnswerAndHeapPerCall(state, [&] {
    std::vector<ql::LinkEndpoint> out;
    facade.GetLocateEndpoints(spot, out);
    return out.size();
  });
}
void BM_LongTileLists_IsPointInLane(benchmark::State& state) {
  const ql::Point& spot = LongListsSpot();
  std::vector<const ql::HdLink*> links;
  ql::HdLib::GetInstance()->GetDataNearby(spot, 20.0f, 20.0f, links, ql::GetDataNearby_param{}, true);
  qlbench::TimeAnswerAndHeapPerCall(state, [&] {
    std::size_t holding = 0;
    for (const ql::HdLink* link : links) holding += ql::HdLib::IsPointInLane(spot, link, link->vcthlLane[0]);
    return holding;
  });
}
// One call per iteration, on the lane's right edge (the link's last).
void GetEdgeByIdOn(benchmark::State& state, const ql::HdLinkId& id) {
  LongListsSpot();
  const ql::HdLink* link = ql::HdLib::GetInstance()->GetLinkData(id);
  if (link == nullptr) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(ql::HdLib::GetEdgeById(link, 2));
  state.counters["tiles_listed"] = static_cast<double>(link->liId.vcttiTileIds.size());
}
void BM_LongTileLists_GetEdgeById(benchmark::State& state) {
  GetEdgeByIdOn(state, LongTileLists().start.liLinkId);
}
void BM_OneTileList_GetEdgeById(benchmark::State& state) {
  LongListsSpot();
  const ql::HdLink* any = ql::HdLib::GetInstance()->GetLinkData(LongTileLists().start.liLinkId);
  ql::HdLinkId id;
  id.lValue = kOneTileLink;
  id.vcttiTileIds = {any->liId.vcttiTileIds.back()};
  GetEdgeByIdOn(state, id);
}

}  // namespace

BENCHMARK(BM_ClosedListedOften_GetPreEndpoints)
    ->Args({256, 256, 30000})
    ->Args({256, 256, 100000})
    ->Args({16, 16, 1000000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidePredecessorManyEdges_Init)->Args({1000000, 0, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidePredecessorManyEdges_GetPreEndpoints)
    ->Args({1000000, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideSuccessorManyEdges_GetNextLaneEndpoints)
    ->Args({2000000, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FarLaneLine_Init)->Args({7500000, 0, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FarLaneLine_FirstLaneSearch)->Args({7500000, 0, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdinaryTile_Init)->Args({56, 0, 0})->Args({150, 0, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongTileLists_Init)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongTileLists_GetLocateEndpointsLink)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongTileLists_MapLibGetLocateEndpointsLink)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongTileLists_IsPointInLane)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongTileLists_GetEdgeById);
BENCHMARK(BM_OneTileList_GetEdgeById);
