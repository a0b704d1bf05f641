// HdWalks.cpp: the endpoint walks of HdLib, next and previous, and the lane-level reasoning under
// them (which lanes a lane reaches, the crossing groups, the moves through a predecessor)

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Console.h"
#include "HdLib.h"
#include "MapTypes.h"
#include "internal/AnswerBudget.h"
#include "internal/EndpointRecords.h"
#include "internal/HdStore.h"
#include "internal/LaneRules.h"
#include "internal/LinkParts.h"
#include "internal/TestHooks.h"

namespace ql {

namespace {

using namespace answerbudget;
using namespace endpointrecords;
using namespace hdstore;
using namespace lanerules;
using namespace linkparts;
using GeoLink = HdLib::GeoLink;

// The successor's end as the link walk gives it: its own last vertex, else its first lane's,
// always at altitude 0.
Point LinkEnd(const HdLink& link) {
  const GeoLink* geo = &link.vctvdGeoLink;
  if (geo->empty() && !link.vcthlLane.empty()) geo = &link.vcthlLane.front().vctvdGeoLink;
  const Point end = LastVertex(*geo);
  return Point(end.dLon, end.dLat, 0.0);
}

// The forward walk as EndpointAnswerError names it.
std::string WalkName(const char* walk, const LaneEndpoint& endpoint) {
  return std::string(walk) + " from link " + std::to_string(endpoint.liLinkId.lValue) + ", lane " +
         std::to_string(static_cast<long>(endpoint.liLaneId));
}

// Calls visit(a, b) for every move through the link `next` from a continuing lane a, in the order
// given, to a lane b in stored order that a can reach, where the link is long enough for it. Of the
// lanes between the edges a cannot cross and the lanes whose numbers the link's length admits, the
// fewer are tried; a length that admits no move (NaN or negative) tries none.
template <class Visit>
void ForEachNextMove(const IndexedLink& indexed, const std::vector<const HdLane*>& from, Visit&& visit) {
  const HdLink& next = *indexed.link;
  const long long changes = MaxLaneChanges(next.dLength);
  if (changes < 0) return;
  const LaneReach reach(indexed);
  const std::vector<HdLane>& lanes = next.vcthlLane;
  // The lanes by number (then position), where the length limits the numbers a move may reach.
  // (Only links of many lanes allocate them, and nothing is kept from call to call.)
  std::vector<std::pair<long long, std::size_t>> byNumber;
  std::vector<std::size_t> picked;
  if (changes != kAnyChanges && lanes.size() > LaneReach::kScanned) {
    for (std::size_t k = 0; k < lanes.size(); ++k) byNumber.emplace_back(lanes[k].nSeqNum, k);
    std::sort(byNumber.begin(), byNumber.end());
  }
  std::size_t tried = 0;
  for (const HdLane* a : from) {
    const long at = reach.PositionOf(a->liId);
    if (at < 0) continue;
    const auto [lo, hi] = reach.Span(at);
    const auto test = [&](std::size_t k) {
      const HdLane& b = lanes[k];
      if (reach.ReachableAt(at, reach.LastOf(k)) && PassesLaneChangeRule(a->nSeqNum, b.nSeqNum, next.dLength)) {
        visit(*a, b);
      }
    };
    if (!byNumber.empty()) {
      // The numbers the lane-change rule admits from a's: those within `changes` of it.
      const long long s = a->nSeqNum;
      const auto first =
          std::lower_bound(byNumber.begin(), byNumber.end(), std::make_pair(s - changes, std::size_t{0}));
      const auto last = std::upper_bound(byNumber.begin(), byNumber.end(),
                                         std::make_pair(s + changes, std::numeric_limits<std::size_t>::max()));
      if (static_cast<std::size_t>(last - first) < hi - lo + 1) {
        tried += static_cast<std::size_t>(last - first);
        picked.clear();
        for (auto it = first; it != last; ++it) {
          if (it->second >= lo && it->second <= hi) picked.push_back(it->second);
        }
        std::sort(picked.begin(), picked.end());  // stored order
        for (const std::size_t k : picked) test(k);
        continue;
      }
    }
    tried += hi - lo + 1;
    for (std::size_t k = lo; k <= hi; ++k) test(k);
  }
  testhook::Count(tried);
}

// GenPreEndpoints on the links as the walk found them, each with its entry (HdWalks.cpp, below).
void AppendPreEndpoints(HdLaneId laneId, const std::vector<IndexedLink>& links, std::vector<LaneEndpoint>& out);

// Hashes what a forward walk has handled: a listed id's value with the record it found.
struct ListingHash {
  std::size_t operator()(const std::pair<long, const HdLink*>& x) const {
    return std::hash<long>()(x.first) * 31u ^ std::hash<const HdLink*>()(x.second);
  }
};

}  // namespace

int HdLib::GetEdgeCross(const HdLink* link, const long& edgeId) {
  int cross = -1;  // never crossable: no such edge, or no link
  CopyOut(hdstore::EdgeById(link, edgeId), &HdEdge::nCross, cross);
  return cross;
}

bool HdLib::IsReachable(const HdLink* link, HdLaneId from, HdLaneId to) {
  if (link == nullptr) return false;
  return LaneReach(IndexedBare(link)).Reachable(from, to);
}

bool HdLib::GetNextLinkEndpoints(const LinkEndpoint& endpoint, std::vector<LinkEndpoint>& out) const {
  const HdLink* link = FindLink(endpoint.liLinkId).link;
  if (link == nullptr) return false;
  std::vector<const HdLink*> nexts;
  for (const HdLinkId& nextId : link->vctliNxtLinkId) {
    if (const HdLink* next = FindLink(nextId).link) nexts.push_back(next);
  }
  if (nexts.empty()) return false;
  for (const HdLink* next : nexts) out.push_back(LinkEndpointOf(*next, LinkEnd(*next)));
  return true;
}

bool HdLib::GetNextLaneEndpoints(const LaneEndpoint& endpoint, std::vector<LaneEndpoint>& out) const {
  const HdLink* link = FindLink(endpoint.liLinkId).link;
  if (link == nullptr) return false;
  const long laneId = endpoint.liLaneId;
  // The lanes continuing the endpoint's lane, per successor id as the link lists it, with the
  // successor the listing that put the id in found (a lookup of that id finds it again); the lanes
  // stay in their tiles, which are never unloaded. A lane goes in once however often it lists the
  // endpoint's lane, and a listing of a link already handled under that id adds nothing: the lanes
  // it would add again go as duplicates below (the first collected of each id stays).
  struct Continuing {
    IndexedLink next;
    std::vector<const HdLane*> lanes;
  };
  std::map<HdLinkId, Continuing> continuing;
  std::unordered_set<std::pair<long, const HdLink*>, ListingHash> handled;
  std::size_t read = link->vctliNxtLinkId.size();
  for (const HdLinkId& nextId : link->vctliNxtLinkId) {
    const IndexedLink next = FindLink(nextId);
    if (next.link == nullptr || !handled.emplace(nextId.lValue, next.link).second) continue;
    for (const HdLane& lane : next.link->vcthlLane) {
      read += 1 + lane.vctliPreLaneId.size();
      if (!ContinuesLane(lane, laneId)) continue;
      Continuing& c = continuing[nextId];
      if (c.next.link == nullptr) c.next = next;
      c.lanes.push_back(&lane);
    }
  }
  testhook::Count(read);
  if (continuing.empty()) return false;
  // Each successor's continuing lanes by descending id, once each (of lanes sharing an id, the first
  // collected).
  for (auto& entry : continuing) {
    std::vector<const HdLane*>& lanes = entry.second.lanes;
    std::stable_sort(lanes.begin(), lanes.end(), [](const HdLane* x, const HdLane* y) {
      return static_cast<long>(x->liId) > static_cast<long>(y->liId);
    });
    lanes.erase(std::unique(lanes.begin(), lanes.end(),
                            [](const HdLane* x, const HdLane* y) {
                              return static_cast<long>(x->liId) == static_cast<long>(y->liId);
                            }),
                lanes.end());
  }

  // f(id, lanes, successor) for each successor, with its continuing lanes.
  const auto forEachNext = [&](const auto& f) {
    for (const auto& [nextId, c] : continuing) f(nextId, c.lanes, c.next);
  };
  // An answer too large to hand out is refused before any of it is built: counted first, unless
  // every continuing lane reaching every lane of its link would still be within the budget.
  bool printed = false;
  AnswerBudget([&] { return WalkName("GetNextLaneEndpoints", endpoint); })
      .Bound([&](AnswerSize& bound) {
        forEachNext(
            [&bound](const HdLinkId& nextId, const std::vector<const HdLane*>& lanes, const IndexedLink& next) {
              bound.Add(lanes.size() * next.link->vcthlLane.size(), EndpointBytes<LaneEndpoint>(nextId));
            });
      })
      .Count([&](AnswerSize& size) {
        forEachNext(
            [&size](const HdLinkId& nextId, const std::vector<const HdLane*>& lanes, const IndexedLink& next) {
              std::size_t moves = 0;
              ForEachNextMove(next, lanes, [&moves](const HdLane&, const HdLane&) { ++moves; });
              size.Add(moves, EndpointBytes<LaneEndpoint>(nextId));
            });
      })
      .Reserve(RoomIn(out))
      .Build([&] {
        forEachNext([&](const HdLinkId& nextId, const std::vector<const HdLane*>& lanes, const IndexedLink& next) {
          ForEachNextMove(next, lanes, [&](const HdLane& from, const HdLane& to) {
            Point end;
            if (to.nDirection == sc_nLaneDirec_AlongLine) {
              end = LastVertex(to.vctvdGeoLink);
            } else if (to.nDirection == sc_nLaneDirec_AgainstLine) {
              end = FirstVertex(to.vctvdGeoLink);
            } else {
              // Reported for the moves handed out: a move the lane-change rule drops reads no end.
              if (!printed) BeforeConsoleOutput();
              printed = true;
              std::cout << "=====ERROR=====lane" << static_cast<long>(to.liId) << "方向需要特殊处理" << '\n';
            }
            out.push_back(LaneMove(nextId, next.link->dLength, end, to.liId, from.nSeqNum, to.nSeqNum));
          });
        });
      });
  if (printed) std::cout.flush();
  return true;
}

bool HdLib::GetPreEndpoints(const LaneEndpoint& endpoint, std::vector<LaneEndpoint>& out) const {
  const IndexedLink link = FindLink(endpoint.liLinkId);
  if (link.link == nullptr) return false;
  const long laneId = endpoint.liLaneId;
  // A predecessor qualifies once: listed again, or through more of its lanes' entries, it would
  // only be listed again, and the sort below keeps one of each id.
  std::optional<LaneReach> reach;  // worked out when first asked
  long target = -1;                // the endpoint's lane's position in its link
  std::vector<IndexedLink> qualifying;
  std::unordered_set<const HdLink*> handled;
  std::size_t read = link.link->vctliPreLinkId.size();
  for (const HdLinkId& preId : link.link->vctliPreLinkId) {
    const IndexedLink pre = FindLink(preId);
    if (pre.link == nullptr || !handled.insert(pre.link).second) continue;
    const bool leadsIn =
        std::any_of(pre.link->vcthlLane.begin(), pre.link->vcthlLane.end(), [&](const HdLane& lane) {
          ++read;
          return std::any_of(lane.vctliNxtLaneId.begin(), lane.vctliNxtLaneId.end(), [&](const HdLaneId& nxt) {
            ++read;
            if (static_cast<long>(nxt) == laneId) return true;
            if (!reach) {
              reach.emplace(link);
              target = reach->PositionOf(laneId);
            }
            if (target < 0) return false;
            const long from = reach->PositionOf(nxt);
            return from >= 0 && reach->ReachableAt(from, target);
          });
        });
    if (leadsIn) qualifying.push_back(pre);
  }
  testhook::Count(read);
  SortOncePerId(qualifying);
  if (qualifying.empty()) return false;
  AppendPreEndpoints(endpoint.liLaneId, qualifying, out);
  return true;
}

namespace {

// One record of the moves through a predecessor link, as ForEachPreMove reads it: a lane with
// geometry under its number (of two lanes of one number, the later), as GenPreEndpoints records it
// in a LaneEndpointExt, or read in place. Its own endpoint (its direct move) starts and ends in the
// lanes numbered `from` and `to` (both its number where GenPreEndpoints made it) and carries
// `length`, its link's.
struct PreLane {
  long long number;
  int from;
  int to;
  double length;
  const std::vector<HdLaneId>* next;  // the lanes it leads into
};

// ForEachPreMove's start of a direct move: none.
constexpr std::size_t kDirect = static_cast<std::size_t>(-1);

// GenPreEndpoints' records of one predecessor link, read in place: its lanes with geometry by
// ascending number (of two lanes of one number, the later), in `lanes`, and as the moves read them
// in `pre`.
void LanesInPlace(const HdLink& link, std::vector<const HdLane*>& lanes, std::vector<PreLane>& pre) {
  lanes.clear();
  pre.clear();
  for (const HdLane& lane : link.vcthlLane) {
    if (!lane.vctvdGeoLink.empty()) lanes.push_back(&lane);
  }
  // By number, then stored order (the lanes lie in one list): the later of one number stays.
  std::sort(lanes.begin(), lanes.end(), [](const HdLane* a, const HdLane* b) {
    return a->nSeqNum != b->nSeqNum ? a->nSeqNum < b->nSeqNum : std::less<const HdLane*>()(a, b);
  });
  std::size_t kept = 0;
  for (std::size_t k = 0; k < lanes.size(); ++k) {
    if (kept > 0 && lanes[kept - 1]->nSeqNum == lanes[k]->nSeqNum) {
      lanes[kept - 1] = lanes[k];
    } else {
      lanes[kept++] = lanes[k];
    }
  }
  lanes.resize(kept);
  for (const HdLane* lane : lanes)
    pre.push_back(PreLane{lane->nSeqNum, lane->nSeqNum, lane->nSeqNum, link.dLength, &lane->vctliNxtLaneId});
}

// How often the list names that lane.
std::size_t Listings(const std::vector<HdLaneId>& ids, long laneId) {
  return static_cast<std::size_t>(std::count_if(
      ids.begin(), ids.end(), [laneId](const HdLaneId& id) { return static_cast<long>(id) == laneId; }));
}

// ForEachPreMove's lists, kept by its caller for the links of one call: how often each record lists
// the lane moved into, and the records that list it (positions, ascending).
struct PreMoveLists {
  std::vector<std::size_t> leads;
  std::vector<std::size_t> leading;
};

// Calls visit(from, to, n) for every move of GenPreRLanes in its order that passes the lane-change
// rule: from lanes[from] (kDirect for a direct move, which is lanes[to]'s own endpoint) to lanes[to],
// n the copies of it handed out (once per listing of laneId in to's successors). lanes are the
// records of the link in ascending number, one per number. A group's pairs are tried only where
// they end in a lane leading into laneId and the length admits them, and none start in a lane whose
// length admits no move.
template <class Visit>
void ForEachPreMove(long laneId, const IndexedLink& link, const std::vector<PreLane>& lanes, PreMoveLists& lists,
                    Visit&& visit) {
  std::vector<std::size_t>& leads = lists.leads;
  std::vector<std::size_t>& leading = lists.leading;
  leads.clear();
  leading.clear();
  std::size_t tried = 0;
  for (const PreLane& lane : lanes) {
    tried += 1 + lane.next->size();
    const std::size_t n = Listings(*lane.next, laneId);
    if (n > 0) leading.push_back(leads.size());
    leads.push_back(n);
  }
  for (const std::size_t j : leading) {
    const PreLane& direct = lanes[j];
    if (PassesLaneChangeRule(direct.from, direct.to, direct.length)) visit(kDirect, j, leads[j]);
  }
  if (leading.empty()) {
    testhook::Count(tried);
    return;
  }

  const auto move = [&](std::size_t i, std::size_t j) {
    ++tried;
    if (PassesLaneChangeRule(lanes[i].from, lanes[j].to, lanes[i].length)) visit(i, j, leads[j]);
  };
  // Where every record's numbers are its key (as GenPreEndpoints makes them), a move from i to j
  // changes lanes as often as their positions in a run differ, and the length of i's link bounds
  // that: the pairs beyond are not tried.
  const bool numbered = std::all_of(lanes.begin(), lanes.end(), [](const PreLane& lane) {
    return lane.from == lane.number && lane.to == lane.number;
  });
  const auto reach = [&](std::size_t i) {
    const long long changes = numbered ? MaxLaneChanges(lanes[i].length) : kAnyChanges;
    if (changes < 0) return std::size_t{0};
    return changes >= static_cast<long long>(lanes.size()) ? lanes.size() : static_cast<std::size_t>(changes);
  };
  // The position in lanes of that number; lanes.size() when no record has it.
  const auto find = [&lanes](long long number) {
    const auto at = std::lower_bound(lanes.begin(), lanes.end(), number,
                                     [](const PreLane& lane, long long x) { return lane.number < x; });
    return at != lanes.end() && at->number == number ? static_cast<std::size_t>(at - lanes.begin()) : lanes.size();
  };
  // A record whose length is NaN or negative starts no move at all.
  const auto starts = [&lanes](std::size_t i) { return lanes[i].length >= 0.0; };

  std::map<int, const HdLane*> byNumber;  // CrossingGroups' by-number view; unused here
  std::vector<std::vector<int>> rightGroups, leftGroups;
  CrossingGroups(link, byNumber, rightGroups, leftGroups);
  // A group's moves cross the edges of its side, so they run the way that side lies
  // (kTowardsHigherNumbers): right groups upwards from their smallest number, left groups downwards
  // from their largest, over the numbers that follow one another as long as each is a record's and
  // the group's other end is not passed (lanes start to end, in the run's direction). From each
  // record of the run the moves go to the leading records further along it, as far as its link's
  // length admits. 64-bit numbers: a group ending at INT_MAX (or starting at INT_MIN) must not wrap.
  const auto runGroup = [&](std::vector<int> group, Side side) {
    std::sort(group.begin(), group.end());
    const bool up = side == kTowardsHigherNumbers;
    const long long step = up ? 1 : -1;
    const long long otherEnd = up ? group.back() : group.front();
    const std::size_t start = find(up ? group.front() : group.back());
    if (start == lanes.size()) return;
    // The record after position k in the run's direction, while the run goes on; none: lanes.size().
    const auto following = [&](std::size_t k) {
      if (up ? k + 1 >= lanes.size() : k == 0) return lanes.size();
      const std::size_t next = up ? k + 1 : k - 1;
      const long long number = lanes[next].number;
      const bool inRun = number == lanes[k].number + step && (up ? number <= otherEnd : number >= otherEnd);
      return inRun ? next : lanes.size();
    };
    std::size_t end = start;
    for (std::size_t next = following(end); next != lanes.size(); next = following(end)) end = next;
    for (std::size_t i = start;; i = up ? i + 1 : i - 1) {
      ++tried;
      if (starts(i)) {
        const std::size_t span = std::min(up ? end - i : i - end, reach(i));  // positions a move may go
        if (up) {
          for (auto j = std::upper_bound(leading.begin(), leading.end(), i); j != leading.end() && *j <= i + span;
               ++j)
            move(i, *j);
        } else {
          for (auto j = std::lower_bound(leading.begin(), leading.end(), i);
               j != leading.begin() && *(j - 1) >= i - span;) {
            --j;
            move(i, *j);
          }
        }
      }
      if (i == end) break;
    }
  };
  for (const std::vector<int>& group : rightGroups) runGroup(group, Side::kRight);
  for (const std::vector<int>& group : leftGroups) runGroup(group, Side::kLeft);
  testhook::Count(tried);
}

// GenPreRLanes' records as the moves read them, in `pre`, and the records themselves in `exts`.
void RecordsOf(const std::map<int, HdLib::LaneEndpointExt>& lanesByNumber,
               std::vector<const HdLib::LaneEndpointExt*>& exts, std::vector<PreLane>& pre) {
  for (const auto& [number, ext] : lanesByNumber) {
    exts.push_back(&ext);
    pre.push_back(PreLane{number, ext.nFromSeqNum, ext.nToSeqNum, ext.dLinkLength, &ext.vctliNxtLanes});
  }
}

// The most moves into a link's lanes the predecessor walk can hand out, given how often its lanes
// list laneId (leads) and how many lanes it has: into a lane, its direct move and at most one move
// from every other lane of a rightward and of a leftward run, each once per listing; each move
// naming a link id of `tiles` tiles at most.
void AddPreMovesBound(std::size_t leads, std::size_t lanes, std::size_t tiles, AnswerSize& bound) {
  if (lanes == 0) return;
  bound.Add(leads * (2 * lanes - 1), EndpointBytes<LaneEndpoint>(tiles));
}

std::string PreWalkName(long laneId) { return "GetPreEndpoints into lane " + std::to_string(laneId); }

// GenPreEndpoints on the links as the walk found them, each with its entry (null links are passed
// over): their lanes are read in place, as GenPreEndpoints would record them.
void AppendPreEndpoints(HdLaneId laneId, const std::vector<IndexedLink>& links, std::vector<LaneEndpoint>& out) {
  // One set of lists for all links of the call.
  std::vector<const HdLane*> lanes;
  std::vector<PreLane> pre;
  PreMoveLists lists;
  // f(link, from, to, copies) for every move through every link.
  const auto forEachMove = [&](const auto& f) {
    for (const IndexedLink& link : links) {
      if (link.link == nullptr) continue;
      LanesInPlace(*link.link, lanes, pre);
      ForEachPreMove(laneId, link, pre, lists, [&](std::size_t from, std::size_t to, std::size_t copies) {
        f(*link.link, from, to, copies);
      });
    }
  };
  // Counted first, link by link, and refused before anything is built when too large; unless even
  // the most moves the lanes' listings allow would be within the budget.
  AnswerBudget([&] { return PreWalkName(laneId); })
      .Bound([&](AnswerSize& bound) {
        for (const IndexedLink& link : links) {
          if (link.link == nullptr) continue;
          std::size_t leads = 0;
          for (const HdLane& lane : link.link->vcthlLane) leads += Listings(lane.vctliNxtLaneId, laneId);
          AddPreMovesBound(leads, link.link->vcthlLane.size(), link.link->liId.vcttiTileIds.size(),
                           bound);  // the records' id
        }
      })
      .Count([&](AnswerSize& size) {
        forEachMove([&size](const HdLink& link, std::size_t, std::size_t, std::size_t copies) {
          size.Add(copies, EndpointBytes<LaneEndpoint>(link.liId));
        });
      })
      .Reserve(RoomIn(out))
      .Build([&] {
        forEachMove([&](const HdLink& link, std::size_t from, std::size_t to, std::size_t copies) {
          // A move ends where its last lane ends, and starts in its first lane (the last one itself
          // for a direct move).
          const HdLane& end = *lanes[to];
          const int fromNumber = from == kDirect ? end.nSeqNum : lanes[from]->nSeqNum;
          const LaneEndpoint e =
              LaneMove(link.liId, link.dLength, LastVertex(end.vctvdGeoLink), end.liId, fromNumber, end.nSeqNum);
          for (std::size_t k = 0; k < copies; ++k) out.push_back(e);
        });
      });
}

}  // namespace

void HdLib::GenPreEndpoints(HdLaneId laneId, const std::vector<const HdLink*>& links,
                            std::vector<LaneEndpoint>& out) {
  std::vector<IndexedLink> indexed;
  indexed.reserve(links.size());
  for (const HdLink* link : links) indexed.push_back(IndexedBare(link));
  AppendPreEndpoints(laneId, indexed, out);
}

void HdLib::GenCrossable(const HdLink* link, std::map<int, const HdLane*>& lanesByNumber,
                         std::vector<std::vector<int>>& rightGroups, std::vector<std::vector<int>>& leftGroups) {
  CrossingGroups(IndexedBare(link), lanesByNumber, rightGroups, leftGroups);
}

void HdLib::GenPreRLanes(HdLaneId laneId, const HdLink* bare, const std::map<int, LaneEndpointExt>& lanesByNumber,
                         std::vector<LaneEndpoint>& out) {
  const IndexedLink link = IndexedBare(bare);
  std::vector<const LaneEndpointExt*> exts;
  std::vector<PreLane> pre;
  PreMoveLists lists;
  RecordsOf(lanesByNumber, exts, pre);
  AnswerBudget([&] { return PreWalkName(laneId); })
      .Bound([&](AnswerSize& bound) {
        std::size_t leads = 0;
        std::size_t tiles = 0;
        for (const LaneEndpointExt* ext : exts) {
          leads += Listings(ext->vctliNxtLanes, laneId);
          tiles = std::max(tiles, ext->liLinkId.vcttiTileIds.size());
        }
        AddPreMovesBound(leads, exts.size(), tiles, bound);
      })
      .Count([&](AnswerSize& size) {
        ForEachPreMove(laneId, link, pre, lists, [&](std::size_t, std::size_t to, std::size_t copies) {
          size.Add(copies, EndpointBytes<LaneEndpoint>(exts[to]->liLinkId));
        });
      })
      .Reserve(RoomIn(out))
      .Build([&] {
        ForEachPreMove(laneId, link, pre, lists, [&](std::size_t from, std::size_t to, std::size_t copies) {
          // A direct move is the record's own endpoint; a lane change takes the end from the record
          // it ends in and the start and length from the one it starts in.
          if (from == kDirect) {
            for (std::size_t k = 0; k < copies; ++k) out.push_back(*exts[to]);
            return;
          }
          const LaneEndpoint e = LaneMove(exts[to]->liLinkId, exts[from]->dLinkLength, exts[to]->ptEnd,
                                          exts[to]->liLaneId, exts[from]->nFromSeqNum, exts[to]->nToSeqNum);
          for (std::size_t k = 0; k < copies; ++k) out.push_back(e);
        });
      });
}

}  // namespace ql
