#pragma once  // Endpoints.h: the endpoint records of the lane and link graph that HdLib hands out

#include <vector>

#include "CoordSys.h"
#include "HdTypes.h"

namespace ql {

// Places in the road network as the endpoint graph hands them out: plain values, copied out of
// the tile data. Lane numbers are HdLane::nSeqNum; a move through a link that starts in lane
// nFromSeqNum and ends in lane nToSeqNum makes abs(nFromSeqNum - nToSeqNum) lane changes, and the
// graph walks hand one out only when its link has 10 metres of dLinkLength per change
// (kLengthPerLaneChange).

// A link and the point where it (or one of its lanes) ends.
struct LinkEndpoint {
  Point ptEnd;                       // a vertex of the link's or lane's geometry; (0, 0, 0) when there was none
  HdLinkId liLinkId;                 // tile list included: lookups of this endpoint go through it
  HdLaneId liLaneId;                 // the lane the move ends in; 0 in link endpoints
  double dLinkLength = 0.0;          // the link's dLength
  std::vector<Point> vctptReserved;  // carried along, never filled or read
};

// A move through a link from one lane into another (or along one lane).
struct LaneEndpoint : LinkEndpoint {
  int nFromSeqNum = 0;  // lane number the move starts in
  int nReserved = 0;    // carried along, never written or read
  int nToSeqNum = 0;    // lane number of liLaneId
};

}  // namespace ql
