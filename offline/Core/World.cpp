#include "World.h"

#include <cstdio>
#include <string>

#include "Errors.h"
#include "ajson.hpp"

namespace ql {

namespace world_detail {

namespace {

bool StartsWithByteOrderMark(ByteView bytes) {
  return bytes.size >= 3 && static_cast<unsigned char>(bytes.data[0]) == 0xEF &&
         static_cast<unsigned char>(bytes.data[1]) == 0xBB && static_cast<unsigned char>(bytes.data[2]) == 0xBF;
}

// Whether the bytes start, after a UTF-8 byte-order mark and blanks, as a JSON document does.
bool LooksLikeJson(ByteView bytes) {
  for (std::size_t i = StartsWithByteOrderMark(bytes) ? 3 : 0; i < bytes.size; ++i) {
    const char c = bytes.data[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    return c == '{' || c == '[';
  }
  return false;
}

// A file of fewer bytes than the first count of a binary tile takes (an empty tile file among
// them) is no tile of any encoding: named as what it is. Empty for a longer file. (A file that
// decrypts at all decrypts to one byte or more.)
std::string ShortFileHint(ByteView bytes) {
  if (bytes.size >= 4) return std::string();
  if (bytes.size == 0) return " (the file is empty)";
  return std::string(MapConfig::tile_encrypt ? " (the file decrypts to only " : " (the file holds only ") +
         std::to_string(bytes.size) + (bytes.size == 1 ? " byte)" : " bytes)");
}

// What a binary tile refused at its very first field most often is: a file too short for any
// tile, a JSON tile, or an encrypted one read as plain bytes. Empty when none is likely.
std::string FirstFieldHint(ByteView bytes) {
  const std::string shortFile = ShortFileHint(bytes);
  if (!shortFile.empty()) return shortFile;
  if (LooksLikeJson(bytes)) {
    return " (the file looks like a JSON tile: check serialize_type_json1_binary2, which is " +
           std::to_string(MapConfig::serialize_type_json1_binary2) +
           ", where JSON tiles need 1, and tile_encrypt)";
  }
  if (!MapConfig::tile_encrypt) {
    return " (tile_encrypt is false here, and an encrypted tile read as plain bytes fails like this: check "
           "tile_encrypt and serialize_type_json1_binary2)";
  }
  return std::string();
}

// The same for a tile the JSON reader refused: an empty file, a JSON tile led by a byte-order mark
// (which the reader does not skip), or one that does not start as JSON (a binary tile, or an
// encrypted one read as plain bytes). Empty for a file that looks like JSON, whose error is in
// its text.
std::string JsonHint(ByteView bytes) {
  if (bytes.size == 0) return " (the file is empty)";
  if (StartsWithByteOrderMark(bytes) && LooksLikeJson(bytes)) {
    return " (the file starts with a UTF-8 byte-order mark, which the JSON reader does not take: save the "
           "tile without it)";
  }
  if (LooksLikeJson(bytes)) return std::string();
  return " (the file does not look like a JSON tile: check serialize_type_json1_binary2, which is " +
         std::to_string(MapConfig::serialize_type_json1_binary2) +
         ", where binary tiles need 2, and tile_encrypt, which is " +
         (MapConfig::tile_encrypt ? "true" : "false") + ")";
}

}  // namespace

// The exception keeps its type, so callers that catch the reader's or the archive's errors
// still do; only the text gains the file. A configuration error is the same for every tile
// and passes unchanged.
void RethrowNamingFile(const std::string& path, ByteView bytes) {
  try {
    throw;
  } catch (const ajson::exception& e) {
    // Still starts "error at line :<l> col :<c> msg:<m>".
    throw ajson::exception(std::string(e.what()) + " in tile file " + path + JsonHint(bytes));
  } catch (const ArchiveError& e) {
    // A file refused at its first field is most likely not a binary tile at all, and the
    // count it fails on names the symptom only: the hint names the settings to check.
    if (e.Offset() == 0) throw ArchiveError(0, e.Path(), e.Detail() + FirstFieldHint(bytes), path);
    throw e.InFile(path);  // "<file>: byte <offset>: ..."
  } catch (const TileTreeError& e) {
    throw e.InFile(path);  // "<file>: bucket <i>: ..."
  } catch (const TileGeometryError& e) {
    throw e.InFile(path);  // "<file>: link <id>: ..."
  }
}

namespace {

std::size_t g_nWarnings = 0;

// Each line goes out whole and at once: a caller's own lines on standard error stay apart.
void WarnLine(const std::string& line) {
  ++g_nWarnings;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// A setting's value with the 15 digits a double keeps of any decimal, so that 0.025 reads as
// written, not as the double the reader made of it (0.025000000000000005).
std::string SettingText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// A step wider than the grid names the tile of every sample it lands on, and jumps over the tiles
// between: wherever its multiples drift a whole cell from the grid's, a request misses the tile it
// lies in. The configuration reads 0.02 a rounding error above the grid's own double; a step that
// much wider drifts by a few millionths of a cell across the whole world and misses nothing.
bool WiderThanGrid(double interval) { return interval > sc_dTileGrid * (1.0 + 1e-9); }

}  // namespace

void WarnIfGridMisfits() {
  const double lonStep = MapConfig::tile_lon_interval;
  const double latStep = MapConfig::tile_lat_interval;
  const bool lon = lonStep == 0;
  const bool lat = latStep == 0;
  if (lon || lat) {
    const std::string which = lon && lat ? "tile_lon_interval and tile_lat_interval are"
                              : lon      ? "tile_lon_interval is"
                                         : "tile_lat_interval is";
    WarnLine("tiles loaded, but " + which + " 0: no request will find a tile; set " +
             (lon && lat ? "them" : "it") + " to the grid the tiles were cut on (0.02 is the standard grid)");
  }
  const bool lonWide = WiderThanGrid(lonStep);
  const bool latWide = WiderThanGrid(latStep);
  if (lonWide || latWide) {
    const std::string grid = SettingText(sc_dTileGrid);
    std::string which;
    if (lonWide) which = "tile_lon_interval " + SettingText(lonStep);
    if (lonWide && latWide) which += " and ";
    if (latWide) which += "tile_lat_interval " + SettingText(latStep);
    WarnLine("tiles loaded, but " + which + (lonWide && latWide ? " are" : " is") + " wider than the " + grid +
             "-degree grid the tile files are named on: a request misses the tiles its steps jump over; set " +
             (lonWide && latWide ? "them" : "it") + " to " + grid + " (a narrower step finds every tile too)");
  }
}

void WarnIfDepthMisfits(const std::string& path, int depth, std::size_t stray, std::size_t indexed,
                        std::size_t deeperCodes, std::size_t buckets, int codeDepth) {
  const bool strayMost = stray > indexed / 2;
  if (!strayMost && deeperCodes == 0) return;
  const std::string setting = "qt_max_level " + std::string(strayMost ? "" : "is ") + std::to_string(depth) +
                              (depth == 0 ? " (the default when the key is left out)" : "");
  const std::string fix = "set it to " + std::to_string(codeDepth) + ", the depth the tiles were written for";
  std::string line = "tile " + path + ": ";
  if (strayMost) {
    line += std::to_string(stray) + " of its " + std::to_string(indexed) +
            " indexed points lie outside the quadtree cells their buckets name at " + setting +
            ", so requests will miss them: were the tiles written for another qt_max_level?";
    // The deepest group any code uses is the depth its producer wrote for (a bucket's top group
    // is never 0 there, or it would reach no leaf).
    if (codeDepth != depth && codeDepth != 0) {
      line += " Their path codes name cells " + std::to_string(codeDepth) + " levels deep: " + fix + ".";
    }
  } else {
    line += std::to_string(deeperCodes) + " of its " + std::to_string(buckets) +
            " buckets have path codes that name cells " + std::to_string(codeDepth) + " levels deep, but " +
            setting + ", so requests will miss their points: " + fix + ".";
  }
  WarnLine(line);
}

void WarnEmptyDirectory(const std::string& dir, const std::string& setting) {
  WarnLine("tile directory holds no tile: " + dir + ", set by " + setting +
           ": the map is empty, and every request will answer not on the map");
}

std::size_t WarningCount() { return g_nWarnings; }

}  // namespace world_detail

HdWorld* NewHdWorld::Create() { return new HdWorld(new Save()); }

void NewHdWorld::Destroy(HdWorld* world) {
  if (world == nullptr) return;
  Save* save = world->GetSave();
  delete world;
  delete save;
}

template class World<HdLinkId, HdLink, HdTile>;

}  // namespace ql
