// HdLocation.cpp: HdLib's location queries: the links near a position, the lanes and crossing areas
// holding it, where it lies along a line or link, and the nearest lane

#include "internal/HdLocation.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "HdLib.h"
#include "HdLibMath.h"
#include "LinkSummary.h"
#include "MapTypes.h"
#include "Scratch.h"
#include "internal/HdStore.h"
#include "internal/LinkParts.h"

namespace ql {

namespace {

using namespace hdstore;
using namespace linkparts;
using GeoLink = HdLib::GeoLink;

// The half-sizes of the box of the lane search (GetLocateLanes, GetNearestPointfromLaneGeo), metres.
constexpr float kLaneSearchHalfSize = 20.0f;

// The box searches' list of nearby links, kept from call to call (one call at a time uses it).
std::vector<const LinkSummary*>& NearbyKept() {
  thread_local std::vector<const LinkSummary*> kept;
  return kept;
}

// Adds the haversine lengths of segments (geo[i], geo[i + 1]) for first <= i < last to sum,
// one after the other.
double AddPathLength(double sum, const GeoLink& geo, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i < last; ++i) sum += PointsDis(Point(geo.at(i)), Point(geo.at(i + 1)));
  return sum;
}

}  // namespace

bool HdLib::GetDataNearby(const Point& p, float w, float h, std::vector<const HdLink*>& links,
                          GetDataNearby_param /*param*/, bool /*flag*/) const {
  // Collected apart from the caller's list, which stays as it was when the box holds none, and then
  // handed over without a copy.
  const scratch::Lease<const LinkSummary*> lease(NearbyKept());
  std::vector<const LinkSummary*>& nearby = *lease;
  if (!SummariesNearby(p, w, h, nearby)) return false;  // a link held by several tiles comes once
  std::vector<const HdLink*> found;
  found.reserve(nearby.size());
  for (const LinkSummary* entry : nearby) found.push_back(entry->pRecord);
  links.swap(found);
  return true;
}

namespace {

// A strip test's answer for one link: lanes between the same two edges, the same way round, hold
// p alike, so a link whose lanes share their edges costs one walk along them, not one per lane.
struct TestedStrip {
  std::int32_t nLeft;
  std::int32_t nRight;
  bool bReversed;
  bool bHolds;
};

// For every link of the box of half-sizes w, h (ascending) and every lane of it holding p (stored
// order), calls found(summary, k) for lane k. False when no link is near.
template <class Found>
bool ForEachLaneHolding(const Point& p, float w, float h, Found&& found) {
  thread_local std::vector<TestedStrip> testedKept;  // of one link
  const scratch::Lease<const LinkSummary*> nearbyLease(NearbyKept());
  const scratch::Lease<TestedStrip> testedLease(testedKept);
  std::vector<const LinkSummary*>& nearby = *nearbyLease;
  std::vector<TestedStrip>& tested = *testedLease;
  if (!SummariesNearby(p, w, h, nearby)) return false;
  const XYZ q = P2XYZ(p);
  const int zone = P2Zone(p);
  for (const LinkSummary* summary : nearby) {
    // Every lane's strip lies between edges of its own link.
    if (summary->bounds.Excludes(p, q)) continue;
    const HdLink& link = *summary->pRecord;
    tested.clear();
    for (std::size_t k = 0; k < link.vcthlLane.size(); ++k) {
      const LaneSummary& lane = summary->pLanes[k];
      // A quick, exact rejection first: most nearby lanes lie metres away.
      if (!lane.bHasStrip || lane.bounds.Excludes(p, q)) continue;
      const auto same = std::find_if(tested.begin(), tested.end(), [&lane](const TestedStrip& t) {
        return t.nLeft == lane.nLeft && t.nRight == lane.nRight && t.bReversed == lane.bReversed;
      });
      bool holds = false;
      if (same != tested.end()) {
        holds = same->bHolds;
      } else {
        const HdLib::GeoLink& left = link.vctheEdge[static_cast<std::size_t>(lane.nLeft)].vctvdGeoLink;
        const HdLib::GeoLink& right = link.vctheEdge[static_cast<std::size_t>(lane.nRight)].vctvdGeoLink;
        holds = HdLibMath::IsInRecArea(p, q, zone, left, summary->pEdgeLines[lane.nLeft], right,
                                       summary->pEdgeLines[lane.nRight], lane.bReversed);
        tested.push_back(TestedStrip{lane.nLeft, lane.nRight, lane.bReversed, holds});
      }
      if (holds) found(*summary, k);
    }
  }
  return true;
}

}  // namespace

namespace location {

bool CollectLanesHolding(const Point& p, float w, float h,
                         std::vector<std::pair<const HdLink*, std::size_t>>& out) {
  return ForEachLaneHolding(
      p, w, h, [&out](const LinkSummary& summary, std::size_t k) { out.emplace_back(summary.pRecord, k); });
}

}  // namespace location

bool HdLib::GetLocateLanes(const Point& p, std::vector<HdLinkId>& links, std::vector<HdLaneId>& lanes) const {
  if (!ForEachLaneHolding(p, kLaneSearchHalfSize, kLaneSearchHalfSize,
                          [&](const LinkSummary& summary, std::size_t k) {
                            lanes.push_back(summary.pRecord->vcthlLane[k].liId);
                            links.push_back(summary.pRecord->liId);
                          })) {
    return false;
  }
  return !lanes.empty();
}

bool HdLib::GetLocateLanes(const Point& p, std::vector<LocatedLane>& located) const {
  if (!ForEachLaneHolding(
          p, kLaneSearchHalfSize, kLaneSearchHalfSize, [&](const LinkSummary& summary, std::size_t k) {
            located.push_back(LocatedLane{&summary, summary.pRecord, &summary.pRecord->vcthlLane[k],
                                          &summary.pLaneLines[k], &summary.pLaneSamples[k]});
          })) {
    return false;
  }
  return !located.empty();
}

bool HdLib::IsPointInLane(const Point& p, const HdLink* link, const HdLane& lane) {
  const IndexedLink at = IndexedBare(link);
  const HdEdge* left = LaneEdge(at, lane, true);
  const HdEdge* right = LaneEdge(at, lane, false);
  if (left == nullptr || right == nullptr) return false;
  const GeoLink& leftGeo = left->vctvdGeoLink;
  const GeoLink& rightGeo = right->vctvdGeoLink;
  if (leftGeo.empty() || rightGeo.empty()) return false;
  return HdLibMath::IsInRecArea(p, leftGeo, rightGeo, LaneEdgesReversed(lane, leftGeo, rightGeo));
}

bool HdLib::GetIsInCross(const Point& p) const {
  // The links of GetDataNearby's 10 m box, in its order, through their summaries: an area whose
  // box cannot hold p is passed over without reading its vertices.
  const scratch::Lease<const LinkSummary*> lease(NearbyKept());
  std::vector<const LinkSummary*>& nearby = *lease;
  if (!SummariesNearby(p, 10.0f, 10.0f, nearby)) return false;
  for (const LinkSummary* summary : nearby) {
    const std::vector<ObjCrossing>& crossings = summary->pRecord->vctcrCrossing;
    for (std::size_t k = 0; k < crossings.size(); ++k) {
      if (summary->pCrossings[k].Excludes(p)) continue;
      if (IsPointInPolygon(crossings[k].vctvdGeoArea, p)) return true;
    }
  }
  return false;
}

void HdLib::GetPosInGeoLink(const Point& p, const GeoLink& geo, double& fromStart, double& toEnd) {
  Point foot;
  double distance = 0.0;
  int index = 0;
  HdLibMath::GetPerpendicularFoot(p, geo, foot, distance, index);
  const std::size_t k = static_cast<std::size_t>(index);  // never below 1
  // geo.at: a line of fewer than two vertices has no vertex k and throws std::out_of_range.
  const double before = AddPathLength(0.0, geo, 0, k - 1) + PointsDis(Point(geo.at(k - 1)), foot);
  const double after = AddPathLength(PointsDis(foot, Point(geo.at(k))), geo, k, geo.size() - 1);
  fromStart = before;
  toEnd = after;
}

bool HdLib::GetPosInHdLink(const Point& p, const HdLinkId& id, double& fromStart, double& toEnd) const {
  const HdLink* link = GetLinkData(id);
  if (link == nullptr) return false;
  const GeoLink& geo = link->vctvdGeoLink;
  if (geo.empty()) return false;  // no nearest vertex, no lengths
  Point nearest;
  double distance = 0.0;
  int index = 0;
  if (!HdLibMath::GetNearestPointFromArray(p, geo, nearest, distance, index)) return false;
  const std::size_t k = static_cast<std::size_t>(index);
  const double before = AddPathLength(0.0, geo, 0, k);
  const double after = AddPathLength(0.0, geo, k, geo.size() - 1);
  fromStart = before;
  toEnd = after;
  return true;
}

bool HdLib::GetNearestPointfromLaneGeo(const Point& p, Point& foot, double& distance) const {
  const scratch::Lease<const LinkSummary*> nearby(NearbyKept());
  if (!SummariesNearby(p, kLaneSearchHalfSize, kLaneSearchHalfSize, *nearby)) return false;
  const GeoLink* best = nullptr;
  Point vertex;
  double vertexDistance = DBL_MAX;
  const auto eachLaneLine = [&nearby](const auto& visit) {
    for (const LinkSummary* entry : *nearby) {
      for (const HdLane& lane : entry->pRecord->vcthlLane) visit(&lane.vctvdGeoLink, lane.vctvdGeoLink);
    }
  };
  if (!location::NearestLine(p, eachLaneLine, best, vertex, vertexDistance)) return false;
  return HdLibMath::GetPerpendicularFoot(p, *best, foot, distance);
}

}  // namespace ql
