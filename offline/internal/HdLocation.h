#pragma once  // HdLocation.h: the location queries' lane search, as HdLib's endpoint searches reuse it

// Declared here and defined in HdLib.cpp beside GetLocateLanes, whose strip test (on the tiles'
// plane coordinates, each strip once per link) it shares: the lane form of GetLocateEndpoints
// (HdSearches.cpp) asks it for the same lanes over a box of its own size.

#include <cstddef>
#include <utility>
#include <vector>

#include "CoordSys.h"
#include "HdTypes.h"

namespace ql {
namespace location {

// The lanes holding p of the links in the box of half-sizes w, h around p, as (link, position in
// vcthlLane) appended to out: links by ascending id, lanes in stored order (the strip test of
// IsPointInLane, on the tiles' plane coordinates). False when no link is in the box.
bool CollectLanesHolding(const Point& p, float w, float h,
                         std::vector<std::pair<const HdLink*, std::size_t>>& out);

}  // namespace location
}  // namespace ql
