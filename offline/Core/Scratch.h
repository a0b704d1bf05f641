#pragma once  // Scratch.h: how much of a list kept from one call to the next holds on to

// A few hot queries keep a scratch list per thread, where a benchmark showed that reusing it pays
// (bench/README.md: the box searches' nearby links and candidate lists), and the store's box
// searches hand their answers in lists their callers keep. One call over a hostile box or tile may
// make such a list large; it gives that memory back when it ends, instead of holding it for the
// rest of the thread. Everyday sizes stay allocated. This is the one place that says how much.

#include <cstddef>
#include <vector>

namespace ql {
namespace scratch {

// The most bytes a scratch buffer keeps between calls.
constexpr std::size_t kKeptBytes = std::size_t{64} << 10;

// Gives the list's memory back when it holds more than kKeptBytes (its elements go with it).
template <class T>
void ReleaseLarge(std::vector<T>& list) {
  if (list.capacity() > kKeptBytes / sizeof(T)) std::vector<T>().swap(list);
}

// For a list handed to a caller who keeps it from call to call (a box search's answer): once the
// answer fits in kKeptBytes again, gives back what a larger one made the list take. Its elements
// stay.
template <class T>
void TrimHandedOut(std::vector<T>& list) {
  const std::size_t kept = kKeptBytes / sizeof(T);
  if (list.capacity() > kept && list.size() <= kept) list.shrink_to_fit();
}

// A thread's kept list for the length of one call: emptied on entry, and trimmed to kKeptBytes on
// the way out, however the call ends.
template <class T>
class Lease {
 public:
  explicit Lease(std::vector<T>& kept) : m_list(kept) { m_list.clear(); }
  ~Lease() { ReleaseLarge(m_list); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  std::vector<T>& operator*() const { return m_list; }
  std::vector<T>* operator->() const { return &m_list; }

 private:
  std::vector<T>& m_list;
};

}  // namespace scratch
}  // namespace ql
