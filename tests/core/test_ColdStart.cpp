// Right after Init, several threads ask positions inside the tiles Init loaded: every answer is the
// one a single thread gets, and (built with -fsanitize=thread, as ./run.sh test does) the loaded
// tiles are only read, so no request races another. Tiles read on demand would still change the
// store: the positions lie far enough inside the sample map's tiles that no box reaches another.

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HdLib.h"
#include "MapInterface.h"

namespace {

struct Position {
  double lat, lon, heading;
};

// The sample trace's positions at least 30 m inside the map's two tiles (116.38 to 116.42 east,
// 39.90 to 39.92 north).
std::vector<Position> Trace() {
  std::ifstream in(std::string(QL_SOURCE_DIR) + "/examples/sample_map/trace.csv");
  std::string line;
  std::getline(in, line);  // header: lat,lon,heading
  std::vector<Position> trace;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    Position p{};
    char comma = 0;
    row >> p.lat >> comma >> p.lon >> comma >> p.heading;
    if (p.lon > 116.3804 && p.lon < 116.4196 && p.lat > 39.9003 && p.lat < 39.9197) trace.push_back(p);
  }
  return trace;
}

// One answer, every field.
struct Answer {
  bool found = false;
  long link = 0;
  std::vector<long> pre, nxt;
  int laneCnt = 0, laneNum = 0, speedLimit = 0, isInCross = 0;
  ql::LaneType laneType{};
  ql::EdgeCrossType left{}, right{};
  double angle = 0.0;
  ql::Point foot;
  bool inCross = false;

  bool operator==(const Answer& o) const {
    return found == o.found && link == o.link && pre == o.pre && nxt == o.nxt && laneCnt == o.laneCnt &&
           laneNum == o.laneNum && speedLimit == o.speedLimit && isInCross == o.isInCross &&
           laneType == o.laneType && left == o.left && right == o.right && angle == o.angle &&
           foot.dLon == o.foot.dLon && foot.dLat == o.foot.dLat && foot.dAlt == o.foot.dAlt &&
           inCross == o.inCross;
  }
};

Answer Ask(ql::MapInterface& map, const Position& at) {
  Answer a;
  const ql::Point p(at.lon, at.lat, 0.0);
  a.found = map.GetMapData(p, at.heading, a.link, a.pre, a.nxt, a.laneCnt, a.laneNum, a.laneType, a.left, a.right,
                           a.speedLimit, a.angle, a.foot, a.isInCross);
  a.inCross = ql::HdLib::GetInstance()->GetIsInCross(p);
  return a;
}

TEST(ColdStart, ThreadsAskingRightAfterInitGetTheAnswersOfOne) {
  const std::vector<Position> trace = Trace();
  ASSERT_GE(trace.size(), 8u);
  ql::MapInterface map;
  map.Init(std::string(QL_SOURCE_DIR) + "/examples/sample_map/", "config_binary.json");

  constexpr int kThreads = 6;
  std::vector<std::vector<Answer>> answers(kThreads, std::vector<Answer>(trace.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread in its own order, so that first reads of each tile overlap.
      for (std::size_t i = 0; i < trace.size(); ++i) {
        const std::size_t k = (i + static_cast<std::size_t>(t) * 3) % trace.size();
        answers[static_cast<std::size_t>(t)][k] = Ask(map, trace[k]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::size_t onMap = 0;
  for (std::size_t k = 0; k < trace.size(); ++k) {
    const Answer one = Ask(map, trace[k]);
    onMap += one.found ? 1 : 0;
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(answers[static_cast<std::size_t>(t)][k] == one) << k;
  }
  EXPECT_GT(onMap, trace.size() / 2);
}

}  // namespace
