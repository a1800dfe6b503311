/*
 * Reads the arguments one by one into a CommandLine; a state kept between calls lets "url" and
 * "--page" claim the very next argument as their value, whatever that argument says.
 */
#include "app/command_line.h"

namespace quorvix {
namespace {

// The reader's state: -1 reads option words, 0 takes a mirror template, 1 the
// page address after "--page".
class CParseCommandLineInfo {
 public:
  explicit CParseCommandLineInfo(CommandLine& out) : out_(out) {}

  void ParseParam(const std::string& original) {
    // The exact flags below compare the original text, since "--install" with one character
    // stripped would be "-install".
    const bool stripped = !original.empty() && (original[0] == '-' || original[0] == '/');
    const std::string param = stripped ? original.substr(1) : original;
    if (m_nParamState == 0) {
      // The template keeps the stripped text, while the page address below is stored exactly as
      // given.
      out_.mirrorTemplate = param;
      m_nParamState = -1;
      return;
    }
    if (m_nParamState == 1) {
      out_.pageBase = original;
      m_nParamState = -1;
      return;
    }
    if (original == "--install") {
      out_.install = true;
    } else if (original == "--help") {
      out_.help = true;
    } else if (original == "--page") {
      m_nParamState = 1;
    } else if (param.find("noselfupdate") != std::string::npos) {
      out_.skipSelfUpdate = true;
    } else if (param.find("url") != std::string::npos) {
      out_.skipSelfUpdate = true;
      m_nParamState = 0;
    }
  }

 private:
  CommandLine& out_;
  int m_nParamState = -1;
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  CParseCommandLineInfo reader(line);
  for (const std::string& arg : args) reader.ParseParam(arg);
  return line;
}

}  // namespace quorvix
