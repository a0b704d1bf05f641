// LaneRules.cpp: the lane-change rule's inverse, the edge-crossing test, the crossing groups and the
// lane reach of a link, and which lanes continue a lane

#include "internal/LaneRules.h"

#include <algorithm>

namespace ql {
namespace lanerules {

long long MaxLaneChanges(double length) {
  if (!(length >= 0.0)) return -1;
  if (length >= kLengthPerLaneChange * 0x1p32) return kAnyChanges;
  // Below that length the count and the length it needs are exact in a double; the division may
  // round either way, so the count is corrected to the largest whose length fits.
  long long c = static_cast<long long>(length / kLengthPerLaneChange);
  while (c > 0 && !(length >= static_cast<double>(c) * kLengthPerLaneChange)) --c;
  while (length >= static_cast<double>(c + 1) * kLengthPerLaneChange) ++c;
  return c;
}

bool Crossable(int cross, Side side) {
  return cross == sc_nCrossDirec_BidirecAble ||
         cross == (side == Side::kLeft ? sc_nCrossDirec_LeftAble : sc_nCrossDirec_RightAble);
}

bool CanCross(const linkparts::IndexedLink& link, const HdLane& lane, Side side) {
  const HdEdge* edge = linkparts::LaneEdge(link, lane, side == Side::kLeft);
  return Crossable(edge == nullptr ? -1 : edge->nCross, side);
}

void CrossingGroups(const linkparts::IndexedLink& link, std::map<int, const HdLane*>& lanesByNumber,
                    std::vector<std::vector<int>>& rightGroups, std::vector<std::vector<int>>& leftGroups) {
  if (link.link == nullptr) return;
  for (const HdLane& lane : link.link->vcthlLane) lanesByNumber[lane.nSeqNum] = &lane;
  // The two signs are the two directions of the link: a group never mixes them. A side's numbers
  // come in the order a move crossing that side's edges meets them.
  const auto appendGroups = [&](Side side, std::vector<std::vector<int>>& groups) {
    std::vector<int> negative, nonNegative;
    const auto add = [&](int number, const HdLane& lane) {
      if (CanCross(link, lane, side)) (number < 0 ? negative : nonNegative).push_back(number);
    };
    if (side == kTowardsHigherNumbers) {
      for (const auto& [number, lane] : lanesByNumber) add(number, *lane);
    } else {
      for (auto it = lanesByNumber.rbegin(); it != lanesByNumber.rend(); ++it) add(it->first, *it->second);
    }
    if (!negative.empty()) groups.push_back(negative);
    if (!nonNegative.empty()) groups.push_back(nonNegative);
  };
  appendGroups(Side::kRight, rightGroups);
  appendGroups(Side::kLeft, leftGroups);
}

bool ContinuesLane(const HdLane& next, long laneId) {
  return std::any_of(next.vctliPreLaneId.begin(), next.vctliPreLaneId.end(),
                     [laneId](const HdLaneId& pre) { return static_cast<long>(pre) == laneId; });
}

LaneReach::LaneReach(const linkparts::IndexedLink& link) : m_link(link) {
  if (m_link.link == nullptr) return;
  const std::vector<HdLane>& lanes = m_link.link->vcthlLane;
  // A link of few lanes is scanned at each question: as quick, and nothing to allocate.
  if (lanes.size() <= kScanned) return;
  m_bTables = true;
  m_positions.reserve(lanes.size());
  m_crossable.resize(lanes.size() + 1);
  for (std::size_t k = 0; k < lanes.size(); ++k) {
    m_positions.emplace_back(static_cast<long>(lanes[k].liId), static_cast<long>(k));
    m_crossable[k + 1].left = m_crossable[k].left + (CanCross(m_link, lanes[k], Side::kLeft) ? 1 : 0);
    m_crossable[k + 1].right = m_crossable[k].right + (CanCross(m_link, lanes[k], Side::kRight) ? 1 : 0);
  }
  // By id, positions ascending within one id (stable); then one entry per id, its last position.
  std::stable_sort(m_positions.begin(), m_positions.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::size_t kept = 0;
  for (std::size_t k = 0; k < m_positions.size(); ++k) {
    if (kept > 0 && m_positions[kept - 1].first == m_positions[k].first) {
      m_positions[kept - 1] = m_positions[k];
    } else {
      m_positions[kept++] = m_positions[k];
    }
  }
  m_positions.resize(kept);
}

bool LaneReach::Reachable(long from, long to) const {
  if (m_link.link == nullptr) return false;
  const long a = PositionOf(from);
  const long b = PositionOf(to);
  return a >= 0 && b >= 0 && ReachableAt(a, b);
}

bool LaneReach::ReachableAt(long a, long b) const {
  if (a == b) return true;
  const std::vector<HdLane>& lanes = m_link.link->vcthlLane;
  const long long s = lanes[static_cast<std::size_t>(a)].nSeqNum;
  const long long t = lanes[static_cast<std::size_t>(b)].nSeqNum;
  // No lane is numbered 0 in sound data; such a to-lane is never reached (rather than divided
  // by). 64 bits: INT_MIN / -1 does not fit an int.
  if (t == 0 || s / t < 0 || s == 0) return false;
  const Side side = a < b ? SideTowardsBack(s) : Opposite(SideTowardsBack(s));
  const std::size_t lo = static_cast<std::size_t>(a < b ? a : b + 1);
  const std::size_t hi = static_cast<std::size_t>(a < b ? b : a + 1);  // positions lo to hi - 1
  if (!m_bTables) {
    for (std::size_t k = lo; k < hi; ++k) {
      if (!CanCross(m_link, lanes[k], side)) return false;
    }
    return true;
  }
  return m_crossable[hi].On(side) - m_crossable[lo].On(side) == hi - lo;
}

long LaneReach::PositionOf(long laneId) const {
  if (m_link.link == nullptr) return -1;
  if (!m_bTables) {
    const std::vector<HdLane>& lanes = m_link.link->vcthlLane;
    long last = -1;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      if (static_cast<long>(lanes[i].liId) == laneId) last = static_cast<long>(i);
    }
    return last;
  }
  const auto found = std::lower_bound(m_positions.begin(), m_positions.end(), laneId,
                                      [](const auto& x, long id) { return x.first < id; });
  return found == m_positions.end() || found->first != laneId ? -1 : found->second;
}

std::pair<std::size_t, std::size_t> LaneReach::Span(long a) const {
  const std::size_t n = m_link.link->vcthlLane.size();
  if (!m_bTables || m_positions.size() != n) return {0, n - 1};
  const std::size_t at = static_cast<std::size_t>(a);
  const int s = m_link.link->vcthlLane[at].nSeqNum;
  if (s == 0) return {at, at};
  const Side back = SideTowardsBack(s);
  std::size_t hi = at;
  while (hi + 1 < n && Passes(hi, back)) ++hi;
  std::size_t lo = at;
  while (lo > 0 && Passes(lo, Opposite(back))) --lo;
  return {lo, hi};
}

long LaneReach::LastOf(std::size_t k) const {
  if (m_bTables && m_positions.size() == m_link.link->vcthlLane.size()) return static_cast<long>(k);  // ids unique
  return PositionOf(m_link.link->vcthlLane[k].liId);
}

bool LaneReach::Passes(std::size_t k, Side side) const {
  return m_crossable[k + 1].On(side) != m_crossable[k].On(side);
}

}  // namespace lanerules
}  // namespace ql
