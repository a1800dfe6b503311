/*
 * Gives each test fixture a fresh folder under the system temp directory: mkdtemp creates it in
 * SetUp and TearDown removes it with its contents. Path and Write resolve names under it. ReadAll
 * and WriteAll move whole files in binary mode.
 */
#include "support/sandbox.h"

#include <fstream>
#include <sstream>

namespace quorvix::test {

void Sandbox::SetUp() {
  // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable, and afterwards
  // it holds the created path.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvix-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root = pattern;
}

void Sandbox::TearDown() {
  std::error_code ignored;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Adds owner read, write and execute to every entry so remove_all can enter and delete it.
    // Errors are ignored throughout.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(root, ignored);
}

std::string Sandbox::Path(const std::string& relative) const { return (root / relative).string(); }

std::string Sandbox::Write(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path full = root / relative;
  std::filesystem::create_directories(full.parent_path());
  WriteAll(full.string(), bytes);
  return full.string();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // For a file that cannot be opened, nothing is copied and the result is empty.
  out << in.rdbuf();
  return out.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  // Truncates an existing file; the parent folders must already exist.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quorvix::test
