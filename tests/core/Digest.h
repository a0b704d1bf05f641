#pragma once  // Digest.h: a 64-bit digest of answers, bit for bit, for tests that hold answers to recorded values

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CoordSys.h"

namespace qltest {

// 64-bit FNV-1a over the bytes of each value in turn: integers by their two's complement, doubles
// by their IEEE bit pattern, lists and strings by their length and then their elements.
class Digest {
 public:
  void Bytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) m_value = (m_value ^ bytes[i]) * 0x100000001b3ull;
  }
  void Int(int64_t v) { Bytes(&v, sizeof v); }
  void Double(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    Bytes(&bits, sizeof bits);
  }
  void Point(const ql::Point& p) {
    Double(p.dLon);
    Double(p.dLat);
    Double(p.dAlt);
  }
  void Ints(const std::vector<long>& v) {
    Int(static_cast<int64_t>(v.size()));
    for (const long e : v) Int(e);
  }
  void Text(const std::string& s) {
    Int(static_cast<int64_t>(s.size()));
    Bytes(s.data(), s.size());
  }
  void Geo(const std::vector<std::vector<double>>& geo) {
    Int(static_cast<int64_t>(geo.size()));
    for (const std::vector<double>& tuple : geo) {
      Int(static_cast<int64_t>(tuple.size()));
      for (const double v : tuple) Double(v);
    }
  }
  uint64_t Value() const { return m_value; }

 private:
  uint64_t m_value = 0xcbf29ce484222325ull;
};

}  // namespace qltest
