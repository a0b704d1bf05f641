#pragma once  // TestFiles.h: whole-file reads and writes and scratch directories for tests

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qltest {

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& p);

// Replaces the file with these bytes.
void WriteFile(const std::filesystem::path& p, const std::string& bytes);

// A fresh directory under the system's temporary directory (ql_<name>_XXXXXX), removed with
// everything in it when the object goes. Throws std::runtime_error when none can be made.
class TempDir {
 public:
  explicit TempDir(const std::string& name);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::string str() const { return m_path.string(); }

 private:
  std::filesystem::path m_path;
};

// Runs this test program again in a process of its own, with only the tests the gtest filter names,
// and returns its exit status (-1 when it did not exit): environment holds settings for it
// ("GLIBC_TUNABLES=..."), flags further gtest flags. Its report goes to this one's console. Not
// sharded (a shard could hold no test and pass) and writing no report file over this one's.
int RunInOwnProcess(const std::string& filter, const std::string& environment = std::string(),
                    const std::string& flags = std::string());

// The HD library keeps the map it loaded, so each map's case of a digest test runs in a process
// of its own. Returns false when this process holds no map yet (it is now mapName's); true when it
// holds another case's map, after the current test ran again in a process of its own and a
// failure there was reported here.
bool RanInOwnProcess(const std::string& mapName);

// Runs f (returning an int from 0 to 255) in a child process that a timer ends after seconds,
// so that a call that would block or run away fails the test instead of hanging it. Returns f's
// result, or the negated signal that ended the child (-14, SIGALRM, when time ran out).
template <class F>
int ExitCodeWithin(unsigned seconds, F&& f) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1000;
  if (pid == 0) {
    ::alarm(seconds);
    const int code = f();
    std::_Exit(code);  // no exit handlers: the parent's test state is not the child's to report
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace qltest
