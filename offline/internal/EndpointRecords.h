#pragma once  // EndpointRecords.h: how the walks and searches fill an endpoint record, each field in one place

#include <vector>

#include "CoordSys.h"
#include "Endpoints.h"
#include "HdTypes.h"

namespace ql {
namespace endpointrecords {

// The first or last vertex of a geometry, all three values (altitude 0 for a tuple of two), or
// (0, 0, 0) when it has none.
Point FirstVertex(const std::vector<std::vector<double>>& geo);
Point LastVertex(const std::vector<std::vector<double>>& geo);

// Sets what an endpoint takes from its link: the end point, the link's id (tile list included) and
// its length. The endpoint's other fields keep their values.
void SetLinkFields(LinkEndpoint& e, const HdLinkId& link, double length, const Point& end);

// Sets what a lane endpoint takes from its move: the lane it ends in, the numbers of the lanes it
// starts and ends in. The endpoint's other fields keep their values.
void SetMoveFields(LaneEndpoint& e, const HdLaneId& lane, int fromNumber, int toNumber);

// A new endpoint of the link, ending at `end`.
LinkEndpoint LinkEndpointOf(const HdLink& link, const Point& end);

// A new endpoint of a move through link `link` (as given: a listing's id keeps its own tile list) of
// that length, ending at `end` in lane `lane`, from lane number fromNumber to toNumber.
LaneEndpoint LaneMove(const HdLinkId& link, double length, const Point& end, const HdLaneId& lane, int fromNumber,
                      int toNumber);

}  // namespace endpointrecords
}  // namespace ql
