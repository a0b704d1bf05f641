#include "LinkSummary.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "MapTypes.h"
#include "internal/TestHooks.h"

namespace ql {

namespace {

// What the summaries of some records hold: lanes, crossing areas, edges, the lines whose plane
// coordinates they work out (edge lines, then lane lines) with their vertices, and ADAS samples.
struct Counts {
  std::size_t lanes = 0, crossings = 0, edges = 0, lines = 0, vertices = 0, samples = 0;
};

Counts CountOf(const std::map<HdLinkId, HdLink>& records) {
  Counts c;
  for (const auto& record : records) {
    const HdLink& link = record.second;
    c.lanes += link.vcthlLane.size();
    c.edges += link.vctheEdge.size();
    c.crossings += link.vctcrCrossing.size();
    c.lines += link.vctheEdge.size() + link.vcthlLane.size();
    for (const HdEdge& edge : link.vctheEdge) c.vertices += edge.vctvdGeoLink.size();
    for (const HdLane& lane : link.vcthlLane) {
      c.vertices += lane.vctvdGeoLink.size();
      c.samples += lane.vctlaLaneAdas.size();
    }
  }
  return c;
}

// Appends the link's edge ids, ascending and each once with the position of its first edge, to keys.
// They are sorted where they stand, at the end of keys, which has room for every edge of the link:
// it never reallocates, so no summary's pointer into it moves and no second list is made.
void AddEdgeKeys(const HdLink& link, std::vector<EdgeKey>& keys) {
  testhook::Count(link.vctheEdge.size());
  const std::size_t first = keys.size();
  for (std::size_t i = 0; i < link.vctheEdge.size(); ++i)
    keys.push_back(EdgeKey{link.vctheEdge[i].lId, static_cast<std::int32_t>(i)});
  const auto begin = keys.begin() + static_cast<std::ptrdiff_t>(first);
  std::sort(begin, keys.end(), [](const EdgeKey& a, const EdgeKey& b) {
    return a.lId != b.lId ? a.lId < b.lId : a.nIndex < b.nIndex;
  });
  // The first of each id, the one at the lowest position, stays.
  keys.erase(std::unique(begin, keys.end(), [](const EdgeKey& a, const EdgeKey& b) { return a.lId == b.lId; }),
             keys.end());
}

}  // namespace

std::int32_t FindEdgeIndex(const EdgeKey* keys, std::size_t n, long edgeId) {
  // A binary search that counts its probes: the count is what a test bounds a call's work by.
  std::size_t lo = 0, hi = n, probes = 0;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    ++probes;
    if (keys[mid].lId < edgeId) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  testhook::Count(probes + 1);
  return lo < n && keys[lo].lId == edgeId ? keys[lo].nIndex : -1;
}

PlaneLine WorkOutPlaneLine(const std::vector<std::vector<double>>& line, double* xy) {
  PlaneLine plane;
  if (line.empty()) return plane;
  for (const std::vector<double>& v : line) {
    if (v.size() < 2) return plane;
  }
  const int zone = P2Zone(Point(line.front()));
  if (zone == INT_MIN) return plane;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const XYZ q = P2XYZInZone(Point(line[k]), zone);
    xy[2 * k] = q.dX;
    xy[2 * k + 1] = q.dY;
  }
  plane.xy = xy;
  plane.zone = zone;
  return plane;
}

bool CrossingBox::Excludes(const Point& p) const {
  // The crossing of an edge with p's parallel is computed to within a few units in the last
  // place of the edge's longitudes: far below the margin.
  const double margin = 1e-9 * (1.0 + std::fabs(dLon1));
  return bValid && (p.dLat < dLat0 || p.dLat >= dLat1 || p.dLon > dLon1 + margin);
}

CrossingBox CrossingBoxOf(const std::vector<std::vector<double>>& area) {
  CrossingBox box;
  if (area.empty()) return box;
  box.dLon1 = -DBL_MAX;
  box.dLat0 = DBL_MAX;
  box.dLat1 = -DBL_MAX;
  for (const std::vector<double>& v : area) {
    // Beyond a million degrees (or NaN) the rounding of an edge's crossing is not bounded by the
    // margin: such an area is always tested.
    if (v.size() < 2 || !(std::fabs(v[0]) <= 1e6) || !(std::fabs(v[1]) <= 1e6)) return CrossingBox();
    box.dLon1 = std::max(box.dLon1, v[0]);
    box.dLat0 = std::min(box.dLat0, v[1]);
    box.dLat1 = std::max(box.dLat1, v[1]);
  }
  box.bValid = true;
  return box;
}

bool LeftEdgeRunsBackwards(const std::vector<std::vector<double>>& left,
                           const std::vector<std::vector<double>>& right, long long limitMm) {
  const double startGapMm = PointsDis(Point(left.front()), Point(right.front())) * 100.0 * 10.0;
  return startGapMm > static_cast<double>(limitMm);
}

bool LaneEdgesReversed(const HdLane& lane, const std::vector<std::vector<double>>& left,
                       const std::vector<std::vector<double>>& right) {
  // The width plus slack in 64 bits: a corrupt width near INT_MAX must not overflow.
  return LeftEdgeRunsBackwards(left, right, lane.nWidth != 0 ? static_cast<long long>(lane.nWidth) + 2000 : 5000);
}

std::size_t LinkSummaryTable::Cost(const std::map<HdLinkId, HdLink>& records) {
  const Counts c = CountOf(records);
  // The lists Build reserves, each in full and once (an empty one allocates nothing).
  return MemoryLimit::Buffer(records.size(), sizeof(Entry)) + MemoryLimit::Buffer(c.lanes, sizeof(LaneSummary)) +
         MemoryLimit::Buffer(c.edges, sizeof(EdgeKey)) + MemoryLimit::Buffer(c.lines, sizeof(PlaneLine)) +
         MemoryLimit::Buffer(2 * c.vertices, sizeof(double)) + MemoryLimit::Buffer(c.lanes, sizeof(LaneSamples)) +
         MemoryLimit::Buffer(2 * c.samples, sizeof(double)) +
         MemoryLimit::Buffer(c.crossings, sizeof(CrossingBox));
}

void LinkSummaryTable::Build(const std::map<HdLinkId, HdLink>& records) {
  const Counts c = CountOf(records);
  std::vector<Entry> links;
  std::vector<LaneSummary> lanes;
  std::vector<EdgeKey> edgeKeys;
  std::vector<PlaneLine> lines;
  std::vector<double> xy(2 * c.vertices);
  std::vector<LaneSamples> samples;
  std::vector<double> lonLat(2 * c.samples);
  std::vector<CrossingBox> crossings;
  // Reserved in full (what Cost charges): the summaries point into these lists as they grow.
  links.reserve(records.size());
  lanes.reserve(c.lanes);
  edgeKeys.reserve(c.edges);  // each link's keys are sorted in it
  lines.reserve(c.lines);
  samples.reserve(c.lanes);
  crossings.reserve(c.crossings);
  std::size_t usedXy = 0;  // values of xy handed out
  const auto addLine = [&](const std::vector<std::vector<double>>& line) {
    lines.push_back(WorkOutPlaneLine(line, xy.data() + usedXy));
    usedXy += 2 * line.size();
  };
  std::size_t usedLonLat = 0;
  for (const auto& record : records) {
    const HdLink& link = record.second;
    Entry entry;
    entry.pRecord = &link;
    entry.lKey = record.first.lValue;
    entry.bKeyIsId = record.first.lValue == link.liId.lValue;  // HdLinkId compares lValue alone
    entry.pEdgeKeys = edgeKeys.data() + edgeKeys.size();
    AddEdgeKeys(link, edgeKeys);
    entry.nEdgeKeys = static_cast<std::size_t>(edgeKeys.data() + edgeKeys.size() - entry.pEdgeKeys);
    for (const HdEdge& edge : link.vctheEdge) {
      if (!entry.bounds.Add(edge.vctvdGeoLink)) break;
    }
    entry.pLanes = lanes.data() + lanes.size();
    entry.pEdgeLines = lines.data() + lines.size();
    for (const HdEdge& edge : link.vctheEdge) addLine(edge.vctvdGeoLink);
    entry.pLaneLines = lines.data() + lines.size();
    for (const HdLane& lane : link.vcthlLane) addLine(lane.vctvdGeoLink);
    entry.pCrossings = crossings.data() + crossings.size();
    for (const ObjCrossing& crossing : link.vctcrCrossing)
      crossings.push_back(CrossingBoxOf(crossing.vctvdGeoArea));
    entry.pLaneSamples = samples.data() + samples.size();
    for (const HdLane& lane : link.vcthlLane) {
      double* flat = lonLat.data() + usedLonLat;
      for (std::size_t k = 0; k < lane.vctlaLaneAdas.size(); ++k) {
        flat[2 * k] = lane.vctlaLaneAdas[k].dLon;
        flat[2 * k + 1] = lane.vctlaLaneAdas[k].dLat;
      }
      samples.push_back(LaneSamples{flat, lane.vctlaLaneAdas.size()});
      usedLonLat += 2 * lane.vctlaLaneAdas.size();
    }
    for (const HdLane& lane : link.vcthlLane) {
      LaneSummary summary;
      summary.nLeft = FindEdgeIndex(entry.pEdgeKeys, entry.nEdgeKeys, lane.lLeftEdgeId);
      summary.nRight = FindEdgeIndex(entry.pEdgeKeys, entry.nEdgeKeys, lane.lRightEdgeId);
      if (summary.nLeft >= 0 && summary.nRight >= 0) {
        const auto& left = link.vctheEdge[static_cast<std::size_t>(summary.nLeft)].vctvdGeoLink;
        const auto& right = link.vctheEdge[static_cast<std::size_t>(summary.nRight)].vctvdGeoLink;
        if (summary.bounds.Add(left)) summary.bounds.Add(right);
        summary.bHasStrip = !left.empty() && !right.empty();
        if (summary.bHasStrip) summary.bReversed = LaneEdgesReversed(lane, left, right);
      }
      lanes.push_back(summary);
    }
    links.push_back(entry);
  }
  m_links.swap(links);
  m_lanes.swap(lanes);
  m_edgeKeys.swap(edgeKeys);
  m_lines.swap(lines);
  m_xy.swap(xy);
  m_samples.swap(samples);
  m_lonLat.swap(lonLat);
  m_crossings.swap(crossings);
}

const LinkSummaryTable::Entry* LinkSummaryTable::Find(long key) const {
  const auto found =
      std::lower_bound(m_links.begin(), m_links.end(), key, [](const Entry& e, long k) { return e.lKey < k; });
  return found == m_links.end() || found->lKey != key ? nullptr : &*found;
}

}  // namespace ql
