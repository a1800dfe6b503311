/*
 * Launches child programs with posix_spawn, passing this process's environment with the given keys
 * replaced. RunProcess connects the child's stdout and stderr to pipes and drains both with poll
 * until both close or the deadline passes. It then kills the child if needed and reaps it for the
 * exit code. StartProcess sends output to /dev/null and returns at once. StopProcess and
 * ProcessRunning then act on the process id it returned.
 */
#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvix::test {
namespace {

// Keeps each inherited entry whose name (the text before the first '=') is not in extra, then
// appends the extra pairs, so an extra key replaces the old entry rather than duplicating it.
std::vector<std::string> Environment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!extra.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [key, value] : extra) env.push_back(key + "=" + value);
  return env;
}

// Points into the strings' own buffers and ends with the null that posix_spawn expects. It is
// valid only while `strings` lives unchanged.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// args[0] is used as the path as given, with no PATH search. Returns 0 when spawning fails.
int Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra,
          posix_spawn_file_actions_t* actions) {
  // Local copies give writable buffers whose pointers stay valid through the posix_spawn call.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = Environment(extra);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0].c_str(), actions, nullptr, Pointers(args).data(), Pointers(env).data()) != 0)
    return 0;
  return pid;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& folder,
                         const std::map<std::string, std::string>& env, std::chrono::milliseconds limit) {
  int out[2], err[2];
  ProcessResult result;
  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions still hand the child
  // plain descriptors 1 and 2.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Both write ends are closed in the parent right after the spawn, so each pipe reports
  // end-of-file once the child closes its copy.
  const int pid = Spawn(argv, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  const auto end = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  // A failed spawn skips the reading loop entirely.
  int open = pid ? 2 : 0;
  while (open > 0 && std::chrono::steady_clock::now() < end) {
    // Each wait lasts at most 100 ms so the deadline is checked often; a timeout or error simply
    // loops again.
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is included so that a closed pipe is read once more, and read returning 0 then
      // marks it done. A negative fd makes poll ignore that slot.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  if (!pid) return result;
  int status = 0;
  if (open > 0) ::kill(pid, SIGKILL);  // the deadline passed
  ::waitpid(pid, &status, 0);
  // Counts as an exit only when both pipes closed in time and the child ended normally; killed or
  // signalled children give -1.
  result.exitCode = open == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

int StartProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int pid = Spawn(argv, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void StopProcess(int pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

bool ProcessRunning(int pid) {
  int status = 0;
  // WNOHANG returns 0 while the child runs. Once it has exited, this call reaps it, so later calls
  // report not running.
  return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

}  // namespace quorvix::test
