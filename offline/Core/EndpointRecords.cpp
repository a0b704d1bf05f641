// EndpointRecords.cpp: the endpoint records as the walks and searches fill them from a link's parts

#include "internal/EndpointRecords.h"

#include "HdLib.h"

namespace ql {
namespace endpointrecords {

Point FirstVertex(const std::vector<std::vector<double>>& geo) {
  return geo.empty() ? Point() : Point(geo.front());
}
Point LastVertex(const std::vector<std::vector<double>>& geo) { return geo.empty() ? Point() : Point(geo.back()); }

LinkEndpoint LinkEndpointOf(const HdLink& link, const Point& end) {
  LinkEndpoint e;
  e.ptEnd = end;
  e.liLinkId = link.liId;
  e.dLinkLength = link.dLength;
  return e;
}

LaneEndpoint LaneEndpointOf(const HdLink& link, const HdLane& lane) {
  LaneEndpoint e;
  e.liLinkId = link.liId;
  e.liLaneId = lane.liId;
  e.nFromSeqNum = lane.nSeqNum;
  e.nToSeqNum = lane.nSeqNum;
  return e;
}

}  // namespace endpointrecords
}  // namespace ql
