#pragma once  // EndpointRecords.h: the endpoint records as the walks and searches fill them from a link's parts

#include <vector>

#include "HdLib.h"

namespace ql {
namespace endpointrecords {

// A vertex as an end point: all three values, altitude 0 for a tuple of two.
inline Point Vertex(const std::vector<double>& tuple) { return Point(tuple); }

// The first or last vertex of a geometry, or (0, 0, 0) when it has none.
inline Point FirstVertex(const HdLib::GeoLink& geo) { return geo.empty() ? Point() : Vertex(geo.front()); }
inline Point LastVertex(const HdLib::GeoLink& geo) { return geo.empty() ? Point() : Vertex(geo.back()); }

// The link's endpoint at that end point.
inline LinkEndpoint LinkEndpointOf(const HdLink& link, const Point& end) {
  LinkEndpoint e;
  e.ptEnd = end;
  e.liLinkId = link.liId;
  e.dLinkLength = link.dLength;
  return e;
}

// A move along one lane of the link, without end point or length.
inline LaneEndpoint LaneEndpointOf(const HdLink& link, const HdLane& lane) {
  LaneEndpoint e;
  e.liLinkId = link.liId;
  e.liLaneId = lane.liId;
  e.nFromSeqNum = lane.nSeqNum;
  e.nToSeqNum = lane.nSeqNum;
  return e;
}

}  // namespace endpointrecords
}  // namespace ql
