// The memory limit a tile's decoders draw on counts what is live: every buffer is charged before
// it is made and given back when a larger one replaces it, so that after a read the limit holds
// exactly what the content's buffers were charged, and a read is refused only where the buffers
// it holds at once would pass the limit.

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "Archive.h"
#include "Errors.h"
#include "FieldList.h"
#include "HdTypes.h"
#include "MemoryLimit.h"
#include "TileWriter.h"
#include "ajson.hpp"

namespace {

using ql::MemoryLimit;

// What the buffers a value holds were charged, all the way down: its own (a vector's or a
// string's) and those of its elements and members.
template <class T>
std::size_t Charged(const T& value);

template <class T>
std::size_t ChargedMembers(const T& record) {
  std::size_t sum = 0;
  ql::Fields<T>::Visit(const_cast<T&>(record),
                       [&sum](const auto&... members) { sum += (0 + ... + Charged(members)); });
  return sum;
}

template <class E, class A>
std::size_t ChargedVector(const std::vector<E, A>& v) {
  std::size_t sum = MemoryLimit::BlockOf(v);
  if constexpr (!std::is_arithmetic<E>::value) {
    for (const E& e : v) sum += Charged(e);
  }
  return sum;
}

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};

template <class T>
std::size_t Charged(const T& value) {
  if constexpr (std::is_arithmetic<T>::value) {
    return 0;
  } else if constexpr (std::is_same<T, std::string>::value) {
    return MemoryLimit::BlockOf(value);
  } else if constexpr (IsVector<T>::value) {
    return ChargedVector(value);
  } else {
    return ChargedMembers(value);
  }
}

[[noreturn]] void Refused(std::size_t bytes) { throw std::length_error(std::to_string(bytes)); }

template <class T>
void PushBack(MemoryLimit& limit, std::vector<T>& v, T value) {
  const auto append = [&] { v.push_back(value); };
  limit.Append(v, append, Refused);
}

// Append and Reserve draw a new buffer before it is made and give back the one it replaces: what
// is drawn is what the buffer they leave was charged. A refusal draws nothing and leaves the
// buffer.
TEST(MemoryLimitGrowth, DrawsWhatTheBufferItLeavesTakes) {
  {
    MemoryLimit limit;
    std::vector<double> v;
    for (int i = 0; i < 100; ++i) {
      PushBack(limit, v, static_cast<double>(i));
      EXPECT_EQ(limit.Used(), MemoryLimit::BlockOf(v)) << i;
    }
    EXPECT_EQ(v.size(), 100u);
    EXPECT_EQ(limit.Used(), MemoryLimit::Block(128 * sizeof(double)));
  }
  {
    MemoryLimit limit;
    std::vector<bool> bits;  // packed in words: room for 64 at the first
    for (int i = 0; i < 65; ++i) {
      PushBack(limit, bits, true);
      EXPECT_EQ(limit.Used(), MemoryLimit::BlockOf(bits)) << i;
    }
    EXPECT_EQ(bits.capacity(), 128u);
  }
  {
    MemoryLimit limit;
    std::string s;
    limit.Reserve(s, 15, Refused);  // held in place: no buffer
    EXPECT_EQ(limit.Used(), 0u);
    for (const std::size_t n : {16, 17, 40, 200}) {
      limit.Reserve(s, n, Refused);
      EXPECT_GE(s.capacity(), n);
      EXPECT_EQ(limit.Used(), MemoryLimit::BlockOf(s)) << n;
      EXPECT_GT(limit.Used(), n);
    }
  }
  {
    // Room for the buffers of four and of eight at once: eight elements fit, the ninth, whose
    // buffer of sixteen would be made beside the one of eight, does not.
    MemoryLimit limit(MemoryLimit::Block(4 * sizeof(double)) + MemoryLimit::Block(8 * sizeof(double)));
    std::vector<double> v;
    for (int i = 0; i < 8; ++i) PushBack(limit, v, 1.0);
    EXPECT_THROW(PushBack(limit, v, 1.0), std::length_error);
    EXPECT_EQ(v.size(), 8u);
    EXPECT_EQ(v.capacity(), 8u);
    EXPECT_EQ(limit.Used(), MemoryLimit::BlockOf(v));
    limit.Give(limit.Used() + 1);  // more than is drawn leaves nothing drawn
    EXPECT_EQ(limit.Used(), 0u);
  }
}

// A link whose strings and lists are replaced and appended to as a repeated key is read again:
// the string buffer a longer text replaces and the list buffers that growing lists leave behind
// are given back.
const char* const kLinkText = R"({
  "liId": {"lValue": 5, "vcttiTileIds": [{"nLonId": 1, "nLatId": 2}, {"nLonId": 3, "nLatId": 4}]},
  "strName": "a name longer than fifteen bytes",
  "strName": "a name that is longer again than the name it replaces, \u00e9scaped",
  "strName": "short",
  "vctvdGeoLink": [[116.1, 39.1, 0], [116.2, 39.2, 0], [116.3, 39.3, 0]],
  "vctheEdge": [{"lId": 1, "vctvdGeoLink": [[1, 2, 3], [4, 5, 6]]}, {"lId": 2}],
  "vctheEdge": [{"lId": 3, "vcthmMark": [{"lId": 7, "vctvdGeoArea": [[1, 2]]}]}],
  "vcthlLane": [{"strArrows": "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "vctlaLaneAdas": [{"nSeqNum": 0}, {"nSeqNum": 1},
                 {"nSeqNum": 2}, {"nSeqNum": 3}, {"nSeqNum": 4}], "vctliNxtLaneId": [{"lValue": 9}]}]
})";

TEST(DecoderCharge, WhatIsDrawnIsWhatTheContentHolds) {
  const std::string json = kLinkText;
  ql::HdLink link;
  MemoryLimit fromJson;
  ajson::load_from_buff(link, json.c_str(), json.size(), fromJson);
  ASSERT_EQ(link.vctheEdge.size(), 3u);
  ASSERT_EQ(link.strName, "short");
  EXPECT_EQ(fromJson.Used(), Charged(link));

  // A tile's content in both encodings: the binary reader makes each buffer once, at its size.
  ql::HdSerializeData tile;
  tile.m_keys.push_back(link.liId);
  tile.m_values.assign(3, link);
  tile.states = {1, 2, 3};
  tile.nodes.assign(3, {link.liId});
  tile.ps.assign(3, {ql::Point(1, 2, 3), ql::Point(4, 5, 6)});
  const std::string text = qlw::EncodeJson(tile);
  const std::string bytes = qlw::EncodeBinary(tile);
  ql::HdSerializeData jsonTile, binaryTile;
  MemoryLimit jsonLimit, binaryLimit;
  ajson::load_from_buff(jsonTile, text.c_str(), text.size(), jsonLimit);
  ql::InArchive ar{ql::ByteView(bytes)};
  ar.SetMemoryLimit(&binaryLimit);
  ar >> binaryTile;
  ASSERT_EQ(binaryTile.m_values.size(), 3u);
  EXPECT_EQ(jsonLimit.Used(), Charged(jsonTile));
  EXPECT_EQ(binaryLimit.Used(), Charged(binaryTile));
}

// 1,025 numbers: the list doubles up to 2,048, and at its last step holds the buffers of 1,024
// and of 2,048 at once. A limit of exactly that takes the list and one byte less refuses it; had
// the buffers freed on the way stayed charged, every one of them, 2,047 numbers' worth, would
// have been needed.
TEST(DecoderCharge, AListIsRefusedOnlyWhereTheBuffersItHoldsAtOncePassTheLimit) {
  std::string text = "{\"vctdGeoNode\": [0";
  for (int i = 1; i < 1025; ++i) text += ", " + std::to_string(i);
  text += "]}";
  const std::size_t peak = MemoryLimit::Block(1024 * sizeof(double)) + MemoryLimit::Block(2048 * sizeof(double));
  std::size_t allMade = 0;
  for (std::size_t n = 1; n <= 2048; n *= 2) allMade += MemoryLimit::Block(n * sizeof(double));
  ASSERT_LT(peak, allMade);
  struct Row {
    const char* name;
    std::size_t limit;
    bool loads;
  };
  const Row rows[] = {{"AtThePeak", peak, true}, {"OneByteLess", peak - 1, false}, {"AllMade", allMade, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ql::HdLaneNode node;
    MemoryLimit limit(row.limit);
    try {
      ajson::load_from_buff(node, text.c_str(), text.size(), limit);
      EXPECT_TRUE(row.loads);
      EXPECT_EQ(node.vctdGeoNode.size(), 1025u);
      EXPECT_EQ(limit.Used(), MemoryLimit::Block(2048 * sizeof(double)));
    } catch (const ajson::exception& e) {
      EXPECT_FALSE(row.loads) << e.what();
      EXPECT_NE(std::string(e.what()).find("bytes of memory"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
