#pragma once  // MemoryLimit.h: an allowance of heap bytes that the decoders and the tile builder draw on

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace ql {

// The bytes that building one tile may hold, drawn on as the decoders and the quadtree
// allocate, so that a small file cannot make the build take gigabytes. Every heap block is
// charged as the allocator hands it out (Block) before it is made, and given back (Give) when it
// is freed: what is drawn is what the blocks live at that moment take, so a tile is refused only
// where what it holds at once would go past the limit.
class MemoryLimit {
 public:
  static constexpr std::size_t kUnlimited = SIZE_MAX;

  explicit MemoryLimit(std::size_t bytes = kUnlimited) noexcept : m_limit(bytes) {}

  // Draws bytes; false, drawing nothing, when fewer are left.
  bool Take(std::size_t bytes) noexcept {
    if (bytes > m_limit - m_used) return false;
    m_used += bytes;
    return true;
  }
  // Gives back bytes drawn for a block that is now freed: what the block was charged, no more
  // (never more than is drawn: a mistake in that leaves nothing drawn rather than wrapping).
  void Give(std::size_t bytes) noexcept { m_used -= std::min(bytes, m_used); }

  std::size_t Limit() const noexcept { return m_limit; }
  std::size_t Used() const noexcept { return m_used; }
  std::size_t Left() const noexcept { return m_limit - m_used; }

  // What a heap block of n bytes costs: glibc rounds a request plus its 8-byte header up to 16
  // and hands out at least 32, which is never more than n + 32.
  static constexpr std::size_t Block(std::size_t n) noexcept { return n + 32; }
  // What a buffer of n elements of `size` bytes costs: nothing when there are none (no block).
  static constexpr std::size_t Buffer(std::size_t n, std::size_t size) noexcept {
    return n == 0 ? 0 : Block(n * size);
  }

  // The elements a vector of T has room for when it is given a buffer for n (reserve, resize or
  // growth from less): n, except that a vector<bool> packs its elements into 64-bit words and so
  // rounds up to whole words.
  template <class T>
  static constexpr std::size_t RoomFor(std::size_t n) noexcept {
    return std::is_same<T, bool>::value ? (n + 63) / 64 * 64 : n;
  }

  // What the buffer a vector holds was charged: sizeof(T) bytes an element of its capacity (one
  // byte a bool, more than a vector<bool> takes).
  template <class T, class A>
  static std::size_t BlockOf(const std::vector<T, A>& v) noexcept {
    return Buffer(v.capacity(), sizeof(T));
  }
  // What the buffer of a string was charged: its capacity and a terminator, nothing while the
  // string holds its text in place.
  static std::size_t BlockOf(const std::string& s) noexcept {
    return s.capacity() > InPlace() ? Block(s.capacity() + 1) : 0;
  }

  // The buffer a full vector makes as one more element goes in: it doubles (to room for one when
  // it has none).
  template <class T, class A>
  static std::size_t GrowthBlock(const std::vector<T, A>& v) noexcept {
    return Buffer(RoomFor<T>(v.empty() ? 1 : 2 * v.size()), sizeof(T));
  }

  // Appends an element to v with append() (push_back or emplace_back). A full vector grows
  // (GrowthBlock): the new buffer is charged before it is made, and the old one, freed as the
  // elements move over, given back. When fewer bytes are left, refuse(bytes) is called, which
  // throws; v is left unchanged.
  template <class T, class A, class Push, class Refuse>
  void Append(std::vector<T, A>& v, Push&& append, Refuse&& refuse) {
    const bool grows = v.size() == v.capacity();
    const std::size_t old = grows ? BlockOf(v) : 0;
    const std::size_t made = grows ? GrowthBlock(v) : 0;
    if (grows && !Take(made)) {
      refuse(made);
      return;
    }
    append();
    if (grows) Give(old + made - std::min(made, BlockOf(v)));
  }

  // Gives s room for n characters (s.reserve(n)): the new buffer is charged before it is made and
  // the one it replaces given back once it is gone. A string may round its buffer up (to twice
  // its old capacity, or a little past n): the most it may take is charged first, and what it did
  // not take given back. When fewer bytes are left, refuse(bytes) is called, which throws; s is
  // left unchanged.
  template <class Refuse>
  void Reserve(std::string& s, std::size_t n, Refuse&& refuse) {
    if (n <= s.capacity()) return;
    const std::size_t most = Block(std::max(n, 2 * s.capacity()) + 16);
    if (!Take(most)) {
      refuse(most);
      return;
    }
    const std::size_t old = BlockOf(s);
    s.reserve(n);
    Give(old + most - std::min(most, BlockOf(s)));
  }

 private:
  // The capacity of a string that has no buffer of its own.
  static std::size_t InPlace() noexcept {
    static const std::size_t inPlace = std::string().capacity();
    return inPlace;
  }

  std::size_t m_limit;
  std::size_t m_used = 0;
};

// The memory building one tile may take besides its file's own bytes: sc_nTileMemoryFactor bytes
// per byte of the file, plus sc_nTileMemorySlack. The decoded content (every vector and string
// buffer), the record map, the quadtree's cells and the pairs' record pointers are all drawn from
// it (MemoryLimit), each heap block in full, and the blocks freed on the way are given back. A
// leaf refers to its bucket's pairs in place, so a bucket costs its cells but never a copy of its
// pairs, however many leaves it enters: every tree a producer can write for depths up to 9 fits
// in the slack alone (a whole depth-9 tree takes about 10 MB). A file whose building would hold
// more at once is refused with the error of the part that ran out (TileTreeError, ArchiveError
// or ajson::exception), naming the file.
constexpr std::size_t sc_nTileMemoryFactor = 16;
constexpr std::size_t sc_nTileMemorySlack = std::size_t{32} << 20;

// The limit for a tile file of that many bytes (files are at most 1 GiB: no overflow).
inline std::size_t TileMemoryLimit(std::size_t fileBytes) {
  return sc_nTileMemoryFactor * fileBytes + sc_nTileMemorySlack;
}

}  // namespace ql
