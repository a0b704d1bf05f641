// HdEndpointLink.cpp: what HdLib reads of an endpoint's link: speed limit, stop line, geometry,
// distance to its edges

#include <algorithm>
#include <cfloat>

#include "HdLib.h"
#include "HdLibMath.h"
#include "MapConfig.h"
#include "MapTypes.h"
#include "World.h"
#include "internal/HdStore.h"
#include "internal/LinkParts.h"

namespace ql {

namespace {

using namespace hdstore;
using namespace linkparts;
using GeoLink = HdLib::GeoLink;

// The perpendicular distance from p to the edge; DBL_MAX without one.
double EdgeDistance(const Point& p, const HdEdge* edge) {
  // A null edge counts as infinitely far, which is how a missing lane edge reaches callers as
  // DBL_MAX.
  if (edge == nullptr) return DBL_MAX;
  Point foot;
  double distance = DBL_MAX;
  HdLibMath::GetPerpendicularFoot(p, edge->vctvdGeoLink, foot, distance);
  return distance;
}

}  // namespace

int HdLib::GetLinkSpeedLimit(const LaneEndpoint& endpoint) const {
  // The value stays -1 when the overload below finds no link, because a false lookup leaves its
  // output as it was.
  int speedLimit = -1;  // for a link that is not loaded
  GetLinkSpeedLimit(GetLinkData(endpoint.liLinkId), speedLimit);
  return speedLimit;
}

bool HdLib::HasStopLine(const LaneEndpoint& endpoint) const {
  const HdLink* link = GetLinkData(endpoint.liLinkId);
  if (link == nullptr) return false;
  // One edge of the stop-line type is enough; a link without edges gives false.
  return std::any_of(link->vctheEdge.begin(), link->vctheEdge.end(),
                     [](const HdEdge& edge) { return edge.nType == sc_nEdgeType_StopLine; });
}

bool HdLib::GetGeoLink(const LaneEndpoint& endpoint, GeoLink& geometry, bool load) const {
  if (load) {
    if (HdWorld* store = Store()) {
      // Both half-sizes are the longitude interval, in degrees, taken as metres.
      const float half = static_cast<float>(MapConfig::tile_lon_interval);
      store->LoadTileInRect(P2R(endpoint.ptEnd, half, half));
    }
  }
  const HdLink* link = GetLinkData(endpoint.liLinkId);
  // Lane numbers are taken as positions here (lane n at index n - 1). A link that is not loaded
  // yields null lanes, so the check below covers that case too.
  const HdLane* from = LaneAt(link, endpoint.nFromSeqNum);
  const HdLane* to = LaneAt(link, endpoint.nToSeqNum);
  if (from == nullptr || to == nullptr) return false;
  if (endpoint.nFromSeqNum == endpoint.nToSeqNum) {
    // Equal numbers replace the caller's geometry, while the two-lane case below appends to it.
    geometry = to->vctvdGeoLink;
    return true;
  }
  // Both lines must have a vertex before front() and back() are read.
  if (from->vctvdGeoLink.empty() || to->vctvdGeoLink.empty()) return false;
  // For lanes 1 to 3 this appends two tuples: the first vertex of lane 1, then the last vertex of
  // lane 3.
  geometry.push_back(from->vctvdGeoLink.front());
  geometry.push_back(to->vctvdGeoLink.back());
  return true;
}

bool HdLib::GetGeoLink(const HdLinkId& id, GeoLink& geometry) const {
  return CopyOut(GetLinkData(id), &HdLink::vctvdGeoLink, geometry);
}

double HdLib::GetDistanceToLeftEdge(const LaneEndpoint& endpoint, const Point& p) const {
  const IndexedLink link = FindLink(endpoint.liLinkId);
  // The value -1.0 marks a link that is not loaded, apart from DBL_MAX for a link with no lane.
  if (link.link == nullptr) return -1.0;
  if (link.link->vcthlLane.empty()) return DBL_MAX;
  return EdgeDistance(p, LaneEdgeAt(link, 0, true));
}

double HdLib::GetDistanceToRightEdge(const LaneEndpoint& endpoint, const Point& p) const {
  const IndexedLink link = FindLink(endpoint.liLinkId);
  if (link.link == nullptr) return -1.0;
  if (link.link->vcthlLane.empty()) return DBL_MAX;
  // The empty check above keeps size() - 1 from wrapping around to a huge index.
  return EdgeDistance(p, LaneEdgeAt(link, link.link->vcthlLane.size() - 1, false));
}

}  // namespace ql
