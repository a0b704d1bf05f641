"""InitMap: the one initialisation per process, its console line and its failures."""

import json
import os
import re

import pytest

from conftest import RESET, SAMPLE_MAP, project_path, run_child

# A position on lane 2 of link 1005 of the sample map, heading east.
ON_LANE = (39.9067495, 116.3988513, 90.0)


def test_init_runs_once_and_prints_its_line_in_order():
    child = run_child("""
        print("before")
        first = ql.InitMap(sys.argv[1], "config_binary.json")
        print("between")
        second = ql.InitMap(sys.argv[1], "config_json.json")
        print("after")
        emit([first, second, ql.GetMapData(*[float(v) for v in sys.argv[2:5]]).lOutRaodId])
    """, project_path(SAMPLE_MAP), *ON_LANE)
    assert child.results == [[True, False, 1005]]
    console = child.console
    first_line = "strPrjPath = %s, strCfgPath = config_binary.json g_isInit = 0" % project_path(SAMPLE_MAP)
    with open(os.path.join(SAMPLE_MAP, "config_binary.json")) as f:
        config_text = f.read()
    # No newline after the paths: the configuration echo follows on the same line.
    assert console.startswith("before\n" + first_line + config_text)
    assert "d_name : 5819,1995\n" in console and "d_name : 5820,1995\n" in console
    # The second call reads neither configuration nor tiles: only its line, then Python's.
    second_line = "strPrjPath = %s, strCfgPath = config_json.json g_isInit = 1" % project_path(SAMPLE_MAP)
    assert console.endswith("between\n" + second_line + "after\n")


def _init_then_request(code_before_retry=""):
    """Child script: a failing InitMap (argv 1, 2), then optionally a fix, then a retry (argv 1, 3)."""
    return """
        out = {}
        try:
            ql.InitMap(sys.argv[1], sys.argv[2])
            out["error"] = None
        except Exception as e:
            out["error"] = [type(e).__name__, str(e)]
        out["request"] = record(ql.GetMapData(%r, %r, %r))
        %s
        out["retry"] = ql.InitMap(sys.argv[1], sys.argv[3])
        out["again"] = record(ql.GetMapData(%r, %r, %r))["lOutRaodId"]
        emit(out)
    """ % (ON_LANE + (code_before_retry,) + ON_LANE)


def test_missing_configuration_raises_runtime_error_and_leaves_the_module_uninitialised(sample_copy):
    child = run_child(_init_then_request(), project_path(sample_copy), "no_such.json", "config_binary.json")
    [out] = child.results
    kind, text = out["error"]
    assert kind == "RuntimeError"
    assert project_path(sample_copy) + "no_such.json" in text
    assert out["request"] == RESET
    assert (out["retry"], out["again"]) == (True, 1005)  # a later call initialises afresh


def test_malformed_configuration_raises_the_reader_error(sample_copy):
    (sample_copy / "bad.json").write_text('{"qt_max_level": [1]}')
    child = run_child(_init_then_request(), project_path(sample_copy), "bad.json", "config_binary.json")
    [out] = child.results
    assert out["error"][0] == "RuntimeError"
    assert out["error"][1].startswith("error at line :")
    assert "not a valid signed integral like number." in out["error"][1]
    assert out["request"] == RESET
    assert out["retry"] is True


def test_malformed_json_tile_raises_runtime_error_and_is_read_again_after_repair(sample_copy):
    tile = sample_copy / "hd" / "json" / "5820,1995"
    good = tile.read_bytes()
    tile.write_bytes(good[: len(good) // 2])
    fix = "open(%r, 'wb').write(open(%r, 'rb').read())" % (str(tile), os.path.join(SAMPLE_MAP, "hd", "json",
                                                                                   "5820,1995"))
    child = run_child(_init_then_request(fix), project_path(sample_copy), "config_json.json", "config_json.json")
    [out] = child.results
    assert out["error"][0] == "RuntimeError"
    assert out["error"][1].startswith("error at line :")
    assert out["request"] == RESET
    # The broken tile was neither cached nor marked failed, so the retry reads the repaired file.
    assert (out["retry"], out["again"]) == (True, 1005)


def test_rejected_binary_tile_raises_value_error_naming_the_file(sample_copy):
    tile = sample_copy / "hd" / "binary" / "5819,1995"
    data = bytearray(tile.read_bytes())
    data[0:4] = (0x7FFFFFF0).to_bytes(4, "little")  # a link count far beyond the file's size
    tile.write_bytes(bytes(data))
    child = run_child(_init_then_request(), project_path(sample_copy), "config_binary.json", "config_json.json")
    [out] = child.results
    assert out["error"][0] == "ValueError"
    assert "5819,1995" in out["error"][1]
    assert out["request"] == RESET
    assert (out["retry"], out["again"]) == (True, 1005)  # the JSON copy of the same map loads


def test_empty_tile_directory_initialises_and_finds_nothing(tmp_path):
    (tmp_path / "empty").mkdir()
    (tmp_path / "config.json").write_text(json.dumps({
        "tile_lon_interval": 0.02, "tile_lat_interval": 0.02, "qt_max_level": 5,
        "hd_config": {"save_dir_binary": "empty/"}, "serialize_type_json1_binary2": 2}))
    child = run_child("""
        ok = ql.InitMap(sys.argv[1], "config.json")
        emit([ok, record(ql.GetMapData(39.9067495, 116.3988513, 90.0))])
    """, project_path(tmp_path))
    assert child.results == [[True, RESET]]
    # Said on standard error, naming the directory and its setting.
    assert child.proc.stderr == ("tile directory holds no tile: %sempty/, set by hd_config.save_dir_binary: the map "
                                 "is empty, and every request will answer not on the map\n" % project_path(tmp_path)
                                 + _ONCE_LINE)


def _unreadable_tiles(project):
    """A folder of entries named like tiles that the reader refuses: a folder and a FIFO."""
    (project / "unreadable" / "5830,1995").mkdir(parents=True)
    os.mkfifo(str(project / "unreadable" / "5831,1995"))  # no writer: refused, never waited on


_NO_GRID = " is not a grid interval (a finite number of degrees, 0 or more)"


@pytest.mark.parametrize("edits, prepare, kind, message", [
    pytest.param([('"hd/binary/"', '"no_such_dir/"')], None, "RuntimeError",
                 "tile directory not found or not readable: {project}no_such_dir/ (No such file or directory), "
                 "set by hd_config.save_dir_binary", id="MissingDirectory"),
    pytest.param([('"hd/json/"', '"config_json.json/"'),
                  ('"serialize_type_json1_binary2": 2', '"serialize_type_json1_binary2": 1')], None, "RuntimeError",
                 "tile directory not found or not readable: {project}config_json.json/ (Not a directory), "
                 "set by hd_config.save_dir_json", id="DirectoryIsAFile"),
    pytest.param([('"serialize_type_json1_binary2": 2', '"serialize_type_json1_binary2": 3')], None,
                 "RuntimeError", "tile directory not found or not readable: serialize_type_json1_binary2 is 3, "
                 "which names none (1: JSON tiles, 2: binary tiles)", id="TypeNamesNoDirectory"),
    # The directory setting is then the project path itself, which holds configuration files.
    pytest.param([('"hd_config"', '"hd_confg"')], None, "RuntimeError",
                 "tile directory holds no readable tile: {project}, set by hd_config.save_dir_binary",
                 id="MisspeltGroup"),
    pytest.param([('"save_dir_binary"', '"save_dir_binay"')], None, "RuntimeError",
                 "tile directory holds no readable tile: {project}, set by hd_config.save_dir_binary",
                 id="MisspeltDirectoryKey"),
    pytest.param([('"hd/binary/"', '"hd/"')], None, "RuntimeError",
                 "tile directory holds no readable tile: {project}hd/, set by hd_config.save_dir_binary",
                 id="FoldersOnly"),
    pytest.param([('"hd/binary/"', '"unreadable/"')], _unreadable_tiles, "RuntimeError",
                 "tile directory holds no readable tile: {project}unreadable/, set by hd_config.save_dir_binary",
                 id="EveryTileUnreadable"),
    pytest.param([('"tile_lon_interval": 0.02', '"tile_lon_interval": NaN')], None, "ValueError",
                 "configuration file {project}wrong.json: tile_lon_interval NaN" + _NO_GRID, id="LonIntervalNaN"),
    pytest.param([('"tile_lat_interval": 0.02', '"tile_lat_interval": "nan"')], None, "ValueError",
                 "configuration file {project}wrong.json: tile_lat_interval nan" + _NO_GRID,
                 id="LatIntervalQuotedNaN"),
    pytest.param([('"tile_lat_interval": 0.02', '"tile_lat_interval": 1e999')], None, "ValueError",
                 "configuration file {project}wrong.json: tile_lat_interval 1e999" + _NO_GRID,
                 id="LatIntervalHugeExponent"),
    pytest.param([('"tile_lon_interval": 0.02', '"tile_lon_interval": "-inf"')], None, "ValueError",
                 "configuration file {project}wrong.json: tile_lon_interval -inf" + _NO_GRID,
                 id="LonIntervalMinusInfinity"),
    pytest.param([('"tile_lon_interval": 0.02', '"tile_lon_interval": -0.02')], None, "ValueError",
                 "configuration file {project}wrong.json: tile_lon_interval -0.02" + _NO_GRID,
                 id="LonIntervalNegative"),
])
def test_initmap_without_a_map_raises_and_a_corrected_call_loads(sample_copy, edits, prepare, kind, message):
    config = (sample_copy / "config_binary.json").read_text()
    for old, new in edits:
        assert old in config
        config = config.replace(old, new)
    (sample_copy / "wrong.json").write_text(config)
    if prepare:
        prepare(sample_copy)
    child = run_child(_init_then_request(), project_path(sample_copy), "wrong.json", "config_binary.json")
    [out] = child.results
    assert out["error"] == [kind, message.format(project=project_path(sample_copy))]
    # Each entry refused by the reader is named once; the "." entries name no tile.
    named = [line for line in child.proc.stderr.splitlines() if line.startswith("tile file not readable: ")]
    assert len(named) == (2 if prepare else 0), named
    assert out["request"] == RESET
    assert (out["retry"], out["again"]) == (True, 1005)  # nothing was left behind



LEFT_OUT = object()  # a setting removed from the configuration


def _edited_config(project, **changes):
    """config_binary.json of the project with settings changed (LEFT_OUT: removed), as wrong.json."""
    with open(os.path.join(str(project), "config_binary.json")) as f:
        config = json.load(f)
    for key, value in changes.items():
        if value is LEFT_OUT:
            del config[key]
        else:
            config[key] = value
    (project / "wrong.json").write_text(json.dumps(config))


_GRID_LINE = ("tiles loaded, but %s 0: no request will find a tile; set %s to the grid the tiles were cut on "
              "(0.02 is the standard grid)\n")
_WIDE_LINE = ("tiles loaded, but %s wider than the 0.02-degree grid the tile files are named on: a request misses "
              "the tiles its steps jump over; set %s to 0.02 (a narrower step finds every tile too)\n")
_WRITTEN_FOR = r" Their path codes name cells 5 levels deep: set it to 5, the depth the tiles were written for\."
_DEPTH_LINE = re.compile(r"tile (?P<path>.+): (?P<stray>\d+) of its (?P<indexed>\d+) indexed points lie outside "
                         r"the quadtree cells their buckets name at qt_max_level (?P<depth>\d+), so requests will "
                         r"miss them: were the tiles written for another qt_max_level\?" + _WRITTEN_FOR)
_CODE_LINE = re.compile(r"tile (?P<path>.+): (?P<deeper>\d+) of its (?P<buckets>\d+) buckets have path codes that "
                        r"name cells 5 levels deep, but qt_max_level is 0 \(the default when the key is left out\), "
                        r"so requests will miss their points: set it to 5, the depth the tiles were written for\.")
# After the lines above, once per InitMap that named a mistake: the corrected retry needs a new
# interpreter, as the module initialises once.
_ONCE_LINE = ("InitMap: returning True all the same, and InitMap runs once per interpreter (a later call returns "
              "False and changes nothing): to load a corrected configuration, start a new interpreter\n")


def _depth_lines(project, err, depth, every):
    """One line per tile of the sample map, naming its file, the depth and the depth its codes were
    written for; most of its points (every one, where the depth is deeper than the tiles') lie
    outside their buckets' cells."""
    lines = err.splitlines()
    paths = sorted(_DEPTH_LINE.fullmatch(line).group("path") for line in lines)
    assert paths == [os.path.join(project_path(project), "hd", "binary", name) for name in ("5819,1995", "5820,1995")]
    for line in lines:
        m = _DEPTH_LINE.fullmatch(line)
        stray, indexed = int(m.group("stray")), int(m.group("indexed"))
        assert int(m.group("depth")) == depth
        assert 2 * stray > indexed > 0
        assert stray == indexed or not every
    return err.endswith("\n")


def _default_depth_lines(project, err):
    """At depth 0 every point lies in the root, the one leaf: the codes, each naming cells 5 levels
    deep, give the tiles away, and the line names the setting and its default."""
    lines = err.splitlines()
    paths = sorted(_CODE_LINE.fullmatch(line).group("path") for line in lines)
    assert paths == [os.path.join(project_path(project), "hd", "binary", name) for name in ("5819,1995", "5820,1995")]
    for line in lines:
        m = _CODE_LINE.fullmatch(line)
        assert int(m.group("deeper")) == int(m.group("buckets")) > 0
    return err.endswith("\n")


_TRACE = os.path.join(SAMPLE_MAP, "trace.csv")


# Mistakes that load and then miss positions of the sample trace: InitMap still returns True, but
# standard error names the setting to fix and says that the fix needs a new interpreter (a second
# InitMap returns False and prints nothing there). The same configuration with the mistake
# undone answers every position of the trace the map holds (Unchanged), and so do steps narrower
# than the grid. null and "" read as 0, the default.
@pytest.mark.parametrize("changes, expect_lines", [
    pytest.param({}, lambda project, err: err == "", id="Unchanged"),
    pytest.param({"tile_lon_interval": 0.01, "tile_lat_interval": 0.01}, lambda project, err: err == "",
                 id="NarrowerIntervals"),
    pytest.param({"tile_lon_interval": LEFT_OUT, "tile_lat_interval": LEFT_OUT},
                 lambda project, err: err == _GRID_LINE % ("tile_lon_interval and tile_lat_interval are", "them"),
                 id="NoGridIntervals"),
    pytest.param({"tile_lat_interval": 0},
                 lambda project, err: err == _GRID_LINE % ("tile_lat_interval is", "it"), id="LatIntervalZero"),
    pytest.param({"tile_lon_interval": 0.021, "tile_lat_interval": 0.021},
                 lambda project, err: err == _WIDE_LINE % ("tile_lon_interval 0.021 and tile_lat_interval 0.021 are",
                                                           "them"), id="IntervalsWider"),
    pytest.param({"tile_lon_interval": 0.025},
                 lambda project, err: err == _WIDE_LINE % ("tile_lon_interval 0.025 is", "it"), id="LonIntervalWider"),
    pytest.param({"tile_lat_interval": 0.04},
                 lambda project, err: err == _WIDE_LINE % ("tile_lat_interval 0.04 is", "it"), id="LatIntervalWider"),
    pytest.param({"tile_lon_interval": 0.05, "tile_lat_interval": 0.05},
                 lambda project, err: err == _WIDE_LINE % ("tile_lon_interval 0.05 and tile_lat_interval 0.05 are",
                                                           "them"), id="IntervalsFarWider"),
    pytest.param({"qt_max_level": 8}, lambda project, err: _depth_lines(project, err, 8, every=True),
                 id="DeeperThanWritten"),
    pytest.param({"qt_max_level": 3}, lambda project, err: _depth_lines(project, err, 3, every=False),
                 id="ShallowerThanWritten"),
    pytest.param({"qt_max_level": LEFT_OUT}, _default_depth_lines, id="DepthLeftOut"),
    pytest.param({"qt_max_level": 0}, _default_depth_lines, id="DepthZero"),
    pytest.param({"qt_max_level": None}, _default_depth_lines, id="DepthNull"),
    pytest.param({"qt_max_level": ""}, _default_depth_lines, id="DepthEmptyString"),
])
def test_initmap_that_loads_but_cannot_answer_names_the_setting(sample_copy, changes, expect_lines):
    _edited_config(sample_copy, **changes)
    child = run_child("""
        import csv
        ok = ql.InitMap(sys.argv[1], "wrong.json")
        rows = list(csv.DictReader(open(sys.argv[5])))
        found = sum(ql.GetMapData(float(r["lat"]), float(r["lon"]), float(r["heading"])).isInMap for r in rows)
        request = record(ql.GetMapData(*[float(v) for v in sys.argv[2:5]]))
        sys.stderr.write("@@\\n")
        retry = ql.InitMap(sys.argv[1], "config_binary.json")
        print()
        emit([ok, found, len(rows), request, retry])
    """, project_path(sample_copy), *(ON_LANE + (_TRACE,)))
    [[ok, found, positions, request, retry]] = child.results
    assert (ok, retry) == (True, False)
    err, after_retry = child.proc.stderr.split("@@\n")
    assert after_retry == ""
    answered = found == positions - 1  # one position of the trace lies off the map, by design
    if answered:
        assert err == ""
        assert request["lOutRaodId"] == 1005
    else:
        assert err.endswith(_ONCE_LINE), err
        assert expect_lines(sample_copy, err[:-len(_ONCE_LINE)]), err
        assert found < positions - 1
        if request["lOutRaodId"] == 0:
            assert request == RESET
    assert answered == (changes in ({}, {"tile_lon_interval": 0.01, "tile_lat_interval": 0.01}))


_JSON_HINT = (" (the file looks like a JSON tile: check serialize_type_json1_binary2, which is 2, where JSON tiles "
              "need 1, and tile_encrypt)")
_ENCRYPT_HINT = (" (tile_encrypt is false here, and an encrypted tile read as plain bytes fails like this: check "
                 "tile_encrypt and serialize_type_json1_binary2)")


# Tiles of another encoding than configured are refused as before (ValueError, naming the file and
# the byte), and the refusal now names the settings to check.
@pytest.mark.parametrize("folder, hint", [
    pytest.param("hd/json/", _JSON_HINT, id="JsonTilesReadAsBinary"),
    pytest.param("hd/encrypted/", _ENCRYPT_HINT, id="EncryptedTilesReadAsPlain"),
])
def test_tiles_of_another_encoding_name_the_settings_to_check(sample_copy, folder, hint):
    _edited_config(sample_copy, hd_config={"save_dir_binary": folder})
    child = run_child(_init_then_request(), project_path(sample_copy), "wrong.json", "config_binary.json")
    [out] = child.results
    kind, text = out["error"]
    assert kind == "ValueError"
    assert text.startswith(os.path.join(project_path(sample_copy), folder, "5819,1995")
                           + ": byte 0: m_keys: vector count "), text
    assert text.endswith(hint), text
    assert out["request"] == RESET
    assert (out["retry"], out["again"]) == (True, 1005)


_NOT_JSON_HINT = (" (the file does not look like a JSON tile: check serialize_type_json1_binary2, which is 1, where "
                  "binary tiles need 2, and tile_encrypt, which is false)")


def _tile_folder(name, content):
    def prepare(project):
        (project / "bad").mkdir()
        (project / "bad" / "5819,1995").write_bytes(content(project) if callable(content) else content)
    return prepare


# Refusals that name what is wrong: the exception type as before, its text as before with the file
# or setting named after it; nothing is left behind, so a corrected call loads.
@pytest.mark.parametrize("changes, prepare, kind, message", [
    pytest.param({"hd_config": {"save_dir_binary": "bad/"}}, _tile_folder("empty", b""), "ValueError",
                 "{project}bad/5819,1995: byte 0: m_keys: vector count needs 4 bytes, only 0 left (the file is empty)",
                 id="EmptyTileFile"),
    pytest.param({"hd_config": {"save_dir_binary": "bad/"}}, _tile_folder("short", b"abc"), "ValueError",
                 "{project}bad/5819,1995: byte 0: m_keys: vector count needs 4 bytes, only 3 left (the file holds "
                 "only 3 bytes)", id="ThreeByteTileFile"),
    pytest.param({"hd_config": {"save_dir_binary": "bad/"}},
                 _tile_folder("bom", lambda project: b"\xef\xbb\xbf" + (project / "hd" / "json" / "5819,1995").read_bytes()),
                 "ValueError", ("{project}bad/5819,1995: byte 0: m_keys: vector count ", _JSON_HINT),
                 id="JsonTileWithByteOrderMarkReadAsBinary"),
    pytest.param({"serialize_type_json1_binary2": 1, "hd_config": {"save_dir_json": "hd/binary/"}}, None,
                 "RuntimeError", "error at line :0 col :1 msg:read object must start with {{! in tile file "
                 "{project}hd/binary/5819,1995" + _NOT_JSON_HINT, id="BinaryTilesReadAsJson"),
    # The column the reader stops at depends on the encrypted bytes.
    pytest.param({"serialize_type_json1_binary2": 1, "hd_config": {"save_dir_json": "hd/encrypted/"}}, None,
                 "RuntimeError", ("error at line :0 col :", "msg:read object must start with {{! in tile file "
                                  "{project}hd/encrypted/5819,1995" + _NOT_JSON_HINT), id="EncryptedTilesReadAsJson"),
    pytest.param(None, None, "RuntimeError",
                 "error at line :1 col :2 msg:object key must be string in configuration file {project}wrong.json",
                 id="ConfigurationWithTrailingComma"),
])
def test_refusal_names_what_is_wrong_and_a_corrected_call_loads(sample_copy, changes, prepare, kind, message):
    if changes is None:
        (sample_copy / "wrong.json").write_text('{"qt_max_level": 5,\n}')
    else:
        _edited_config(sample_copy, **changes)
    if prepare:
        prepare(sample_copy)
    child = run_child(_init_then_request(), project_path(sample_copy), "wrong.json", "config_binary.json")
    [out] = child.results
    kind_raised, text = out["error"]
    assert kind_raised == kind
    if isinstance(message, tuple):  # the start and the end of the text
        start, end = (part.format(project=project_path(sample_copy)) for part in message)
        assert text.startswith(start) and text.endswith(end), text
    else:
        assert text == message.format(project=project_path(sample_copy))
    assert out["request"] == RESET
    assert (out["retry"], out["again"]) == (True, 1005)


# A tile directory written without its trailing '/' is the directory it names: its tiles load.
@pytest.mark.parametrize("config, changes", [
    pytest.param("config_binary.json", {"hd_config": {"save_dir_binary": "hd/binary"}}, id="Binary"),
    pytest.param("config_json.json", {"hd_config": {"save_dir_json": "hd/json"}}, id="Json"),
])
def test_tile_directory_without_its_trailing_slash_loads(sample_copy, config, changes):
    config_data = json.loads((sample_copy / config).read_text())
    config_data.update(changes)
    (sample_copy / "wrong.json").write_text(json.dumps(config_data))
    child = run_child("""
        ok = ql.InitMap(sys.argv[1], "wrong.json")
        emit([ok, ql.GetMapData(*[float(v) for v in sys.argv[2:5]]).lOutRaodId])
    """, project_path(sample_copy), *ON_LANE)
    assert child.results == [[True, 1005]]
    assert child.proc.stderr == ""
