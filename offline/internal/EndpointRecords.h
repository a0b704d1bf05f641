#pragma once  // EndpointRecords.h: the endpoint records as the walks and searches fill them from a link's parts

#include <vector>

#include "CoordSys.h"
#include "HdTypes.h"

namespace ql {

struct LinkEndpoint;  // HdLib.h
struct LaneEndpoint;

namespace endpointrecords {

// The first or last vertex of a geometry, all three values (altitude 0 for a tuple of two), or
// (0, 0, 0) when it has none.
Point FirstVertex(const std::vector<std::vector<double>>& geo);
Point LastVertex(const std::vector<std::vector<double>>& geo);

// The link's endpoint at that end point.
LinkEndpoint LinkEndpointOf(const HdLink& link, const Point& end);

// A move along one lane of the link, without end point or length.
LaneEndpoint LaneEndpointOf(const HdLink& link, const HdLane& lane);

}  // namespace endpointrecords
}  // namespace ql
