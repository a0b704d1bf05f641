#!/usr/bin/env python3
"""Turns a lanelet map in OSM XML into an HD map project, for the tests and benchmarks on a real map.

    python3 tools/lanelet_map.py [--osm PATH] --out DIR [--tilewriter PATH] [--positions N]

The input is OSM XML whose relations tagged type=lanelet name a left and a right boundary way
(members with role left and right); the default is Lanelet2's mapping example in
tests/data/lanelet2-mapping-example/. Every lanelet becomes one link (its id is the lanelet's
relation id) with one lane (the same id, nSeqNum 1, driven from first vertex to last) and two
edges, the boundary ways (edge ids are the way ids):

- Direction: a lanelet runs so that its left boundary lies on its left; the ways themselves may
  run either way. The left way is first put into the right way's direction (reversed when its
  ends lie nearer the opposite ends of the right way than the same ones); should the left boundary
  then lie on the right of that direction, both are reversed. Of the mapping example's 371
  lanelets, 185 have their left way reversed and 163 run against their right way.
- Vertices: the two boundaries are resampled at the same fractions of their lengths, the fractions
  of both ways' nodes (so every node stays a vertex of its own edge) plus enough between them to
  keep vertices at most MAX_STEP_M apart. The library's lane strip pairs the i-th vertices of the
  two edges, so paired vertices must lie abreast; and a lane is only found where some vertex of
  its link lies within 20 m of the position.
- The lane line and the link's line are the centre line, the means of the paired vertices; the
  lane width is the mean distance of the pairs; the link length is the centre line's haversine
  length and its start angle the bearing of its first segment. Each lane vertex carries an ADAS
  sample whose azimuth is the compass bearing (0 north, 90 east) of the segment it starts (the
  last one that of the segment it ends).
- Edge crossing: a dashed line may be crossed both ways, any other line not (the map's virtual
  lines, solid lines and kerbs alike).
- Edges as written: in the lanelet's direction, except where the library would take the left
  edge as running backwards (see Lanelet.edge_storage; 4 lanelets of the mapping example).
- Predecessors and successors: lanelet B follows lanelet A when B's boundaries start at the nodes
  where A's end (both boundaries), at link level and at lane level.

Speed limits, crossings and the other regulatory elements of the map are not read. With
--positions N the script also writes DIR/positions.csv: N random positions inside lanelets with
headings near the lanelet's direction and the id of the lanelet they were drawn in (lat, lon,
heading, link); where lanelets overlap, the library may answer with another one.
"""

import argparse
import json
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_sample_map  # noqa: E402  (finding the tile writer, the local metric frame, the radius)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OSM = os.path.join(ROOT, "tests", "data", "lanelet2-mapping-example", "mapping_example.osm")

# Quadtree depth of the tiles: leaves of about 23 m east-west by 35 m north-south at this latitude.
DEPTH = 6

# Longest distance between neighbouring vertices of an edge: the lane lookup only sees links with a
# vertex within 20 m of the position, so a long straight boundary needs vertices in between.
MAX_STEP_M = 5.0

CROSS_UNABLE = make_sample_map.CROSS_UNABLE
CROSS_BOTH_WAYS = 2
LANE_TYPE_REGULAR = make_sample_map.LANE_TYPE_REGULAR


def haversine_m(lon1, lat1, lon2, lat2):
    """Metres between two points on the library's sphere, as its own distance measures them."""
    phi1, phi2 = math.radians(lat1), math.radians(lat2)
    h = (math.sin((phi2 - phi1) / 2.0) ** 2
         + math.sin(math.radians(lon2 - lon1) / 2.0) ** 2 * math.cos(phi1) * math.cos(phi2))
    return 2.0 * math.asin(math.sqrt(min(1.0, h))) * make_sample_map.EARTH_RADIUS_M


def bearing_deg(lon1, lat1, lon2, lat2):
    """Compass bearing from the first point to the second: degrees in [0, 360), 0 north, 90 east."""
    phi1, phi2 = math.radians(lat1), math.radians(lat2)
    dl = math.radians(lon2 - lon1)
    y = math.sin(dl) * math.cos(phi2)
    x = math.cos(phi1) * math.sin(phi2) - math.sin(phi1) * math.cos(phi2) * math.cos(dl)
    return math.degrees(math.atan2(y, x)) % 360.0


def polyline_length_m(line):
    return sum(haversine_m(a[0], a[1], b[0], b[1]) for a, b in zip(line, line[1:]))


# ---- reading the OSM file -----------------------------------------------------------------------

class OsmMap:
    """Nodes (id -> (lon, lat)), ways (id -> (node ids, tags)) and the lanelet relations
    (id, left way id, right way id, tags) in file order."""

    def __init__(self, path):
        self.nodes, self.ways, self.lanelets = {}, {}, []
        root = ET.parse(path).getroot()
        for el in root.iter("node"):
            self.nodes[int(el.get("id"))] = (float(el.get("lon")), float(el.get("lat")))
        for el in root.iter("way"):
            refs = [int(nd.get("ref")) for nd in el.iter("nd")]
            self.ways[int(el.get("id"))] = (refs, _tags(el))
        for el in root.iter("relation"):
            tags = _tags(el)
            if tags.get("type") != "lanelet":
                continue
            roles = {m.get("role"): int(m.get("ref")) for m in el.iter("member") if m.get("type") == "way"}
            if "left" in roles and "right" in roles:
                self.lanelets.append((int(el.get("id")), roles["left"], roles["right"], tags))


def _tags(el):
    return {t.get("k"): t.get("v") for t in el.iter("tag")}


# ---- building the lanelets' geometry ------------------------------------------------------------

def _fractions(xy):
    """Cumulative lengths of a local-frame polyline as fractions of its length."""
    acc = [0.0]
    for (x0, y0), (x1, y1) in zip(xy, xy[1:]):
        acc.append(acc[-1] + math.hypot(x1 - x0, y1 - y0))
    total = acc[-1]
    if total <= 0.0:
        return [i / (len(xy) - 1) for i in range(len(xy))], 0.0
    return [a / total for a in acc], total


def _at(coords, fracs, t):
    """The point at fraction t of a polyline (coords in degrees), a node itself where t is a node's."""
    k = 1
    while k < len(fracs) - 1 and fracs[k] < t:
        k += 1
    f0, f1 = fracs[k - 1], fracs[k]
    if t <= f0:
        return coords[k - 1]
    if t >= f1:
        return coords[k]
    s = (t - f0) / (f1 - f0)
    a, b = coords[k - 1], coords[k]
    return (a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s)


class Lanelet:
    """One lanelet in its direction of travel; see the module's description for the rules."""

    def __init__(self, osm, frame, lanelet_id, left_way, right_way, tags):
        self.id = lanelet_id
        self.tags = tags
        self.left_way, self.right_way = left_way, right_way
        left_nodes, self.left_tags = list(osm.ways[left_way][0]), osm.ways[left_way][1]
        right_nodes, self.right_tags = list(osm.ways[right_way][0]), osm.ways[right_way][1]

        def xy(nodes):
            return [frame.to_xy(*osm.nodes[n]) for n in nodes]

        def dist(a, b):
            return math.hypot(a[0] - b[0], a[1] - b[1])

        lxy, rxy = xy(left_nodes), xy(right_nodes)
        self.left_inverted = (dist(lxy[0], rxy[0]) + dist(lxy[-1], rxy[-1])
                              > dist(lxy[0], rxy[-1]) + dist(lxy[-1], rxy[0]))
        if self.left_inverted:
            left_nodes.reverse()
            lxy.reverse()
        # Which side the left boundary lies on: the cross product of the direction of travel with
        # the step from the right boundary to the left one, summed over the ends and the middle.
        side = 0.0
        lf0, rf0 = _fractions(lxy)[0], _fractions(rxy)[0]
        ux, uy = rxy[-1][0] - rxy[0][0], rxy[-1][1] - rxy[0][1]
        for t in (0.0, 0.5, 1.0):
            (lx, ly), (rx, ry) = _at(lxy, lf0, t), _at(rxy, rf0, t)
            side += ux * (ly - ry) - uy * (lx - rx)
        self.reversed = side < 0.0
        if self.reversed:
            left_nodes.reverse()
            right_nodes.reverse()
            lxy.reverse()
            rxy.reverse()
        self.left_nodes, self.right_nodes = left_nodes, right_nodes

        lf, llen = _fractions(lxy)
        rf, rlen = _fractions(rxy)
        ts = sorted(set(lf) | set(rf))
        merged = [ts[0]]
        for t in ts[1:]:
            if t - merged[-1] > 1e-9:
                merged.append(t)
        merged[-1] = 1.0
        longest = max(llen, rlen)
        fracs = [merged[0]]
        for t in merged[1:]:
            steps = max(1, int(math.ceil((t - fracs[-1]) * longest / MAX_STEP_M - 1e-9)))
            t0 = fracs[-1]
            fracs.extend(t0 + (t - t0) * i / steps for i in range(1, steps))
            fracs.append(t)

        left_ll = [osm.nodes[n] for n in left_nodes]
        right_ll = [osm.nodes[n] for n in right_nodes]
        self.left = [_at(left_ll, lf, t) for t in fracs]
        self.right = [_at(right_ll, rf, t) for t in fracs]
        self.centre = [((a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0) for a, b in zip(self.left, self.right)]
        pair_m = [haversine_m(a[0], a[1], b[0], b[1]) for a, b in zip(self.left, self.right)]
        self.width_mm = int(round(sum(pair_m) / len(pair_m) * 1000.0))
        self.start_gap_m = pair_m[0]
        self.end_gap_m = pair_m[-1]
        self.diagonal_m = haversine_m(self.left[-1][0], self.left[-1][1], self.right[0][0], self.right[0][1])
        self.length = polyline_length_m(self.centre)
        self.azimuths = [bearing_deg(a[0], a[1], b[0], b[1]) for a, b in zip(self.centre, self.centre[1:])]
        self.azimuths.append(self.azimuths[-1])
        self.pre, self.nxt = [], []

    @property
    def start_key(self):
        return (self.left_nodes[0], self.right_nodes[0])

    @property
    def end_key(self):
        return (self.left_nodes[-1], self.right_nodes[-1])

    def edge_storage(self):
        """How the two edges are written: "forwards" (both in the lanelet's direction), "both
        backwards" or "left backwards". The library takes a lane's left edge as running against
        the right one when the first vertices of the two lie more than the lane width plus 2 m
        apart. A lanelet that starts that much wider than it is on average is written so that the
        library still pairs the edges' vertices as they lie abreast: both edges backwards (the
        strip is the same) when its end is narrow enough, else the left edge alone backwards when
        its end on the left lies far enough from the right edge's start. None when neither works."""
        threshold_m = (self.width_mm + 2000) / 1000.0
        if self.start_gap_m * 1000.0 <= self.width_mm + 2000:
            return "forwards"
        if self.end_gap_m * 1000.0 <= self.width_mm + 2000:
            return "both backwards"
        if self.diagonal_m > threshold_m:
            return "left backwards"
        return None

    def stored_edges(self):
        """The left and right edge lines as written (see edge_storage)."""
        how = self.edge_storage()
        if how == "both backwards":
            return self.left[::-1], self.right[::-1]
        if how == "left backwards":
            return self.left[::-1], self.right
        return self.left, self.right

    def point_at(self, along_m, across=0.0):
        """(lon, lat, azimuth) at `along_m` metres along the centre line; `across` moves the point
        towards the left boundary (0.5: on it) or the right one (-0.5), abreast of it."""
        done = 0.0
        for k in range(len(self.centre) - 1):
            seg = haversine_m(self.centre[k][0], self.centre[k][1], self.centre[k + 1][0], self.centre[k + 1][1])
            if done + seg >= along_m or k == len(self.centre) - 2:
                s = 0.0 if seg <= 0.0 else min(1.0, max(0.0, (along_m - done) / seg))

                def lerp(line):
                    a, b = line[k], line[k + 1]
                    return (a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s)

                (cx, cy), (lx, ly), (rx, ry) = lerp(self.centre), lerp(self.left), lerp(self.right)
                return (cx + (lx - rx) * across, cy + (ly - ry) * across, self.azimuths[k])
            done += seg
        raise ValueError("lanelet %d has no centre line" % self.id)


def edge_cross(way_tags):
    return CROSS_BOTH_WAYS if way_tags.get("subtype") == "dashed" else CROSS_UNABLE


def build_lanelets(osm_path=DEFAULT_OSM):
    """The lanelets of an OSM file, in file order, with their predecessors and successors."""
    osm = OsmMap(osm_path)
    lons = [osm.nodes[n][0] for n in osm.nodes]
    lats = [osm.nodes[n][1] for n in osm.nodes]
    frame = make_sample_map.Frame((min(lons) + max(lons)) / 2.0, (min(lats) + max(lats)) / 2.0)
    lanelets = [Lanelet(osm, frame, *rel) for rel in osm.lanelets]
    by_start = {}
    for ll in lanelets:
        by_start.setdefault(ll.start_key, []).append(ll)
    for ll in lanelets:
        for nxt in by_start.get(ll.end_key, []):
            if nxt is not ll:
                ll.nxt.append(nxt.id)
                nxt.pre.append(ll.id)
    for ll in lanelets:
        ll.pre.sort()
        ll.nxt.sort()
    return lanelets


# ---- the project --------------------------------------------------------------------------------

def _c(v):
    return round(v, 10)  # about 0.01 mm


def _line(points):
    return [[_c(p[0]), _c(p[1]), 0.0] for p in points]


def link_record(ll):
    """The HdLink JSON record of a lanelet (keys as the field lists name them)."""
    def link_id(v):
        return {"lValue": v, "vcttiTileIds": []}  # the tile writer fills in the tiles

    centre = _line(ll.centre)
    lane = {
        "liId": {"lValue": ll.id},
        "lLeftEdgeId": ll.left_way,
        "lRightEdgeId": ll.right_way,
        "nSeqNum": 1,
        "nDirection": 2,
        "nType": LANE_TYPE_REGULAR,
        "nWidth": ll.width_mm,
        "vctvdGeoLink": centre,
        "vctlaLaneAdas": [{"nSeqNum": k, "dLon": p[0], "dLat": p[1], "dOutAzimuth": round(a, 6)}
                          for k, (p, a) in enumerate(zip(centre, ll.azimuths))],
        "vctliPreLaneId": [{"lValue": v} for v in ll.pre],
        "vctliNxtLaneId": [{"lValue": v} for v in ll.nxt],
    }
    left, right = ll.stored_edges()
    edges = [
        {"lId": ll.left_way, "nNum": 0, "nCross": edge_cross(ll.left_tags), "vctvdGeoLink": _line(left)},
        {"lId": ll.right_way, "nNum": 1, "nCross": edge_cross(ll.right_tags), "vctvdGeoLink": _line(right)},
    ]
    return {
        "liId": link_id(ll.id),
        "dLength": ll.length,
        "nLaneNum": 1,
        "nDirection": 2,
        "nType": 1,
        "dStartAngle": round(ll.azimuths[0], 6),
        "strName": "lanelet %d %s" % (ll.id, ll.tags.get("subtype", "")),
        "vctvdGeoLink": centre,
        "vctheEdge": edges,
        "vcthlLane": [lane],
        "vctliPreLinkId": [link_id(v) for v in ll.pre],
        "vctliNxtLinkId": [link_id(v) for v in ll.nxt],
    }


def write_project(lanelets, out_dir, tilewriter):
    """LINKS.json into a scratch directory, then the tile writer into out_dir."""
    os.makedirs(out_dir, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="ql_lanelet_")
    try:
        links_json = os.path.join(scratch, "LINKS.json")
        with open(links_json, "w") as f:
            json.dump({"links": [link_record(ll) for ll in lanelets]}, f, separators=(",", ":"))
        subprocess.run([tilewriter, links_json, out_dir, "--depth", str(DEPTH)], check=True,
                       stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def random_positions(lanelets, count, seed=1):
    """`count` rows (lat, lon, heading, lanelet id): a random lanelet, a point between 10 % and 90 %
    of its centre line, up to a fifth of the lane width off the centre, heading the lane's azimuth
    there +-10 degrees."""
    rng = random.Random(seed)
    rows = []
    for _ in range(count):
        ll = lanelets[rng.randrange(len(lanelets))]
        lon, lat, azimuth = ll.point_at(ll.length * rng.uniform(0.1, 0.9), rng.uniform(-0.2, 0.2))
        rows.append((lat, lon, (azimuth + rng.uniform(-10.0, 10.0)) % 360.0, ll.id))
    return rows


def write_positions(path, rows):
    with open(path, "w") as f:
        f.write("lat,lon,heading,link\n")
        for lat, lon, heading, link in rows:
            f.write("%.10f,%.10f,%.3f,%d\n" % (lat, lon, heading, link))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--osm", default=DEFAULT_OSM, help="the lanelet map (OSM XML)")
    ap.add_argument("--out", required=True, help="project directory to write")
    ap.add_argument("--tilewriter", help="path of ql_tilewriter (default: $QL_TILEWRITER or build/)")
    ap.add_argument("--positions", type=int, default=0, help="also write N random positions to positions.csv")
    args = ap.parse_args(argv)
    tilewriter = make_sample_map.find_tilewriter(args.tilewriter)
    lanelets = build_lanelets(args.osm)
    write_project(lanelets, args.out, tilewriter)
    if args.positions:
        write_positions(os.path.join(args.out, "positions.csv"), random_positions(lanelets, args.positions))
    print("lanelet_map: %d lanelets as links in %s (%d left ways reversed, %d lanelets against their right way,"
          " %d with edges written backwards)"
          % (len(lanelets), args.out, sum(ll.left_inverted for ll in lanelets),
             sum(ll.reversed for ll in lanelets), sum(ll.edge_storage() != "forwards" for ll in lanelets)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
