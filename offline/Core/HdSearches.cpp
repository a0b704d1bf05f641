// HdSearches.cpp: the endpoint searches of HdLib near a position: the links or lanes holding it, every
// one of them by distance, and the nearest

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "HdLib.h"
#include "HdLibMath.h"
#include "LinkSummary.h"
#include "MapTypes.h"
#include "Scratch.h"
#include "internal/AnswerBudget.h"
#include "internal/EndpointRecords.h"
#include "internal/HdLocation.h"
#include "internal/HdStore.h"
#include "internal/LinkParts.h"

namespace ql {

namespace {

using namespace answerbudget;
using namespace endpointrecords;
using namespace hdstore;
using namespace linkparts;
using GeoLink = HdLib::GeoLink;

// The search as EndpointAnswerError names it.
std::string SearchName(const char* search, const Point& p) {
  std::ostringstream name;
  name << std::setprecision(12) << search << " at longitude " << p.dLon << ", latitude " << p.dLat;
  return name.str();
}

// Whether the strip between the first lane's left edge and the last lane's right edge holds p.
// The left line is walked backwards when the two lines start farther apart than the road is wide
// plus 2 m (4 m per lane when the first lane has no width).
bool RoadAreaHolds(const Point& p, const IndexedLink& at) {
  const HdLink& link = *at.link;
  if (link.vcthlLane.empty()) return false;
  const HdEdge* left = LaneEdgeAt(at, 0, true);
  const HdEdge* right = LaneEdgeAt(at, link.vcthlLane.size() - 1, false);
  if (left == nullptr || right == nullptr || left->vctvdGeoLink.empty() || right->vctvdGeoLink.empty())
    return false;
  const long long lanes = static_cast<long long>(link.vcthlLane.size());
  const long long width = link.vcthlLane.front().nWidth;
  const long long limit = width != 0 ? width * lanes + 2000 : lanes * 4000;
  const bool reversed = LeftEdgeRunsBackwards(left->vctvdGeoLink, right->vctvdGeoLink, limit);
  return HdLibMath::IsInRecArea(p, left->vctvdGeoLink, right->vctvdGeoLink, reversed);
}

// The box searches' list of nearby links, kept from call to call.
std::vector<const LinkSummary*>& NearbyKept() {
  thread_local std::vector<const LinkSummary*> kept;
  return kept;
}

// The vertex of the geometry nearest to p and its distance ((0, 0, 0) and DBL_MAX without one).
void NearestVertex(const Point& p, const GeoLink& geo, Point& vertex, double& dis) {
  int index = 0;
  HdLibMath::GetNearestPointFromArray(p, geo, vertex, dis, index);
}

}  // namespace

bool HdLib::GetLocateEndpoints(const Point& p, float w, float h, std::vector<LinkEndpoint>& out) const {
  const scratch::Lease<const LinkSummary*> lease(NearbyKept());
  if (!SummariesNearby(p, w, h, *lease)) return false;
  for (const LinkSummary* entry : *lease) {
    const HdLink& link = *entry->pRecord;
    if (RoadAreaHolds(p, WithEntry(entry))) out.push_back(LinkEndpointOf(link, LastVertex(link.vctvdGeoLink)));
  }
  return !out.empty();
}

bool HdLib::GetLocateEndpoints(const Point& p, float w, float h, std::vector<LaneEndpoint>& out) const {
  // The lanes of the request's lane search, over this box: each strip tested once per link.
  std::vector<std::pair<const HdLink*, std::size_t>> holding;
  if (!location::CollectLanesHolding(p, w, h, holding)) return false;
  AnswerBudget([&] { return SearchName("GetLocateEndpoints", p); })
      .Unbounded()
      .Count([&holding](AnswerSize& size) {
        for (const auto& found : holding) size.Add(1, EndpointBytes<LaneEndpoint>(found.first->liId));
      })
      .Reserve(RoomIn(out))
      .Build([&] {
        for (const auto& [link, k] : holding) {
          const HdLane& lane = link->vcthlLane[k];
          out.push_back(LaneMove(link->liId, 0.0, Point(), lane.liId, lane.nSeqNum, lane.nSeqNum));
        }
      });
  return !out.empty();
}

namespace {

// What the two kinds of search measure and hand out: a link by its own line, or each lane of it by
// the lane's line. ForEachPart calls f(k, line) for every part k of the link; Fill writes the fields
// a search sets in the endpoint of part k, and no other.
struct WholeLinks {
  using Endpoint = LinkEndpoint;
  template <class F>
  static void ForEachPart(const HdLink& link, F&& f) {
    f(std::size_t{0}, link.vctvdGeoLink);
  }
  static void Fill(const HdLink& link, std::size_t /*k*/, LinkEndpoint& e) {
    SetLinkFields(e, link.liId, link.dLength, LastVertex(link.vctvdGeoLink));
  }
};

struct EachLane {
  using Endpoint = LaneEndpoint;
  template <class F>
  static void ForEachPart(const HdLink& link, F&& f) {
    for (std::size_t k = 0; k < link.vcthlLane.size(); ++k) f(k, link.vcthlLane[k].vctvdGeoLink);
  }
  static void Fill(const HdLink& link, std::size_t k, LaneEndpoint& e) {
    const HdLane& lane = link.vcthlLane[k];
    SetLinkFields(e, link.liId, link.dLength, LastVertex(lane.vctvdGeoLink));  // whatever the lane's direction
    SetMoveFields(e, lane.liId, lane.nSeqNum, lane.nSeqNum);
  }
};

// One candidate of GetNearEndpoints: the part's link and its position in it (0 for a whole link),
// its vertex nearest to p and that distance.
struct MidResult {
  int nLinkIndex = -1;
  int nLaneIndex = -1;
  double dDis = -1.0;
  Point ptFoot;
};

// Every part of the nearby links, nearest first (equal distances in no defined order); false,
// the lists unchanged, when the links have no part.
template <class Parts>
bool NearEndpoints(const Point& p, const std::vector<const LinkSummary*>& nearby, std::vector<Point>& feet,
                   std::vector<typename Parts::Endpoint>& endpoints, std::vector<double>& distances) {
  std::vector<MidResult> candidates;
  for (std::size_t i = 0; i < nearby.size(); ++i) {
    Parts::ForEachPart(*nearby[i]->pRecord, [&](std::size_t k, const GeoLink& line) {
      MidResult c;
      c.nLinkIndex = static_cast<int>(i);
      c.nLaneIndex = static_cast<int>(k);
      NearestVertex(p, line, c.ptFoot, c.dDis);
      candidates.push_back(c);
    });
  }
  if (candidates.empty()) return false;
  // Each candidate holds an entry in each of the three lists.
  AnswerBudget([&] { return SearchName("GetNearEndpoints", p); })
      .Unbounded()
      .Count([&](AnswerSize& size) {
        for (const MidResult& c : candidates) {
          const HdLink& link = *nearby[static_cast<std::size_t>(c.nLinkIndex)]->pRecord;
          size.Add(1, sizeof(Point) + EndpointBytes<typename Parts::Endpoint>(link.liId) + sizeof(double));
        }
      })
      .Reserve([&](std::size_t n) {
        RoomIn(feet)(n);
        RoomIn(endpoints)(n);
        RoomIn(distances)(n);
      })
      .Build([&] {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const MidResult& a, const MidResult& b) { return a.dDis < b.dDis; });
        for (const MidResult& c : candidates) {
          typename Parts::Endpoint e;
          Parts::Fill(*nearby[static_cast<std::size_t>(c.nLinkIndex)]->pRecord,
                      static_cast<std::size_t>(c.nLaneIndex), e);
          feet.push_back(c.ptFoot);
          endpoints.push_back(e);
          distances.push_back(c.dDis);
        }
      });
  return true;
}

// The part of the nearby links whose vertex lies nearest to p, the first in link and part order
// of equal distances; a part without vertices is never chosen. False, the outputs unchanged,
// when there is none; otherwise only the fields Fill sets change in endpoint.
template <class Parts>
bool NearestEndpoint(const Point& p, const std::vector<const LinkSummary*>& nearby, Point& foot,
                     typename Parts::Endpoint& endpoint, double& distance) {
  std::pair<const HdLink*, std::size_t> best;  // the link and its part
  Point vertex;
  double vertexDistance = DBL_MAX;
  const auto eachPart = [&nearby](const auto& visit) {
    for (const LinkSummary* entry : nearby) {
      const HdLink& link = *entry->pRecord;
      Parts::ForEachPart(link, [&](std::size_t k, const GeoLink& line) { visit(std::make_pair(&link, k), line); });
    }
  };
  if (!location::NearestLine(p, eachPart, best, vertex, vertexDistance)) return false;
  foot = vertex;
  Parts::Fill(*best.first, best.second, endpoint);
  distance = vertexDistance;
  return true;
}

}  // namespace

bool HdLib::GetNearEndpoints(const Point& p, float w, float h, std::vector<Point>& feet,
                             std::vector<LinkEndpoint>& endpoints, std::vector<double>& distances) const {
  const scratch::Lease<const LinkSummary*> nearby(NearbyKept());
  if (!SummariesNearby(p, w, h, *nearby)) return false;
  return NearEndpoints<WholeLinks>(p, *nearby, feet, endpoints, distances);
}

bool HdLib::GetNearEndpoints(const Point& p, float w, float h, std::vector<Point>& feet,
                             std::vector<LaneEndpoint>& endpoints, std::vector<double>& distances) const {
  const scratch::Lease<const LinkSummary*> nearby(NearbyKept());
  if (!SummariesNearby(p, w, h, *nearby)) return false;
  return NearEndpoints<EachLane>(p, *nearby, feet, endpoints, distances);
}

bool HdLib::GetNearestEndpoint(const Point& p, float w, float h, Point& foot, LinkEndpoint& endpoint,
                               double& distance) const {
  const scratch::Lease<const LinkSummary*> nearby(NearbyKept());
  if (!SummariesNearby(p, w, h, *nearby)) return false;
  return NearestEndpoint<WholeLinks>(p, *nearby, foot, endpoint, distance);
}

bool HdLib::GetNearestEndpoint(const Point& p, float w, float h, Point& foot, LaneEndpoint& endpoint,
                               double& distance) const {
  const scratch::Lease<const LinkSummary*> nearby(NearbyKept());
  if (!SummariesNearby(p, w, h, *nearby)) return false;
  return NearestEndpoint<EachLane>(p, *nearby, foot, endpoint, distance);
}

}  // namespace ql
