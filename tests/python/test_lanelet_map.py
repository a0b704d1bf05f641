"""A real lanelet map (Lanelet2's mapping example) turned into a project by tools/lanelet_map.py, and
requests on it at every lanelet; plus the generator's handling of boundary ways that run either way."""

import json

import pytest

import lanelet_map
import make_sample_map
from conftest import RESET, project_path, run_child

_REQUESTS = """
    ql.InitMap(sys.argv[1], sys.argv[2])
    emit([record(ql.GetMapData(lat, lon, heading)) for lat, lon, heading in json.loads(sys.argv[3])])
"""


def metres_apart(lat1, lon1, lat2, lon2):
    return lanelet_map.haversine_m(lon1, lat1, lon2, lat2)


def angle_apart(a, b):  # degrees on the circle
    d = abs(a - b) % 360.0
    return min(d, 360.0 - d)


@pytest.fixture(scope="module")
def lanelets():
    return lanelet_map.build_lanelets()


@pytest.fixture(scope="module")
def lanelet_project(tmp_path_factory, tilewriter, lanelets):
    out = tmp_path_factory.mktemp("lanelet") / "map"
    lanelet_map.write_project(lanelets, str(out), tilewriter)
    return out


def test_every_lanelet_is_found_along_its_centre_with_its_own_attributes(lanelets, lanelet_project):
    # The midpoint and the quarter points of every centre line (at a quarter from either end the
    # lanelets that start or end much wider than they are on average show whether the library
    # pairs their edges' vertices right), with the lane's heading there; then a position 10 km
    # north-east of the map, with nothing within the lookup's reach.
    cases = [(ll, ll.point_at(ll.length * f)) for f in (0.5, 0.25, 0.75) for ll in lanelets]
    positions = [(lat, lon, azimuth) for _, (lon, lat, azimuth) in cases]
    far = (49.1, 8.5, 0.0)
    child = run_child(_REQUESTS, project_path(lanelet_project), "config_binary.json",
                      json.dumps(positions + [far]))
    answers = child.results[0]
    assert answers[-1] == RESET
    assert "MapInterface::GetMapData()" not in child.console

    misplaced = []
    for (ll, _), (lat, lon, azimuth), got in zip(cases, positions, answers):
        assert got["isInMap"] == 1, ll.id
        if got["lOutRaodId"] != ll.id:
            misplaced.append((ll.id, got["lOutRaodId"]))
            continue
        expected = {
            "vctlOutPreRoadId": ll.pre, "vctlOutNxtRoadId": ll.nxt, "nLaneCnt": 1, "nOutLaneNum": 1,
            "nOutLeftEdgeCrossType": lanelet_map.edge_cross(ll.left_tags),
            "nOutRightEdgeCrossType": lanelet_map.edge_cross(ll.right_tags),
        }
        assert {k: got[k] for k in expected} == expected, ll.id
        # The position lies on the lane line, so it is its own foot; but the foot search ranks the
        # segments by whole metres of distance, and near a bend an earlier segment less than a
        # metre away may carry it.
        assert metres_apart(got["ptOutFoot_lat"], got["ptOutFoot_lon"], lat, lon) < 1.0, ll.id
        # The lane angle is the azimuth of a sample at either end of the position's segment.
        ends = sorted(range(len(ll.centre)),
                      key=lambda k: metres_apart(lat, lon, ll.centre[k][1], ll.centre[k][0]))[:2]
        assert min(angle_apart(got["dOutLaneAngle"], ll.azimuths[k]) for k in ends) < 1e-4, ll.id
    # Where lanelets overlap with like headings the library may pick another; in this map none
    # overlaps another at these points.
    assert misplaced == []


def test_the_map_is_wired_lanelet_to_lanelet(lanelets):
    # Known figures of the mapping example: a change in the reading shows here first.
    assert len(lanelets) == 371
    by_id = {ll.id: ll for ll in lanelets}
    assert sum(len(ll.nxt) for ll in lanelets) == sum(len(ll.pre) for ll in lanelets) > 300
    for ll in lanelets:
        for n in ll.nxt:
            assert ll.id in by_id[n].pre
            # Successors start where the lanelet ends: the centre lines meet.
            (lon1, lat1), (lon2, lat2) = ll.centre[-1], by_id[n].centre[0]
            assert metres_apart(lat1, lon1, lat2, lon2) < 1e-6
        # The left boundary lies on the left of the direction of travel, all along, where the two
        # boundaries do not meet (a lanelet may taper to a point). Degrees of longitude and
        # latitude differ in length by one factor, which leaves the sign of the product alone.
        for (lx, ly), (rx, ry), (ax, ay), (bx, by) in zip(ll.left, ll.right, ll.centre, ll.centre[1:]):
            if (lx, ly) != (rx, ry):
                assert (bx - ax) * (ly - ry) - (by - ay) * (lx - rx) > 0.0, ll.id


def _straight_osm(tmp_path, left_east, right_east, width_m=3.5, length_m=20.0):
    """One lanelet running east: the right boundary on y = 0 (nodes every 5 m), the left one on
    y = width (nodes every 10 m), each way written eastwards or westwards."""
    frame = make_sample_map.Frame(8.42, 49.0)
    nodes, ways = [], []

    def way(way_id, first_node, y, step, eastwards):
        xs = [step * i for i in range(int(length_m / step) + 1)]
        ids = []
        for i, x in enumerate(xs):
            lon, lat = frame.to_lonlat(x, y)
            nodes.append("<node id='%d' lat='%.10f' lon='%.10f'/>" % (first_node + i, lat, lon))
            ids.append(first_node + i)
        if not eastwards:
            ids.reverse()
        ways.append("<way id='%d'>%s<tag k='type' v='line_thin'/><tag k='subtype' v='%s'/></way>"
                    % (way_id, "".join("<nd ref='%d'/>" % n for n in ids), "dashed" if way_id == 2 else "solid"))

    way(1, 100, width_m, 10.0, left_east)
    way(2, 200, 0.0, 5.0, right_east)
    relation = ("<relation id='7'><member type='way' ref='1' role='left'/>"
                "<member type='way' ref='2' role='right'/><tag k='type' v='lanelet'/></relation>")
    path = tmp_path / "one.osm"
    path.write_text("<osm version='0.6'>%s%s%s</osm>" % ("".join(nodes), "".join(ways), relation))
    return path, frame


@pytest.mark.parametrize("left_east, right_east", [(True, True), (False, True), (True, False), (False, False)])
def test_a_lanelet_runs_with_its_left_boundary_on_the_left_whichever_way_its_ways_run(tmp_path, left_east,
                                                                                       right_east):
    path, frame = _straight_osm(tmp_path, left_east, right_east)
    (ll,) = lanelet_map.build_lanelets(str(path))
    record = lanelet_map.link_record(ll)
    lane = record["vcthlLane"][0]
    left, right = record["vctheEdge"]

    assert (left["lId"], right["lId"]) == (lane["lLeftEdgeId"], lane["lRightEdgeId"]) == (1, 2)
    assert (left["nCross"], right["nCross"]) == (lanelet_map.CROSS_UNABLE, lanelet_map.CROSS_BOTH_WAYS)
    # Both boundaries east, vertex for vertex abreast (the right way's nodes every 5 m fill the
    # left line in), the lane line between them.
    xs = [0.0, 5.0, 10.0, 15.0, 20.0]
    for line, y in ((left["vctvdGeoLink"], 3.5), (right["vctvdGeoLink"], 0.0), (lane["vctvdGeoLink"], 1.75)):
        assert len(line) == len(xs)
        for (lon, lat, alt), x in zip(line, xs):
            px, py = frame.to_xy(lon, lat)
            assert (round(px, 3), round(py, 3), alt) == (x, y, 0.0)
    assert lane["nWidth"] == 3500
    assert record["dLength"] == pytest.approx(20.0, abs=0.01)
    assert record["dStartAngle"] == pytest.approx(90.0, abs=0.01)
    assert [s["dOutAzimuth"] for s in lane["vctlaLaneAdas"]] == pytest.approx([90.0] * 5, abs=0.01)
