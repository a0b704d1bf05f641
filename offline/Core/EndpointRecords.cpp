// EndpointRecords.cpp: how the walks and searches fill an endpoint record, each field in one place

#include "internal/EndpointRecords.h"

namespace ql {
namespace endpointrecords {

// An empty geometry gives the (0, 0, 0) point that LinkEndpoint::ptEnd documents; a vertex of
// fewer than two values makes Point's constructor throw std::invalid_argument.
Point FirstVertex(const std::vector<std::vector<double>>& geo) {
  return geo.empty() ? Point() : Point(geo.front());
}
Point LastVertex(const std::vector<std::vector<double>>& geo) { return geo.empty() ? Point() : Point(geo.back()); }

void SetLinkFields(LinkEndpoint& e, const HdLinkId& link, double length, const Point& end) {
  e.ptEnd = end;
  e.liLinkId = link;
  e.dLinkLength = length;
}

void SetMoveFields(LaneEndpoint& e, const HdLaneId& lane, int fromNumber, int toNumber) {
  e.liLaneId = lane;
  e.nFromSeqNum = fromNumber;
  e.nToSeqNum = toNumber;
}

LinkEndpoint LinkEndpointOf(const HdLink& link, const Point& end) {
  LinkEndpoint e;
  SetLinkFields(e, link.liId, link.dLength, end);
  return e;
}

// Link fields first, then the move fields; the LinkEndpoint part comes out as LinkEndpointOf would
// fill it from a link with the same id and length.
LaneEndpoint LaneMove(const HdLinkId& link, double length, const Point& end, const HdLaneId& lane, int fromNumber,
                      int toNumber) {
  LaneEndpoint e;
  SetLinkFields(e, link, length, end);
  SetMoveFields(e, lane, fromNumber, toNumber);
  return e;
}

}  // namespace endpointrecords
}  // namespace ql
