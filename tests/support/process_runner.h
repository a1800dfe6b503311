#pragma once
// Runs a program to its end (or a deadline), capturing its output.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace quorvix::test {

struct ProcessResult {
  int exitCode = -1;   // -1 when it did not exit by itself in time
  std::string out;
  std::string err;
};

// Runs `argv` in `folder` with `env` added to this process's environment.
// Kills it at `limit`.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& folder = "",
                         const std::map<std::string, std::string>& env = {},
                         std::chrono::milliseconds limit = std::chrono::seconds(60));

// Starts `argv` without waiting; returns its process id (0 on failure).
int StartProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});

// Ends a process started by StartProcess and reaps it.
void StopProcess(int pid);

// Whether a process started by StartProcess is still running.
bool ProcessRunning(int pid);

}  // namespace quorvix::test
