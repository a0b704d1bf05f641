// Bit-identity of every public query family of HdLib and MapLib (location, attributes by id and by
// record, edge lookups on stored links and on callers' copies, the walks and the lane reasoning
// under them, the endpoint searches and what they read of an endpoint's link), over the sample map,
// the dense city with its lanes connected, and the hostile link shapes of HostileWalks.h and
// HostileTiles.h: one digest per family and map, against digests recorded from the code before the
// queries came to carry their tile's entry. On these maps every copy of a link (a link stored in
// two tiles) is the same, so which copy a box search keeps does not show.
//
// The HD store is one per process, so each map is a case of its own; ctest runs each case in a
// process of its own, and a run of the whole binary hands every case after the first to a fresh
// process (as test_AnswerDigest does).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DenseCity.h"
#include "Digest.h"
#include "HdLib.h"
#include "HostileTiles.h"
#include "HostileWalks.h"
#include "MapBuilder.h"
#include "MapConfig.h"
#include "MapLib.h"
#include "Singleton.h"
#include "TestFiles.h"
#include "TileWriter.h"
#include "World.h"

namespace {

namespace fs = std::filesystem;
using qltest::Digest;
using GeoLink = std::vector<std::vector<double>>;

// ---- the map as the queries see it ------------------------------------------------------------------

struct MapView {
  std::vector<const ql::HdLink*> links;  // GetLinkData of every id the store holds, ascending
  std::vector<ql::HdLinkId> ids;         // their ids, then ids no tile holds
  std::vector<ql::Point> positions;      // on and between lanes, then a few off the map
  // Per link (as links): the positions drawn from its own lanes.
  std::vector<std::vector<ql::Point>> near;
};

const ql::HdLib& Lib() { return *ql::HdLib::GetInstance(); }

ql::MapLib& Facade() {
  static ql::MapLib facade;
  return facade;
}

ql::Point Mid(const std::vector<double>& a, const std::vector<double>& b) {
  return ql::Point((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, 0.0);
}

// Every record the store holds under its own id, looked up as a caller would (GetLinkData of the
// record's id), once per id; positions from the lanes, at most `perLink` a link.
MapView ViewOfStore(std::size_t perLink) {
  using HdStore = ql::Singleton<ql::HdWorld, ql::NewHdWorld>;
  const ql::HdWorld* store = HdStore().operator->();
  MapView view;
  std::map<long, ql::HdLinkId> byValue;
  for (const auto& [tileId, tile] : store->GetTiles()) {
    for (const auto& [key, record] : tile->GetNodes()) {
      if (key.lValue == record.liId.lValue) byValue.emplace(key.lValue, record.liId);
    }
  }
  for (const auto& [value, id] : byValue) {
    const ql::HdLink* link = Lib().GetLinkData(id);
    if (link == nullptr) continue;
    view.links.push_back(link);
    view.ids.push_back(id);
    std::vector<ql::Point> near;
    for (const ql::HdLane& lane : link->vcthlLane) {
      const GeoLink& line = lane.vctvdGeoLink;
      if (line.size() >= 2) {
        near.push_back(Mid(line[line.size() / 2 - 1], line[line.size() / 2]));
        near.push_back(ql::Point(line.front()));
      }
      if (near.size() >= perLink) break;
    }
    if (link->vctvdGeoLink.size() >= 2) near.push_back(Mid(link->vctvdGeoLink[0], link->vctvdGeoLink[1]));
    view.positions.insert(view.positions.end(), near.begin(), near.end());
    view.near.push_back(near);
  }
  // Ids no tile holds: a tile list naming a loaded tile, one naming none, and none at all.
  ql::HdLinkId missing;
  missing.lValue = 987654321;
  if (!view.ids.empty()) missing.vcttiTileIds = view.ids.front().vcttiTileIds;
  view.ids.push_back(missing);
  missing.vcttiTileIds = {ql::TileId(1, 1)};
  view.ids.push_back(missing);
  missing.vcttiTileIds.clear();
  view.ids.push_back(missing);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  view.positions.push_back(ql::Point(10.001, 20.001, 0));
  view.positions.push_back(ql::Point(nan, 39.9, 0));
  view.positions.push_back(ql::Point(116.4, 90.0, 0));
  return view;
}

// ---- what the digests read of an answer ----------------------------------------------------------------

void AddId(Digest& d, const ql::HdLinkId& id) {
  d.Int(id.lValue);
  d.Int(static_cast<int64_t>(id.vcttiTileIds.size()));
  for (const ql::TileId& t : id.vcttiTileIds) {
    d.Int(t.nLonId);
    d.Int(t.nLatId);
  }
}

void AddIds(Digest& d, const std::vector<ql::HdLinkId>& ids) {
  d.Int(static_cast<int64_t>(ids.size()));
  for (const ql::HdLinkId& id : ids) AddId(d, id);
}

void AddLaneIds(Digest& d, const std::vector<ql::HdLaneId>& ids) { d.Ints(qltest::Values(ids)); }

void AddEndpoint(Digest& d, const ql::LinkEndpoint& e) {
  d.Point(e.ptEnd);
  AddId(d, e.liLinkId);
  d.Int(e.liLaneId.lValue);
  d.Double(e.dLinkLength);
  d.Int(static_cast<int64_t>(e.vctptReserved.size()));
}

void AddEndpoint(Digest& d, const ql::LaneEndpoint& e) {
  AddEndpoint(d, static_cast<const ql::LinkEndpoint&>(e));
  d.Int(e.nFromSeqNum);
  d.Int(e.nReserved);
  d.Int(e.nToSeqNum);
}

template <class Endpoint>
void AddEndpoints(Digest& d, const std::vector<Endpoint>& out) {
  d.Int(static_cast<int64_t>(out.size()));
  for (const Endpoint& e : out) AddEndpoint(d, e);
}

// What a record handed out in place is: its id and whatever tells copies apart.
void AddRecord(Digest& d, const ql::HdLink* link) {
  if (link == nullptr) {
    d.Int(-1);
    return;
  }
  AddId(d, link->liId);
  d.Double(link->dLength);
  d.Int(static_cast<int64_t>(link->vcthlLane.size()));
  d.Int(static_cast<int64_t>(link->vctheEdge.size()));
}

// The position of a part in its list, -1 for null.
template <class T>
int64_t IndexIn(const T* part, const std::vector<T>& list) {
  return part == nullptr ? -1 : part - list.data();
}

// Runs call, recording the exception it raised, if any.
template <class Call>
void Guarded(Digest& d, Call&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    d.Text(std::string("raised: ") + e.what());
  }
}

// The lane ids of a link, then one it lacks.
std::vector<ql::HdLaneId> LaneIdsOf(const ql::HdLink& link) {
  std::vector<ql::HdLaneId> ids;
  for (const ql::HdLane& lane : link.vcthlLane) ids.push_back(lane.liId);
  ids.push_back(qltest::LaneId(-4242));
  return ids;
}

// The edge ids of a link, then one it lacks.
std::vector<long> EdgeIdsOf(const ql::HdLink& link) {
  std::vector<long> ids;
  for (const ql::HdEdge& edge : link.vctheEdge) ids.push_back(edge.lId);
  ids.push_back(-4242);
  return ids;
}

// The records GenPreEndpoints makes of a link's lanes (the lanes with geometry, by number).
std::map<int, ql::HdLib::LaneEndpointExt> ExtOf(const ql::HdLink& link) {
  std::map<int, ql::HdLib::LaneEndpointExt> byNumber;
  for (const ql::HdLane& lane : link.vcthlLane) {
    if (lane.vctvdGeoLink.empty()) continue;
    ql::HdLib::LaneEndpointExt e;
    e.ptEnd = ql::Point(lane.vctvdGeoLink.back());
    e.liLinkId = link.liId;
    e.liLaneId = lane.liId;
    e.nFromSeqNum = e.nToSeqNum = e.nLaneSeqNum = lane.nSeqNum;
    e.dLinkLength = link.dLength;
    e.ptStart = ql::Point(lane.vctvdGeoLink.front());
    e.bCanLeft = ql::HdLib::GetEdgeCross(&link, lane.lLeftEdgeId) == 2 ||
                 ql::HdLib::GetEdgeCross(&link, lane.lLeftEdgeId) == 3;
    e.bCanRight = ql::HdLib::GetEdgeCross(&link, lane.lRightEdgeId) == 2 ||
                  ql::HdLib::GetEdgeCross(&link, lane.lRightEdgeId) == 4;
    e.vctliNxtLanes = lane.vctliNxtLaneId;
    byNumber[lane.nSeqNum] = e;
  }
  return byNumber;
}

// ---- the query families ---------------------------------------------------------------------------------

void LocationAtPositions(const MapView& m, Digest& d) {
  const ql::HdLib& lib = Lib();
  for (const ql::Point& p : m.positions) {
    for (const float box : {3.0f, 20.0f}) {
      std::vector<const ql::HdLink*> links;
      d.Int(lib.GetDataNearby(p, box, box, links, ql::GetDataNearby_param{}, true));
      d.Int(static_cast<int64_t>(links.size()));
      for (const ql::HdLink* link : links) AddRecord(d, link);
    }
    std::vector<ql::HdLinkId> linkIds;
    std::vector<ql::HdLaneId> laneIds;
    d.Int(lib.GetLocateLanes(p, linkIds, laneIds));
    AddIds(d, linkIds);
    AddLaneIds(d, laneIds);
    std::vector<ql::LocatedLane> located;
    d.Int(lib.GetLocateLanes(p, located));
    for (const ql::LocatedLane& at : located) {
      AddRecord(d, at.pLink);
      d.Int(IndexIn(at.pLane, at.pLink->vcthlLane));
      d.Int(at.pLine != nullptr && at.pLine->xy != nullptr);
      // The located forms of the lookups answer as the plain ones.
      d.Int(lib.GetLinkData(at.pLink->liId, at) == lib.GetLinkData(at.pLink->liId));
      double azimuth = -1;
      d.Int(lib.GetLaneAzimuth(at.pLink->liId, at.pLane->liId, p, azimuth, at));
      d.Double(azimuth);
    }
    d.Int(lib.GetIsInCross(p));
    ql::Point foot;
    double distance = -1;
    d.Int(lib.GetNearestPointfromLaneGeo(p, foot, distance));
    d.Point(foot);
    d.Double(distance);
    std::vector<ql::HdLinkId> inRect(2);
    d.Int(lib.GetLinkIdsInRect(p, 20.0f, 20.0f, inRect, false));
    AddIds(d, inRect);
    for (const ql::HdLinkId& id : lib.GetNodeIdsInRect(ql::P2R(p, 10.0f, 10.0f))) d.Int(id.lValue);
    d.Int(lib.LoadTile(p, false));
  }
}

// Path lengths are sums of haversine distances, whose squares the sanitizer build takes through
// libm's pow where the other builds multiply: they may differ in the last bit from build to build,
// so they are compared to the micrometre.
void AddLength(Digest& d, double metres) { d.Double(std::round(metres * 1e6)); }

void PositionsAlongLinks(const MapView& m, Digest& d) {
  const ql::HdLib& lib = Lib();
  for (std::size_t i = 0; i < m.links.size(); ++i) {
    const ql::HdLink& link = *m.links[i];
    for (const ql::Point& p : m.near[i]) {
      double fromStart = -1, toEnd = -1;
      d.Int(lib.GetPosInHdLink(p, link.liId, fromStart, toEnd));
      AddLength(d, fromStart);
      AddLength(d, toEnd);
      Guarded(d, [&] {
        ql::HdLib::GetPosInGeoLink(p, link.vctvdGeoLink, fromStart, toEnd);
        AddLength(d, fromStart);
        AddLength(d, toEnd);
      });
    }
  }
}

// IsPointInLane on the stored record and on a caller's copy of it.
void PointInLane(const MapView& m, Digest& d) {
  for (std::size_t i = 0; i < m.links.size(); ++i) {
    const ql::HdLink copy = *m.links[i];
    for (const ql::HdLink* link : {m.links[i], &copy}) {
      for (const ql::HdLane& lane : link->vcthlLane) {
        for (const ql::Point& p : m.near[i]) d.Int(ql::HdLib::IsPointInLane(p, link, lane));
      }
    }
  }
  d.Int(ql::HdLib::IsPointInLane(m.positions.front(), nullptr, ql::HdLane()));
}

void LinkAttributesById(const MapView& m, Digest& d) {
  const ql::HdLib& lib = Lib();
  for (const ql::HdLinkId& id : m.ids) {
    double length = -1, angle = -1;
    int type = -1, speed = -1, rank = -1, lanes = -1, edges = -1, limit = -1;
    d.Int(lib.GetLinkLength(id, length));
    d.Double(length);
    d.Int(lib.GetLinkType(id, type));
    d.Int(lib.GetLinkStartAngle(id, angle));
    d.Double(angle);
    d.Int(lib.GetLinkSpeedLimit(id, speed));
    d.Int(lib.GetLinkRank(id, rank));
    d.Int(lib.GetLaneCnt(id, lanes));
    d.Int(lib.GetEdgeCnt(id, edges));
    d.Int(lib.GetLinkLimitValue(id, 1, limit));
    for (const int v : {type, speed, rank, lanes, edges, limit}) d.Int(v);
    std::vector<ql::HdLinkId> pre{qltest::LinkId(-1)}, nxt{qltest::LinkId(-1)};
    d.Int(lib.GetLinkPre(id, pre));
    d.Int(lib.GetLinkNext(id, nxt));
    AddIds(d, pre);
    AddIds(d, nxt);
    d.Int(lib.GetLinkPreNxt(id, pre, nxt));
    AddIds(d, pre);
    AddIds(d, nxt);
    GeoLink geo{{1.0}};
    d.Int(lib.GetGeoLink(id, geo));
    d.Geo(geo);
  }
}

void LaneAttributesByNumber(const MapView& m, Digest& d) {
  const ql::HdLib& lib = Lib();
  for (const ql::HdLinkId& id : m.ids) {
    const ql::HdLink* link = lib.GetLinkData(id);
    const int lanes = link == nullptr ? 1 : std::min(static_cast<int>(link->vcthlLane.size()), 30);
    for (int n = -1; n <= lanes + 1; ++n) {
      std::vector<ql::HdLinkId> nxt{qltest::LinkId(-1)};
      d.Int(lib.GetLinkNext(id, n, nxt));
      AddIds(d, nxt);
      int type = -1, width = -1;
      d.Int(lib.GetLaneType(id, n, type));
      d.Int(lib.GetLaneWidth(id, n, width));
      d.Int(type);
      d.Int(width);
      for (const bool left : {true, false}) {
        long edgeId = -1;
        int cross = -1;
        GeoLink geo{{1.0}};
        d.Int(lib.GetLaneEdgeId(id, n, left, edgeId));
        d.Int(lib.GetLaneEdgeCrossType(id, n, left, cross));
        d.Int(lib.GetLaneEdgeGeoLink(id, n, left, geo));
        d.Int(edgeId);
        d.Int(cross);
        d.Geo(geo);
      }
      std::vector<ql::HdLaneId> laneNext{qltest::LaneId(-1)};
      d.Int(lib.GetLaneNext(id, n, laneNext));
      AddLaneIds(d, laneNext);
      for (const char letter : {'A', 'B', 'C', 'D'}) d.Int(lib.IsLaneContainArrow(id, n, letter));
      ql::HdLaneId laneId = qltest::LaneId(-1);
      d.Int(lib.GetLaneId(id, n, laneId));
      d.Int(laneId.lValue);
      GeoLink geo{{1.0}};
      d.Int(lib.GetLaneGeoLink(id, n, geo));
      d.Geo(geo);
      ql::HdLane lane;
      d.Int(lib.GetLaneData(id, n, lane));
      d.Int(lane.liId.lValue);
      d.Int(lane.nSeqNum);
      d.Geo(lane.vctvdGeoLink);
      GeoLink overhead{{1.0}};
      d.Int(lib.GetOverHeadGeoLink(id, n, 0, overhead));
      d.Geo(overhead);
    }
  }
}

void LaneAttributesById(const MapView& m, Digest& d) {
  const ql::HdLib& lib = Lib();
  for (std::size_t i = 0; i < m.links.size(); ++i) {
    const ql::HdLinkId& id = m.ids[i];
    const ql::Point p = m.near[i].empty() ? m.positions.front() : m.near[i].front();
    for (const ql::HdLaneId& laneId : LaneIdsOf(*m.links[i])) {
      int number = -1;
      d.Int(lib.GetLaneNum(id, laneId, number));
      d.Int(number);
      std::vector<ql::HdLaneId> nxt{qltest::LaneId(-1)};
      d.Int(lib.GetLaneNext(id, laneId, nxt));
      AddLaneIds(d, nxt);
      GeoLink geo{{1.0}};
      d.Int(lib.GetLaneGeoLink(id, laneId, geo));
      d.Geo(geo);
      std::string arrows = "X";
      d.Int(lib.GetLaneArrow(id, laneId, arrows));
      d.Text(arrows);
      double v[4] = {-1, -1, -1, -1};
      d.Int(lib.GetLaneCurvature(id, laneId, p, v[0]));
      d.Int(lib.GetLaneRoll(id, laneId, p, v[1]));
      d.Int(lib.GetLanePitch(id, laneId, p, v[2]));
      d.Int(lib.GetLaneAzimuth(id, laneId, p, v[3]));
      for (const double x : v) d.Double(x);
    }
  }
}

void EdgeAndObjectAttributesById(const MapView& m, Digest& d) {
  const ql::HdLib& lib = Lib();
  for (std::size_t i = 0; i < m.links.size(); ++i) {
    const ql::HdLinkId& id = m.ids[i];
    const int edges = static_cast<int>(m.links[i]->vctheEdge.size());
    for (int k = -1; k <= edges; k += (edges > 40 ? 7 : 1)) {
      long edgeId = -1;
      d.Int(lib.GetEdgeId(id, k, edgeId));
      d.Int(edgeId);
    }
    for (const long edgeId : EdgeIdsOf(*m.links[i])) {
      int cross = -1, color = -1;
      GeoLink geo{{1.0}};
      d.Int(lib.GetEdgeCross(id, edgeId, cross));
      d.Int(lib.GetEdgeColor(id, edgeId, color));
      d.Int(lib.GetEdgeGeoLink(id, edgeId, geo));
      d.Int(cross);
      d.Int(color);
      d.Geo(geo);
    }
    for (int type = 0; type < 4; ++type) {
      GeoLink geo{{1.0}};
      d.Int(lib.GetStopLineGeoLink(id, type, geo));
      d.Geo(geo);
    }
    GeoLink geo;
    std::vector<int> types, shapes, values;
    std::vector<std::string> texts;
    std::vector<GeoLink> areas;
    d.Int(lib.GetTrafficLightGeoLink(id, 0, 0, geo));
    d.Int(lib.GetTrafficSign(id, types, shapes, values, texts, areas));
    d.Int(lib.GetTrafficSignGeoArea(id, 0, geo));
    if (!m.near[i].empty()) d.Int(lib.GetTrafficSign(m.near[i].front(), types, shapes, values, texts, areas));
  }
}

// The statics on a record in place: the stored record, a caller's copy and null.
void AttributesByRecord(const MapView& m, Digest& d) {
  const ql::HdLink* none = nullptr;
  for (std::size_t i = 0; i < m.links.size(); ++i) {
    const ql::HdLink copy = *m.links[i];
    const ql::Point p = m.near[i].empty() ? m.positions.front() : m.near[i].front();
    for (const ql::HdLink* link : {m.links[i], &copy, none}) {
      const ql::HdLink& lanesOf = link == nullptr ? copy : *link;
      int speed = -1, lanes = -1;
      d.Int(ql::HdLib::GetLinkSpeedLimit(link, speed));
      d.Int(ql::HdLib::GetLaneCnt(link, lanes));
      d.Int(speed);
      d.Int(lanes);
      for (const ql::HdLaneId& laneId : LaneIdsOf(lanesOf)) {
        int number = -1;
        double azimuth = -1;
        d.Int(ql::HdLib::GetLaneNum(link, laneId, number));
        d.Int(ql::HdLib::GetLaneAzimuth(link, laneId, p, azimuth));
        d.Int(number);
        d.Double(azimuth);
        d.Int(IndexIn(ql::HdLib::GetLaneById(link, laneId), lanesOf.vcthlLane));
      }
      for (int n = -1; n <= static_cast<int>(lanesOf.vcthlLane.size()) + 1 && n < 30; ++n)
        d.Int(IndexIn(ql::HdLib::GetLaneBySeqNum(link, n), lanesOf.vcthlLane));
      std::vector<const ql::HdLane*> in, out;
      d.Int(ql::HdLib::GetLanesInTypes({1, 7}, link, in));
      d.Int(ql::HdLib::GetLanesOutTypes({1}, link, out));
      for (const ql::HdLane* lane : in) d.Int(IndexIn(lane, lanesOf.vcthlLane));
      for (const ql::HdLane* lane : out) d.Int(IndexIn(lane, lanesOf.vcthlLane));
    }
  }
}

// The edge lookups on a bare link: the stored record (through its tile's index where it has many
// edges), a caller's copy (searched) and null, through HdLib and the facade.
void EdgeLookupsOnBareLinks(const MapView& m, Digest& d) {
  const ql::HdLink* none = nullptr;
  for (const ql::HdLink* stored : m.links) {
    const ql::HdLink copy = *stored;
    for (const ql::HdLink* link : {stored, &copy, none}) {
      const ql::HdLink& edgesOf = link == nullptr ? copy : *link;
      for (const long edgeId : EdgeIdsOf(edgesOf)) {
        d.Int(ql::HdLib::GetEdgeIndexById(link, edgeId));
        d.Int(IndexIn(ql::HdLib::GetEdgeById(link, edgeId), edgesOf.vctheEdge));
        d.Int(IndexIn(Facade().GetEdgeById(link, edgeId), edgesOf.vctheEdge));
        d.Int(ql::HdLib::GetEdgeCross(link, edgeId));
      }
    }
  }
}

void Walks(const MapView& m, Digest& d) {
  const ql::HdLib& lib = Lib();
  for (const ql::HdLinkId& id : m.ids) {
    ql::LinkEndpoint from;
    from.liLinkId = id;
    std::vector<ql::LinkEndpoint> next(1);
    Guarded(d, [&] { d.Int(lib.GetNextLinkEndpoints(from, next)); });
    AddEndpoints(d, next);
  }
  for (const ql::HdLink* link : m.links) {
    for (const ql::HdLaneId& laneId : LaneIdsOf(*link)) {
      ql::LaneEndpoint from;
      from.liLinkId = link->liId;
      from.liLaneId = laneId;
      std::vector<ql::LaneEndpoint> next, pre, facadePre(1);
      Guarded(d, [&] { d.Int(lib.GetNextLaneEndpoints(from, next)); });
      AddEndpoints(d, next);
      Guarded(d, [&] { d.Int(lib.GetPreEndpoints(from, pre)); });
      AddEndpoints(d, pre);
      Guarded(d, [&] { d.Int(Facade().GetPreEndpoints(from, facadePre)); });
      AddEndpoints(d, facadePre);
    }
  }
}

// The lane reasoning under the walks, on the stored record and on a caller's copy.
void LaneReasoning(const MapView& m, Digest& d) {
  for (const ql::HdLink* stored : m.links) {
    const ql::HdLink copy = *stored;
    for (const ql::HdLink* link : {stored, &copy}) {
      const std::vector<ql::HdLaneId> ids = LaneIdsOf(*link);
      const std::size_t step = ids.size() > 40 ? ids.size() / 20 : 1;  // wide links: a sample of pairs
      for (std::size_t a = 0; a < ids.size(); a += step) {
        for (std::size_t b = 0; b < ids.size(); ++b) d.Int(ql::HdLib::IsReachable(link, ids[a], ids[b]));
      }
      std::map<int, const ql::HdLane*> byNumber;
      std::vector<std::vector<int>> right{{99}}, left;
      ql::HdLib::GenCrossable(link, byNumber, right, left);
      for (const auto& [number, lane] : byNumber) {
        d.Int(number);
        d.Int(IndexIn(lane, link->vcthlLane));
      }
      for (const auto* groups : {&right, &left}) {
        d.Int(static_cast<int64_t>(groups->size()));
        for (const std::vector<int>& g : *groups) d.Ints(std::vector<long>(g.begin(), g.end()));
      }
      // Into every lane a lane of this link leads into.
      std::set<long> into;
      for (const ql::HdLane& lane : link->vcthlLane) {
        for (const ql::HdLaneId& nxt : lane.vctliNxtLaneId) into.insert(nxt.lValue);
      }
      const std::map<int, ql::HdLib::LaneEndpointExt> ext = ExtOf(*link);
      for (const long laneId : into) {
        std::vector<ql::LaneEndpoint> viaLinks, viaRecords;
        Guarded(d, [&] { ql::HdLib::GenPreEndpoints(qltest::LaneId(laneId), {link, nullptr}, viaLinks); });
        AddEndpoints(d, viaLinks);
        Guarded(d, [&] { ql::HdLib::GenPreRLanes(qltest::LaneId(laneId), link, ext, viaRecords); });
        AddEndpoints(d, viaRecords);
      }
    }
  }
}

void EndpointSearches(const MapView& m, Digest& d) {
  const ql::HdLib& lib = Lib();
  ql::MapConfig::route_rect_lon = 25.0;
  ql::MapConfig::route_rect_lat = 15.0;
  for (std::size_t i = 0; i < m.positions.size(); i += 2) {
    const ql::Point& p = m.positions[i];
    for (const float box : {4.0f, 30.0f}) {
      Guarded(d, [&] {
        std::vector<ql::LinkEndpoint> links(1);
        d.Int(lib.GetLocateEndpoints(p, box, box, links));
        AddEndpoints(d, links);
      });
      Guarded(d, [&] {
        std::vector<ql::LaneEndpoint> lanes;
        d.Int(lib.GetLocateEndpoints(p, box, box, lanes));
        AddEndpoints(d, lanes);
      });
      Guarded(d, [&] {
        std::vector<ql::Point> feet;
        std::vector<ql::LinkEndpoint> endpoints;
        std::vector<double> distances;
        d.Int(lib.GetNearEndpoints(p, box, box, feet, endpoints, distances));
        for (const ql::Point& f : feet) d.Point(f);
        AddEndpoints(d, endpoints);
        for (const double x : distances) d.Double(x);
      });
      Guarded(d, [&] {
        std::vector<ql::Point> feet;
        std::vector<ql::LaneEndpoint> endpoints;
        std::vector<double> distances;
        d.Int(lib.GetNearEndpoints(p, box, box, feet, endpoints, distances));
        for (const ql::Point& f : feet) d.Point(f);
        AddEndpoints(d, endpoints);
        for (const double x : distances) d.Double(x);
      });
      // The caller's values of the fields a search does not set stay.
      ql::Point foot(1, 2, 3);
      double distance = -1;
      ql::LinkEndpoint link;
      link.vctptReserved.resize(2);
      d.Int(lib.GetNearestEndpoint(p, box, box, foot, link, distance));
      d.Point(foot);
      AddEndpoint(d, link);
      d.Double(distance);
      ql::LaneEndpoint lane;
      lane.nReserved = 7;
      lane.liLaneId = qltest::LaneId(5);
      d.Int(lib.GetNearestEndpoint(p, box, box, foot, lane, distance));
      d.Point(foot);
      AddEndpoint(d, lane);
      d.Double(distance);
    }
    // The facade's forms, over the configured box.
    ql::MapLib& facade = Facade();
    Guarded(d, [&] {
      std::vector<ql::LinkEndpoint> links;
      std::vector<ql::LaneEndpoint> lanes;
      d.Int(facade.GetLocateEndpoints(p, links));
      d.Int(facade.GetLocateEndpoints(p, lanes));
      AddEndpoints(d, links);
      AddEndpoints(d, lanes);
      std::vector<ql::Point> feet;
      std::vector<double> distances;
      d.Int(facade.GetNearEndpoints(p, feet, links, distances));
      d.Int(facade.GetNearEndpoints(p, feet, lanes, distances));
      AddEndpoints(d, links);
      AddEndpoints(d, lanes);
      for (const double x : distances) d.Double(x);
      ql::Point foot;
      double distance = -1;
      ql::LinkEndpoint link;
      ql::LaneEndpoint lane;
      d.Int(facade.GetNearestEndpoint(p, foot, link, distance));
      d.Int(facade.GetNearestEndpoint(p, foot, lane, distance));
      AddEndpoint(d, link);
      AddEndpoint(d, lane);
      d.Double(distance);
    });
  }
}

// What the endpoint operations read of an endpoint's link.
void EndpointLinks(const MapView& m, Digest& d) {
  const ql::HdLib& lib = Lib();
  for (std::size_t i = 0; i < m.ids.size(); ++i) {
    const ql::HdLink* link = i < m.links.size() ? m.links[i] : nullptr;
    const int lanes = link == nullptr ? 1 : static_cast<int>(link->vcthlLane.size());
    const ql::Point p = i < m.near.size() && !m.near[i].empty() ? m.near[i].front() : m.positions.front();
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{1, 1}, {1, lanes}, {lanes, 1}, {0, 2}}) {
      ql::LaneEndpoint e;
      e.liLinkId = m.ids[i];
      e.nFromSeqNum = from;
      e.nToSeqNum = to;
      e.ptEnd = p;
      d.Int(lib.GetLinkSpeedLimit(e));
      d.Int(lib.HasStopLine(e));
      GeoLink geo{{1.0, 2.0}};
      d.Int(lib.GetGeoLink(e, geo, false));
      d.Geo(geo);
      d.Double(lib.GetDistanceToLeftEdge(e, p));
      d.Double(lib.GetDistanceToRightEdge(e, p));
      GeoLink facadeGeo;
      d.Int(Facade().GetGeoLink(e, facadeGeo, i % 7 == 0));
      d.Geo(facadeGeo);
    }
    GeoLink geo;
    d.Int(Facade().GetGeoLink(m.ids[i], geo));
    d.Geo(geo);
  }
}

void BreadthFirst(const MapView& m, Digest& d) {
  for (const ql::HdLinkId& id : m.ids) {
    for (const bool forward : {true, false}) {
      double distance = 0;
      bool found = false;
      ql::HdLinkId foundId;
      d.Int(Facade().BFSLinks(id, distance, forward, found, 450.0, foundId));
      d.Double(distance);
      d.Int(found);
      AddId(d, foundId);
    }
  }
}

struct Family {
  const char* name;
  void (*run)(const MapView&, Digest&);
};

const Family kFamilies[] = {
    {"LocationAtPositions", LocationAtPositions},
    {"PositionsAlongLinks", PositionsAlongLinks},
    {"PointInLane", PointInLane},
    {"LinkAttributesById", LinkAttributesById},
    {"LaneAttributesByNumber", LaneAttributesByNumber},
    {"LaneAttributesById", LaneAttributesById},
    {"EdgeAndObjectAttributesById", EdgeAndObjectAttributesById},
    {"AttributesByRecord", AttributesByRecord},
    {"EdgeLookupsOnBareLinks", EdgeLookupsOnBareLinks},
    {"Walks", Walks},
    {"LaneReasoning", LaneReasoning},
    {"EndpointSearches", EndpointSearches},
    {"EndpointLinks", EndpointLinks},
    {"BreadthFirst", BreadthFirst},
};
constexpr std::size_t kFamilyCount = sizeof kFamilies / sizeof kFamilies[0];

// ---- the maps --------------------------------------------------------------------------------------------

// The hostile shapes, side by side around one spot, and the link shapes of HostileTiles.h in tiles
// of their own; lane numbers of both signs, repeated lane ids, links of more than 16 edges and ids
// listing a tile many times among them.
qlw::TileMap HostileTiles() {
  const ql::Point& o = qltest::kOrigin;
  std::vector<ql::HdLink> links;
  const auto add = [&links](std::vector<ql::HdLink> shape) {
    for (ql::HdLink& link : shape) links.push_back(std::move(link));
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  add(qlhostile::SelfListing(o, 3, 1));
  add(qlhostile::WideSuccessor(o, 8, 2));  // scanned: 8 lanes
  add(qlhostile::WideSuccessor(o, 9, 4));  // tabled: 9 lanes
  add(qlhostile::ClosedSuccessor(o, 9, nan, 6));
  add(qlhostile::ClosedSuccessor(o, 8, 25.0, 8));
  add(qlhostile::ManySuccessors(o, 3, 4, 10));
  add(qlhostile::RepeatedSuccessor(o, 4, 20));
  add(qlhostile::WidePredecessor(o, 9, 2, 90.0, 30));
  add(qlhostile::WidePredecessor(o, 9, 1, 25.0, 32, 5));
  add(qlhostile::WidePredecessor(o, 8, 1, nan, 34));
  add(qlhostile::ClosedLinkListedOften(o, 6, 3, 40, 40));
  add(qlhostile::WidePredecessorManyEdges(o, 9, 40, 50));
  add(qlhostile::WideSuccessorManyEdges(o, 9, 40, 52));
  add(qlhostile::WideSuccessor(o, 12, 60));
  // Both directions in one link: numbers 1 to 3 and -1 to -3, some edges closed; a lane id repeated.
  {
    std::vector<ql::HdLink> twoWay = qlhostile::WidePredecessor(o, 6, 1, 60.0, 70);
    ql::HdLink& pre = twoWay[1];
    const int numbers[] = {1, 2, 3, -3, -2, -1};
    for (std::size_t k = 0; k < pre.vcthlLane.size(); ++k) pre.vcthlLane[k].nSeqNum = numbers[k];
    pre.vctheEdge[2].nCross = ql::sc_nCrossDirec_LeftAble;
    pre.vctheEdge[5].nCross = ql::sc_nCrossDirec_RightAble;
    pre.vcthlLane[4].liId = pre.vcthlLane[1].liId;
    pre.vcthlLane[5].nDirection = 3;
    // The lane after: continues the first lane, with no end direction (a console line per move).
    twoWay[0].vcthlLane[0].nDirection = 1;
    twoWay[0].vcthlLane[0].vctliPreLaneId.push_back(pre.vcthlLane[0].liId);
    add(twoWay);
  }
  // The lanes holding one spot, 300 m east: every lane shape, one of more than 16 edges.
  const ql::Point spot = qltest::PlaneAt(o, 300.0, 0.0);
  using qlw::hostile::LaneShape;
  links.push_back(qlw::hostile::LanesHoldingSpot(spot, 80, 12, LaneShape::kOwnEdges));
  links.push_back(qlw::hostile::LanesHoldingSpot(spot, 81, 5, LaneShape::kSharedLaneId, 40));
  links.push_back(qlw::hostile::LanesHoldingSpot(spot, 82, 5, LaneShape::kSharedEdges, 30));

  qlw::TileMap tiles = qlw::BuildTiles(links, 5);
  qlhostile::LengthenOwnTileList(tiles, 51, 30);
  qlhostile::LengthenSuccessorListing(tiles, 60, 61, 30);
  for (auto& [id, content] : tiles) {
    const bool holds80 = std::any_of(content.m_values.begin(), content.m_values.end(),
                                     [](const ql::HdLink& link) { return link.liId.lValue == 80; });
    if (holds80) qlw::hostile::LongTileList(content, id, 80, 20);
  }
  // A tile of its own, 0.1 degrees east, whose one bucket enters every leaf.
  const ql::Point every(o.dLon + 0.1, o.dLat, 0.0);
  const ql::TileId everyTile(static_cast<int>(every.dLon / 0.02), static_cast<int>(every.dLat / 0.02));
  ql::HdSerializeData& content = tiles[everyTile];
  content = qlw::BuildTiles({qlw::hostile::LanesHoldingSpot(every, 90, 3, LaneShape::kOwnEdges),
                             qlw::hostile::LanesHoldingSpot(every, 91, 2, LaneShape::kSharedEdges, 5)},
                            5)
                .at(everyTile);
  qlw::hostile::EveryLeafBucket(content, 5, 2000, every);
  return tiles;
}

enum class MapKind { kSample, kCity, kHostile };

struct Case {
  const char* name;
  MapKind map;
  // The digest of each family, in kFamilies order.
  uint64_t digests[kFamilyCount];
};

const Case kCases[] = {
    {"SampleMap",
     MapKind::kSample,
     {
         0x96f94be57491ae90ull,  // LocationAtPositions
         0x4e3deb01360188d4ull,  // PositionsAlongLinks
         0x8ee9802a2cd69165ull,  // PointInLane
         0xa08effdb45bfa5c8ull,  // LinkAttributesById
         0x96e95f0ccbf6aec9ull,  // LaneAttributesByNumber
         0x2c480dc4b86054c9ull,  // LaneAttributesById
         0xa54df224c66f93dcull,  // EdgeAndObjectAttributesById
         0x5529f692c2761b1dull,  // AttributesByRecord
         0xd897fd8fac6b2b45ull,  // EdgeLookupsOnBareLinks
         0x5ab575b9a9fcca6cull,  // Walks
         0xd398b09eb1a07a2dull,  // LaneReasoning
         0x6899ed07fe5a9d9bull,  // EndpointSearches
         0xc6d28f560b1efb8dull,  // EndpointLinks
         0xa58e16c4932f89a5ull,  // BreadthFirst
     }},
    {"City",
     MapKind::kCity,
     {
         0xc90b458c0d555850ull,  // LocationAtPositions
         0xaa4f16fb6f915f96ull,  // PositionsAlongLinks
         0x649138947b0c11c5ull,  // PointInLane
         0xad9c00213a79c418ull,  // LinkAttributesById
         0x23602e1ae786dacaull,  // LaneAttributesByNumber
         0x036775c913fc1615ull,  // LaneAttributesById
         0x31e43080bfbd3e2bull,  // EdgeAndObjectAttributesById
         0x6ae1467511e93325ull,  // AttributesByRecord
         0x8bd2d821d02872c5ull,  // EdgeLookupsOnBareLinks
         0x1ea3a440b392370dull,  // Walks
         0xb473454664052d9dull,  // LaneReasoning
         0xe7f466ef6ab07a2full,  // EndpointSearches
         0x01991d46413cc5d9ull,  // EndpointLinks
         0x06eddbf9c71c6425ull,  // BreadthFirst
     }},
    {"Hostile",
     MapKind::kHostile,
     {
         0x1d129ac66c4f029bull,  // LocationAtPositions
         0xa5e36581efc702caull,  // PositionsAlongLinks
         0x8e136685f8473a65ull,  // PointInLane
         0xcebd17455dee84e7ull,  // LinkAttributesById
         0xd63963884620e948ull,  // LaneAttributesByNumber
         0xe15ce76077f443c4ull,  // LaneAttributesById
         0xae7f02b2558a179bull,  // EdgeAndObjectAttributesById
         0xe48f5b797596bda5ull,  // AttributesByRecord
         0x32db910055d67705ull,  // EdgeLookupsOnBareLinks
         0xeec319e579bdcfa8ull,  // Walks
         0x7bc65ecb7610fa0dull,  // LaneReasoning
         0x4318bdc20faf3cafull,  // EndpointSearches
         0x852c9709d104905full,  // EndpointLinks
         0x3ac1dc2b2403110dull,  // BreadthFirst
     }},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class QueryDigest : public ::testing::TestWithParam<Case> {};

TEST_P(QueryDigest, EveryAnswerOfEveryQueryFamilyIsAsRecorded) {
  const Case& c = GetParam();
  if (qltest::RanInOwnProcess(c.name)) return;

  std::optional<qltest::TempDir> dir;  // removed at the end of the case
  std::string project = std::string(QL_SOURCE_DIR) + "/examples/sample_map/";
  std::size_t perLink = 8;
  if (c.map != MapKind::kSample) {
    dir.emplace("query_digest");
    if (c.map == MapKind::kCity) {
      std::vector<ql::HdLink> links = qlw::city::Links(qlw::city::Segments());
      qlw::city::ConnectLanes(links);
      qlw::WriteTiles(dir->str(), qlw::BuildTiles(links, qlw::city::kDepth), qlw::city::kDepth);
      perLink = 2;
    } else {
      qlw::WriteTiles(dir->str(), HostileTiles(), 5);
    }
    project = dir->str() + "/";
  }
  testing::internal::CaptureStdout();  // the configuration echo and the tile listing
  ql::HdLib::GetInstance()->Init(project, "config_binary.json");
  testing::internal::GetCapturedStdout();

  const MapView view = ViewOfStore(perLink);
  ASSERT_GT(view.links.size(), 0u);
  std::string got;
  for (std::size_t f = 0; f < kFamilyCount; ++f) {
    Digest d;
    testing::internal::CaptureStdout();
    kFamilies[f].run(view, d);
    d.Text(testing::internal::GetCapturedStdout());
    char line[96];
    std::snprintf(line, sizeof line, "0x%016llxull,  // %s\n", static_cast<unsigned long long>(d.Value()),
                  kFamilies[f].name);
    got += line;
    EXPECT_EQ(d.Value(), c.digests[f]) << kFamilies[f].name << ": the answers of this family changed";
  }
  if (HasFailure()) ADD_FAILURE() << c.name << " answers now (in kFamilies order):\n" << got;
}

INSTANTIATE_TEST_SUITE_P(Queries, QueryDigest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
