/*
 * Gives the offline core one object for querying the HD map. Almost every method forwards to one
 * of three places: the HdLib instance taken at construction, HdLib's static helpers that read an
 * HdLink the caller already holds, or HdLibMath. BFSLinks is the one search done here: it walks
 * link successors or predecessors level by level and sums their lengths until it meets a
 * channel-type link or the summed distance reaches a bound. The endpoint searches add the route
 * box from MapConfig, and HmmBindRoad hands its input to the m_bindRoad member.
 */
#include "MapLib.h"

#include <set>

#include "HdLibMath.h"
#include "MapConfig.h"

namespace ql {

// Keeps the pointer HdLib::GetInstance returns; every id-based forwarder below calls through it.
MapLib::MapLib() { m_spHdLib = HdLib::GetInstance(); }

// Passes both paths on to the HdLib instance; MapLib itself reads neither.
void MapLib::Init(const std::string& projectPath, const std::string& configPath) {
  m_spHdLib->Init(projectPath, configPath);
}

// Breadth-first from start. distance is in/out and never reset, so the caller's starting value
// counts toward maxDistance. found is only ever set to true, and foundId is written only when a
// channel link is met. The start's own length is never added, and distance sums every link visited
// across all branches, not the length of a single path.
bool MapLib::BFSLinks(const HdLinkId& start, double& distance, bool forward, bool& found, double maxDistance,
                      HdLinkId& foundId) const {
  std::set<HdLinkId> next;  // the coming level, ordered and deduplicated by lValue

  // One visit: false when it ends without a channel (after queueing what the link leads to).
  const auto visit = [&](const HdLinkId& link, bool visited, bool isStart) {
    // Once distance reaches maxDistance, every later visit returns here and queues nothing, so
    // next drains and the loop below ends.
    if (visited || distance >= maxDistance) return false;
    if (!isStart) {
      double length = 0.0;  // stays 0 for a link that is not loaded
      m_spHdLib->GetLinkLength(link, length);
      distance += length;
    }
    int type = 0;
    m_spHdLib->GetLinkType(link, type);
    // The length is added before the type test, so a channel link's own length counts. With
    // maxDistance 100 and distance starting at 0, a link A of 60 followed by a channel B of 50
    // ends with found true and distance 110.
    if (type == sc_nRoadType_Channel) {
      found = true;
      foundId = link;
      return true;
    }
    // forward chooses successors, otherwise predecessors; a link with neither adds nothing, and
    // the search ends when a whole level queues nothing.
    std::vector<HdLinkId> around;
    if (forward) {
      m_spHdLib->GetLinkNext(link, around);
    } else {
      m_spHdLib->GetLinkPre(link, around);
    }
    // The set merges a link reached from several links of this level into a single visit.
    next.insert(around.begin(), around.end());
    return false;
  };

  // A start link that is itself a channel is reported with distance unchanged.
  if (visit(start, false, true)) return true;
  // Marking start keeps a loop back to it from being visited, and measured, again.
  std::set<HdLinkId> visited{start};
  while (!next.empty()) {
    std::set<HdLinkId> level;
    // Swapping the level out lets the visits below fill next with the following level while this
    // one is iterated.
    level.swap(next);
    for (const HdLinkId& link : level) {
      // The visited test is read before the insert below, so a link met in an earlier level is
      // skipped; within one level the set already holds each link once.
      const bool done = visit(link, visited.count(link) != 0, link == start);
      // A link refused because the bound was reached is still marked, which changes nothing since
      // every later visit stops at the bound too.
      visited.insert(link);
      if (done) return true;
    }
  }
  // Reached when no channel was met within the bound or the links ran out; found and foundId then
  // keep what the caller passed in.
  return true;
}

// ---- forwarders -------------------------------------------------------------------------------

const HdLink* MapLib::GetLinkData(const HdLinkId& id) const { return m_spHdLib->GetLinkData(id); }
// The LocatedLane overload passes the located position through unchanged, letting HdLib choose the
// link data for it.
const HdLink* MapLib::GetLinkData(const HdLinkId& id, const LocatedLane& where) const {
  return m_spHdLib->GetLinkData(id, where);
}
// GetLaneById and GetEdgeById use HdLib's static helpers, so they read the HdLink pointer the
// caller already holds instead of looking an id up through the instance.
const HdLane* MapLib::GetLaneById(const HdLink* link, const HdLaneId& laneId) const {
  return HdLib::GetLaneById(link, laneId);
}
const HdEdge* MapLib::GetEdgeById(const HdLink* link, long edgeId) const {
  return HdLib::GetEdgeById(link, edgeId);
}

bool MapLib::GetLocateLanes(const Point& p, std::vector<HdLinkId>& links, std::vector<HdLaneId>& lanes) const {
  return m_spHdLib->GetLocateLanes(p, links, lanes);
}

bool MapLib::GetLocateLanes(const Point& p, std::vector<LocatedLane>& located) const {
  return m_spHdLib->GetLocateLanes(p, located);
}
bool MapLib::GetIsInCross(const Point& p) const { return m_spHdLib->GetIsInCross(p); }

bool MapLib::GetLinkLength(const HdLinkId& id, double& length) const {
  return m_spHdLib->GetLinkLength(id, length);
}
bool MapLib::GetLinkType(const HdLinkId& id, int& type) const { return m_spHdLib->GetLinkType(id, type); }
bool MapLib::GetLinkStartAngle(const HdLinkId& id, double& angle) const {
  return m_spHdLib->GetLinkStartAngle(id, angle);
}
bool MapLib::GetLinkSpeedLimit(const HdLinkId& id, int& speedLimit) const {
  return m_spHdLib->GetLinkSpeedLimit(id, speedLimit);
}
bool MapLib::GetLinkRank(const HdLinkId& id, int& rank) const { return m_spHdLib->GetLinkRank(id, rank); }
bool MapLib::GetLinkPre(const HdLinkId& id, std::vector<HdLinkId>& pre) const {
  return m_spHdLib->GetLinkPre(id, pre);
}
bool MapLib::GetLinkNext(const HdLinkId& id, std::vector<HdLinkId>& nxt) const {
  return m_spHdLib->GetLinkNext(id, nxt);
}
bool MapLib::GetLinkNext(const HdLinkId& id, int laneNum, std::vector<HdLinkId>& nxt) const {
  return m_spHdLib->GetLinkNext(id, laneNum, nxt);
}
bool MapLib::GetLinkPreNxt(const HdLinkId& id, std::vector<HdLinkId>& pre, std::vector<HdLinkId>& nxt) const {
  return m_spHdLib->GetLinkPreNxt(id, pre, nxt);
}
bool MapLib::GetLaneCnt(const HdLinkId& id, int& count) const { return m_spHdLib->GetLaneCnt(id, count); }
bool MapLib::GetEdgeCnt(const HdLinkId& id, int& count) const { return m_spHdLib->GetEdgeCnt(id, count); }
bool MapLib::GetEdgeId(const HdLinkId& id, int index, long& edgeId) const {
  return m_spHdLib->GetEdgeId(id, index, edgeId);
}
bool MapLib::GetEdgeCross(const HdLinkId& id, long edgeId, int& cross) const {
  return m_spHdLib->GetEdgeCross(id, edgeId, cross);
}
bool MapLib::GetEdgeColor(const HdLinkId& id, long edgeId, int& color) const {
  return m_spHdLib->GetEdgeColor(id, edgeId, color);
}
bool MapLib::GetEdgeGeoLink(const HdLinkId& id, long edgeId, GeoLink& geo) const {
  return m_spHdLib->GetEdgeGeoLink(id, edgeId, geo);
}

bool MapLib::GetLaneId(const HdLinkId& id, int laneNum, HdLaneId& laneId) const {
  return m_spHdLib->GetLaneId(id, laneNum, laneId);
}
bool MapLib::GetLaneNum(const HdLinkId& id, const HdLaneId& laneId, int& laneNum) const {
  return m_spHdLib->GetLaneNum(id, laneId, laneNum);
}
bool MapLib::GetLaneType(const HdLinkId& id, int laneNum, int& type) const {
  return m_spHdLib->GetLaneType(id, laneNum, type);
}
bool MapLib::GetLaneNext(const HdLinkId& id, int laneNum, std::vector<HdLaneId>& nxt) const {
  return m_spHdLib->GetLaneNext(id, laneNum, nxt);
}
bool MapLib::GetLaneWidth(const HdLinkId& id, int laneNum, int& width) const {
  return m_spHdLib->GetLaneWidth(id, laneNum, width);
}
bool MapLib::GetLaneGeoLink(const HdLinkId& id, int laneNum, GeoLink& geo) const {
  return m_spHdLib->GetLaneGeoLink(id, laneNum, geo);
}
bool MapLib::GetLaneAzimuth(const HdLinkId& id, const HdLaneId& laneId, const Point& p, double& azimuth) const {
  return m_spHdLib->GetLaneAzimuth(id, laneId, p, azimuth);
}
// The HdLink pointer overloads go to HdLib's static functions, while their HdLinkId twins above go
// through the instance.
bool MapLib::GetLinkSpeedLimit(const HdLink* link, int& speedLimit) const {
  return HdLib::GetLinkSpeedLimit(link, speedLimit);
}
bool MapLib::GetLaneCnt(const HdLink* link, int& count) const { return HdLib::GetLaneCnt(link, count); }
bool MapLib::GetLaneNum(const HdLink* link, const HdLaneId& laneId, int& laneNum) const {
  return HdLib::GetLaneNum(link, laneId, laneNum);
}
bool MapLib::GetLaneAzimuth(const HdLink* link, const HdLaneId& laneId, const Point& p, double& azimuth,
                            const LocatedLane* where) const {
  return HdLib::GetLaneAzimuth(link, laneId, p, azimuth, where);
}
// Unlike the pointer overload above, which takes the located lane as a pointer, this one requires
// it as a reference.
bool MapLib::GetLaneAzimuth(const HdLinkId& id, const HdLaneId& laneId, const Point& p, double& azimuth,
                            const LocatedLane& where) const {
  return m_spHdLib->GetLaneAzimuth(id, laneId, p, azimuth, where);
}
bool MapLib::GetLaneEdgeId(const HdLinkId& id, int laneNum, bool left, long& edgeId) const {
  return m_spHdLib->GetLaneEdgeId(id, laneNum, left, edgeId);
}
bool MapLib::GetLaneEdgeCrossType(const HdLinkId& id, int laneNum, bool left, int& crossType) const {
  return m_spHdLib->GetLaneEdgeCrossType(id, laneNum, left, crossType);
}
bool MapLib::GetLaneEdgeGeoLink(const HdLinkId& id, int laneNum, bool left, GeoLink& geo) const {
  return m_spHdLib->GetLaneEdgeGeoLink(id, laneNum, left, geo);
}
bool MapLib::IsLaneContainArrow(const HdLinkId& id, int laneNum, char letter) const {
  return m_spHdLib->IsLaneContainArrow(id, laneNum, letter);
}

bool MapLib::GetStopLineGeoLink(const HdLinkId& id, int type, GeoLink& geo) const {
  return m_spHdLib->GetStopLineGeoLink(id, type, geo);
}
bool MapLib::GetOverHeadGeoLink(const HdLinkId& id, int laneNum, int unused, GeoLink& geo) const {
  return m_spHdLib->GetOverHeadGeoLink(id, laneNum, unused, geo);
}
bool MapLib::GetTrafficSign(const HdLinkId& id, std::vector<int>& types, std::vector<int>& shapes,
                            std::vector<int>& values, std::vector<std::string>& texts,
                            std::vector<GeoLink>& areas) const {
  return m_spHdLib->GetTrafficSign(id, types, shapes, values, texts, areas);
}
// Same outputs as the id overload above, but located from a point rather than from a link.
bool MapLib::GetTrafficSign(const Point& p, std::vector<int>& types, std::vector<int>& shapes,
                            std::vector<int>& values, std::vector<std::string>& texts,
                            std::vector<GeoLink>& areas) const {
  return m_spHdLib->GetTrafficSign(p, types, shapes, values, texts, areas);
}
bool MapLib::GetTrafficSignGeoArea(const HdLinkId& id, int kind, GeoLink& geo) const {
  return m_spHdLib->GetTrafficSignGeoArea(id, kind, geo);
}

bool MapLib::ConvertGeoLink(const GeoLink& geo, std::vector<Point>& points) const {
  return m_spHdLib->ConvertGeoLink(geo, points);
}
bool MapLib::ConvertGeoLink(const std::vector<Point>& points, GeoLink& geo) const {
  return m_spHdLib->ConvertGeoLink(points, geo);
}
// Pure geometry: HdLibMath works on the given line alone and needs no loaded map.
bool MapLib::GetPerpendicularFoot(const Point& p, const GeoLink& line, Point& foot, double& distance) const {
  return HdLibMath::GetPerpendicularFoot(p, line, foot, distance);
}

// HdLibMath's plane form also reports an index; it is dropped here, so only foot and distance
// reach the caller.
bool MapLib::GetPerpendicularFoot(const Point& p, const GeoLink& line, const PlaneLine& plane, Point& foot,
                                  double& distance) const {
  int index = 0;
  return HdLibMath::GetPerpendicularFoot(p, line, plane, foot, distance, index);
}

// ---- endpoint graph ------------------------------------------------------------------------------

namespace {

// The configured box of the endpoint searches, as it stands at the call.
float RouteRectLon() { return static_cast<float>(MapConfig::route_rect_lon); }
// Both values are narrowed from MapConfig's type to the float the HdLib endpoint searches take.
float RouteRectLat() { return static_cast<float>(MapConfig::route_rect_lat); }

}  // namespace

// All six endpoint searches pass route_rect_lon and route_rect_lat as their box ahead of the
// outputs; the link and lane overloads differ only in the endpoint type filled.
bool MapLib::GetNearEndpoints(const Point& p, std::vector<Point>& feet, std::vector<LinkEndpoint>& endpoints,
                              std::vector<double>& distances) const {
  return m_spHdLib->GetNearEndpoints(p, RouteRectLon(), RouteRectLat(), feet, endpoints, distances);
}
bool MapLib::GetNearEndpoints(const Point& p, std::vector<Point>& feet, std::vector<LaneEndpoint>& endpoints,
                              std::vector<double>& distances) const {
  return m_spHdLib->GetNearEndpoints(p, RouteRectLon(), RouteRectLat(), feet, endpoints, distances);
}
bool MapLib::GetNearestEndpoint(const Point& p, Point& foot, LinkEndpoint& endpoint, double& distance) const {
  return m_spHdLib->GetNearestEndpoint(p, RouteRectLon(), RouteRectLat(), foot, endpoint, distance);
}
bool MapLib::GetNearestEndpoint(const Point& p, Point& foot, LaneEndpoint& endpoint, double& distance) const {
  return m_spHdLib->GetNearestEndpoint(p, RouteRectLon(), RouteRectLat(), foot, endpoint, distance);
}
bool MapLib::GetLocateEndpoints(const Point& p, std::vector<LinkEndpoint>& endpoints) const {
  return m_spHdLib->GetLocateEndpoints(p, RouteRectLon(), RouteRectLat(), endpoints);
}
bool MapLib::GetLocateEndpoints(const Point& p, std::vector<LaneEndpoint>& endpoints) const {
  return m_spHdLib->GetLocateEndpoints(p, RouteRectLon(), RouteRectLat(), endpoints);
}
// The predecessor and geometry lookups take no box, since they start from an endpoint or id
// already known.
bool MapLib::GetPreEndpoints(const LaneEndpoint& endpoint, std::vector<LaneEndpoint>& out) const {
  return m_spHdLib->GetPreEndpoints(endpoint, out);
}
bool MapLib::GetGeoLink(const LaneEndpoint& endpoint, GeoLink& geometry, bool load) const {
  return m_spHdLib->GetGeoLink(endpoint, geometry, load);
}
bool MapLib::GetGeoLink(const HdLinkId& id, GeoLink& geometry) const {
  return m_spHdLib->GetGeoLink(id, geometry);
}

// Unlike the forwarders, this goes to the m_bindRoad member rather than HdLib, and is not const
// because binding runs on that member.
void MapLib::HmmBindRoad(const BindRoadInput& in, BindRoadOutput& out) { m_bindRoad.BindRoadHmm(in, out); }

}  // namespace ql
