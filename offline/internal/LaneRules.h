#pragma once  // LaneRules.h: the lane-change rule, crossing edges, a link's lane reach, lanes continuing a lane

// The rules the endpoint walks (HdWalks.cpp) decide a move by, each stated once: how much link a
// lane change needs, which edge a move towards a neighbouring lane crosses, whether that edge may
// be crossed, which lanes of a link a lane reaches, and which lanes of a successor continue a lane.
// They read a link and its tile's entry (LinkParts.h), never the store.

#include <cstddef>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "HdTypes.h"
#include "internal/LinkParts.h"

namespace ql {
namespace lanerules {

// ---- the lane-change rule ---------------------------------------------------------------------------

// Link length one lane change of a move needs (HdLink::dLength units).
constexpr double kLengthPerLaneChange = 10.0;

// MaxLaneChanges where no two lane numbers are too far apart: ints differ by less than 2^32.
constexpr long long kAnyChanges = std::numeric_limits<long long>::max();

// The most lane changes a move through a link of that length may make: -1 where none may be made
// at all (a NaN or negative length), kAnyChanges from the length that 2^32 changes need upwards.
long long MaxLaneChanges(double length);

// The rule itself, stated through its inverse so that the windows narrowing a walk to the lane
// numbers a length admits cannot disagree with it. 64 bits: lane numbers near INT_MIN and INT_MAX
// must neither overflow nor wrap.
inline bool PassesLaneChangeRule(int from, int to, double length) {
  const long long changes = static_cast<long long>(from) - to;
  return (changes < 0 ? -changes : changes) <= MaxLaneChanges(length);
}

// ---- the side a lane change crosses ----------------------------------------------------------------

enum class Side { kLeft, kRight };

inline Side Opposite(Side side) { return side == Side::kLeft ? Side::kRight : Side::kLeft; }

// Lane numbers grow rightwards in both directions of a link, and along vcthlLane positive lanes
// lie left to right while negative ones lie right to left (left and right swap between the two
// directions). So a move towards higher numbers crosses right edges, and a move towards the back
// of vcthlLane from a lane of that number crosses right edges when the number is positive.
constexpr Side kTowardsHigherNumbers = Side::kRight;
inline Side SideTowardsBack(long long number) { return number > 0 ? Side::kRight : Side::kLeft; }

// ---- whether an edge may be crossed -----------------------------------------------------------------

// The crossing test on an nCross value (-1 for a missing edge): a left edge may be crossed for
// 2 and 3, a right edge for 2 and 4.
bool Crossable(int cross, Side side);

// The same on the lane's edge of that side (-1 when the link lacks it): a lane of the link is read
// from its summary, any other lane's edge looked up by id through the link's index.
bool CanCross(const linkparts::IndexedLink& link, const HdLane& lane, Side side);

// ---- the crossing groups of a link ------------------------------------------------------------------

// lanesByNumber[nSeqNum] for every lane (a later lane of one number replaces an earlier one), and
// appends the crossing groups: the numbers whose right edge may be crossed, ascending, the negative
// group before the non-negative one (0 belongs to the latter); the same for left edges in
// descending order. Empty groups are not appended; a null link adds nothing (HdLib::GenCrossable).
void CrossingGroups(const linkparts::IndexedLink& link, std::map<int, const HdLane*>& lanesByNumber,
                    std::vector<std::vector<int>>& rightGroups, std::vector<std::vector<int>>& leftGroups);

// ---- lanes continuing a lane ----------------------------------------------------------------------------

// Whether a lane of a successor link continues lane `laneId` of the link before it: it lists that
// lane among its predecessor lanes (vctliPreLaneId).
bool ContinuesLane(const HdLane& next, long laneId);

// ---- the lane reach of a link ------------------------------------------------------------------------

// IsReachable worked out once for a link, so that each question costs a lookup: the last position
// of every lane id, and running counts of the lanes whose left and right edges may be crossed
// (lanes among positions 0 to k - 1). A link of few lanes is scanned at each question instead.
class LaneReach {
 public:
  explicit LaneReach(const linkparts::IndexedLink& link);

  // Whether a vehicle in lane `from` can reach lane `to` inside the link by crossing lane edges.
  bool Reachable(long from, long to) const;

  // Reachable between the last lanes of two ids, at positions a and b: the lanes of opposite sign
  // refused as the quotient of their numbers (truncated, in 64 bits) says; then every lane from a towards b (b
  // excluded) crossable on the side the move goes (SideTowardsBack).
  bool ReachableAt(long a, long b) const;

  // The position of the last lane with that id; -1 when the link has none.
  long PositionOf(long laneId) const;

  // The positions whose lanes a lane at position a (the last of its id) may reach: b outside
  // [first, second] lies beyond an edge that cannot be crossed, so ReachableAt(a, b) is false.
  // Where lane ids repeat, a position's lane is reached through the last lane of its id, which may
  // lie elsewhere: then every position is named.
  std::pair<std::size_t, std::size_t> Span(long a) const;

  // The position of the last lane sharing the id of the lane at position k.
  long LastOf(std::size_t k) const;

  // Links of at most this many lanes are scanned rather than tabled.
  static constexpr std::size_t kScanned = 8;

 private:
  // Whether the lane at position k may be crossed on that side.
  bool Passes(std::size_t k, Side side) const;

  linkparts::IndexedLink m_link;  // the link and, where its tile has one, its entry
  bool m_bTables = false;         // false: the link is scanned at each question
  struct Counts {
    std::size_t left = 0, right = 0;
    std::size_t On(Side side) const { return side == Side::kLeft ? left : right; }
  };
  std::vector<std::pair<long, long>> m_positions;  // (lane id, its last position), by id
  std::vector<Counts> m_crossable;                 // lanes among positions 0 to k - 1 crossable
};

}  // namespace lanerules
}  // namespace ql
