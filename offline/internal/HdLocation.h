#pragma once  // HdLocation.h: what HdLib's location queries (HdLocation.cpp) share with its endpoint searches

#include <cfloat>
#include <cstddef>
#include <utility>
#include <vector>

#include "CoordSys.h"
#include "HdLibMath.h"
#include "HdTypes.h"

namespace ql {
namespace location {

// The lanes holding p of the links in the box of half-sizes w, h around p, as (link, position in
// vcthlLane) appended to out: links by ascending id, lanes in stored order (the strip test of
// IsPointInLane, on the tiles' plane coordinates, each strip once per link). False when no link is
// in the box. GetLocateLanes' search, over a box of the caller's size.
bool CollectLanesHolding(const Point& p, float w, float h,
                         std::vector<std::pair<const HdLink*, std::size_t>>& out);

// Of the lines forEachLine visits, the one with the vertex nearest to p (haversine), the first in
// the order visited of equal distances; a line without vertices (or at NaN distance) is never
// chosen. forEachLine(visit) calls visit(part, line) for each line in turn, part naming it. False,
// the outputs untouched, when none was chosen; else part, vertex and distance are the chosen
// line's.
template <class Part, class ForEachLine>
bool NearestLine(const Point& p, const ForEachLine& forEachLine, Part& part, Point& vertex, double& distance) {
  bool chosen = false;
  double best = DBL_MAX;
  forEachLine([&](const Part& candidate, const std::vector<std::vector<double>>& line) {
    Point nearest;
    double dis = DBL_MAX;
    int index = 0;
    HdLibMath::GetNearestPointFromArray(p, line, nearest, dis, index);
    if (best > dis) {
      best = dis;
      part = candidate;
      vertex = nearest;
      chosen = true;
    }
  });
  if (chosen) distance = best;
  return chosen;
}

}  // namespace location
}  // namespace ql
