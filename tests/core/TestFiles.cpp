/*
 * Implements the test helpers: ReadFile and WriteFile move a file's raw bytes, TempDir makes a
 * unique directory and removes its whole tree when destroyed, and RanInOwnProcess lets the first
 * case in a process keep its map while each later case is run again through RunInOwnProcess, which
 * starts this same executable filtered to one test.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace qltest {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TempDir::TempDir(const std::string& name) {
  std::string pattern = (fs::temp_directory_path() / ("ql_" + name + "_XXXXXX")).string();
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the name of the directory it made.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory " + pattern);
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(m_path, ec);
}

int RunInOwnProcess(const std::string& filter, const std::string& environment, const std::string& flags) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command = "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_OUTPUT " + environment +
                              " '" + self + "' " + flags + " '--gtest_filter=" + filter + "'";
  std::fflush(stdout);
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool RanInOwnProcess(const std::string& mapName) {
  static std::string loaded;  // the map this process holds, empty before the first case
  // Only the first call in a process returns false; every later call runs the current test again,
  // whatever mapName it passes.
  if (loaded.empty()) {
    loaded = mapName;
    return false;
  }
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  const std::string testName =
      std::string(unit.current_test_suite()->name()) + "." + unit.current_test_info()->name();
  EXPECT_EQ(RunInOwnProcess(testName), 0) << testName << " failed in a process of its own (its report is above)";
  return true;
}

}  // namespace qltest
