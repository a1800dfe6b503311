#pragma once
// Each test in a folder of its own, removed afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quorvix::test {

class Sandbox : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // `relative` under the sandbox, as text.
  [[nodiscard]] std::string Path(const std::string& relative) const;
  // Writes `bytes` to `relative` under the sandbox (folders made as needed);
  // returns the full path.
  std::string Write(const std::string& relative, const std::string& bytes) const;

  std::filesystem::path root;
};

// The whole contents of a file; empty when it cannot be read.
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

}  // namespace quorvix::test
