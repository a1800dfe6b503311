#pragma once
// The installer's command line. Every argument loses one leading '-' or '/'.
// An argument containing "noselfupdate" turns the launcher self-update off;
// one containing "url" does too and makes the next argument, whatever it
// says, the only mirror template. Anything else is ignored, except the
// front ends' own "--install" and "--help".

#include <optional>
#include <string>
#include <vector>

namespace quorvix {

struct CommandLine {
  bool skipSelfUpdate = false;
  std::optional<std::string> mirrorTemplate;  // the last "url" template given
  bool install = false;                       // --install
  bool help = false;                          // --help
  std::optional<std::string> pageBase;        // --page ADDRESS: the page folder's address
};

// `args` are the arguments after the program's name.
[[nodiscard]] CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace quorvix
