// The lane rules on their own, without a store: links built in memory, their tile summaries built by
// a LinkSummaryTable. The lane-change rule's inverse (MaxLaneChanges) at the lengths where rounding
// could tip it, and the lane reach of a link (LaneReach) in both its forms (a link of up to 8 lanes
// is scanned at each question, a wider one tabled) and with and without its tile's entry, against
// the plain definition of IsReachable (PlainWalks.h).

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "HdTypes.h"
#include "HostileWalks.h"
#include "LinkSummary.h"
#include "MapBuilder.h"
#include "PlainWalks.h"
#include "internal/LaneRules.h"
#include "internal/LinkParts.h"

namespace {

using ql::lanerules::kAnyChanges;
using ql::lanerules::LaneReach;
using ql::lanerules::MaxLaneChanges;
using ql::lanerules::PassesLaneChangeRule;

// ---- MaxLaneChanges ------------------------------------------------------------------------------------

double Below(double x) { return std::nextafter(x, -std::numeric_limits<double>::infinity()); }
double Above(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()); }

struct LengthCase {
  const char* name;
  double length;
  long long changes;
};

constexpr double kTenTimesTwoTo32 = 10.0 * 4294967296.0;

const LengthCase kLengths[] = {
    {"PositiveZero", 0.0, 0},
    {"NegativeZero", -0.0, 0},
    {"JustBelowTen", Below(10.0), 0},
    {"Ten", 10.0, 1},
    {"JustAboveTen", Above(10.0), 1},
    {"JustBelowThirty", Below(30.0), 2},
    {"Thirty", 30.0, 3},
    {"JustBelowSeventy", Below(70.0), 6},
    {"Seventy", 70.0, 7},
    {"JustBelowTenThousand", Below(10000.0), 999},
    {"TenThousand", 10000.0, 1000},
    {"JustAboveTenThousand", Above(10000.0), 1000},
    {"JustBelowAMillionAndTen", Below(1000010.0), 100000},
    {"AMillionAndTen", 1000010.0, 100001},
    {"JustBelowTenTimesTwoTo32", Below(kTenTimesTwoTo32), 4294967295LL},
    {"TenTimesTwoTo32", kTenTimesTwoTo32, kAnyChanges},
    {"LargestDouble", std::numeric_limits<double>::max(), kAnyChanges},
    {"Infinity", std::numeric_limits<double>::infinity(), kAnyChanges},
    {"JustBelowZero", Below(0.0), -1},
    {"MinusTen", -10.0, -1},
    {"MinusInfinity", -std::numeric_limits<double>::infinity(), -1},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), -1},
};

class MaxLaneChangesAt : public ::testing::TestWithParam<LengthCase> {};

// The count is the largest c whose c * 10 fits in the length; the rule agrees with it to the last
// lane change: a move of c changes passes, one of c + 1 does not.
TEST_P(MaxLaneChangesAt, IsTheMostChangesTheLengthAdmits) {
  const LengthCase& c = GetParam();
  EXPECT_EQ(MaxLaneChanges(c.length), c.changes);
  if (c.changes < 0) {
    EXPECT_FALSE(PassesLaneChangeRule(1, 1, c.length)) << "no move at all, not even along one lane";
  } else if (c.changes < INT_MAX) {
    const int most = static_cast<int>(c.changes);
    EXPECT_TRUE(PassesLaneChangeRule(0, most, c.length));
    EXPECT_TRUE(PassesLaneChangeRule(-most, 0, c.length));
    EXPECT_FALSE(PassesLaneChangeRule(0, most + 1, c.length));
    EXPECT_FALSE(PassesLaneChangeRule(-most - 1, 0, c.length));
  } else {
    EXPECT_TRUE(PassesLaneChangeRule(INT_MIN, INT_MAX, c.length)) << "any two numbers";
  }
}

INSTANTIATE_TEST_SUITE_P(LaneRules, MaxLaneChangesAt, ::testing::ValuesIn(kLengths),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the lane reach of a link ---------------------------------------------------------------------------

// How the lanes are numbered along vcthlLane.
enum class Numbers { kPositive, kNegative, kBothSigns };
// The crossing types of the edges (edge k between lanes k and k + 1), or one lane missing an edge.
enum class Edges { kAllCrossable, kNoneCrossable, kLeftOnly, kRightOnly, kMixed, kMissingEdge };

// A link of `lanes` lanes numbered as said, lane k between edges k - 1 and k (positions), its edges
// crossable as said; with `repeated`, lane 6 (position 5) has lane 3's id.
ql::HdLink ReachLink(int lanes, Numbers numbers, Edges edges, bool repeated) {
  ql::HdLink link = qlhostile::Road(qltest::kOrigin, 7, 0.0, lanes, 10.0 * lanes);
  const int mixed[] = {2, 3, 4, 1, 0, 2, 2, 5, 3, 4};
  for (std::size_t k = 0; k < link.vctheEdge.size(); ++k) {
    int& cross = link.vctheEdge[k].nCross;
    switch (edges) {
      case Edges::kAllCrossable:
      case Edges::kMissingEdge:
        cross = ql::sc_nCrossDirec_BidirecAble;
        break;
      case Edges::kNoneCrossable:
        cross = ql::sc_nCrossDirec_Unable;
        break;
      case Edges::kLeftOnly:
        cross = ql::sc_nCrossDirec_LeftAble;
        break;
      case Edges::kRightOnly:
        cross = ql::sc_nCrossDirec_RightAble;
        break;
      case Edges::kMixed:
        cross = mixed[k % 10];
        break;
    }
  }
  if (edges == Edges::kMissingEdge) link.vcthlLane[3].lRightEdgeId = 424242;
  const int half = lanes / 2;
  for (int k = 0; k < lanes; ++k) {
    int& number = link.vcthlLane[static_cast<std::size_t>(k)].nSeqNum;
    switch (numbers) {
      case Numbers::kPositive:
        number = k + 1;
        break;
      case Numbers::kNegative:
        number = -(k + 1);
        break;
      case Numbers::kBothSigns:  // 1 .. half, then -1, -2, ... (the other direction)
        number = k < half ? k + 1 : -(k - half + 1);
        break;
    }
  }
  if (repeated) link.vcthlLane[5].liId = link.vcthlLane[2].liId;
  return link;
}

// Every pair of lane ids of the link (and an id it lacks), in both forms of LaneReach, with and
// without the link's tile entry, against the plain definition; and the span a lane reaches within
// holds every lane it reaches.
TEST(LaneRules, LaneReachAgreesWithThePlainDefinition) {
  const Numbers numbersOf[] = {Numbers::kPositive, Numbers::kNegative, Numbers::kBothSigns};
  const Edges edgesOf[] = {Edges::kAllCrossable, Edges::kNoneCrossable, Edges::kLeftOnly,
                           Edges::kRightOnly,    Edges::kMixed,         Edges::kMissingEdge};
  for (const int lanes : {static_cast<int>(LaneReach::kScanned), static_cast<int>(LaneReach::kScanned) + 1}) {
    for (const Numbers numbers : numbersOf) {
      for (const Edges edges : edgesOf) {
        for (const bool repeated : {false, true}) {
          SCOPED_TRACE(testing::Message() << lanes << " lanes, numbers " << static_cast<int>(numbers) << ", edges "
                                          << static_cast<int>(edges) << (repeated ? ", an id repeated" : ""));
          const ql::HdLink built = ReachLink(lanes, numbers, edges, repeated);
          const std::map<ql::HdLinkId, ql::HdLink> records{{built.liId, built}};
          ql::LinkSummaryTable table;
          table.Build(records);
          ASSERT_EQ(table.size(), 1u);
          const ql::HdLink& link = *table[0].pRecord;
          std::vector<long> ids;
          for (const ql::HdLane& lane : link.vcthlLane) ids.push_back(lane.liId);
          ids.push_back(-1);
          std::size_t reachable = 0;
          for (const ql::linkparts::IndexedLink at :
               {ql::linkparts::IndexedLink{&link, &table[0]}, ql::linkparts::IndexedLink{&link, nullptr}}) {
            const LaneReach reach(at);
            for (const long from : ids) {
              for (const long to : ids) {
                const bool plain = qlplain::IsReachable(link, from, to);
                ASSERT_EQ(reach.Reachable(from, to), plain)
                    << "from " << from << " to " << to << (at.summary ? " with" : " without") << " the entry";
                if (plain) ++reachable;
                const long a = reach.PositionOf(from);
                const long b = reach.PositionOf(to);
                if (a < 0 || b < 0) continue;
                const auto [lo, hi] = reach.Span(a);
                if (plain) {
                  for (std::size_t k = 0; k < link.vcthlLane.size(); ++k) {
                    if (reach.LastOf(k) == b) {
                      EXPECT_TRUE(k >= lo && k <= hi) << "lane at " << k << " lies outside the span of " << a;
                    }
                  }
                }
              }
            }
          }
          EXPECT_GE(reachable, 2 * link.vcthlLane.size());  // at least every lane reaches itself, twice
        }
      }
    }
  }
}

}  // namespace
