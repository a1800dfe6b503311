/*
 * Checks ParseCommandLine against a table of argument lists, then checks that front-end options
 * are whole words and that the value after "url" or "--page" is taken as it stands.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

TEST(CommandLine, OptionWordsAndTemplates) {
  // The table expects "noselfupdate" to count anywhere inside an argument, with case. It expects
  // any argument containing "url" to turn on skipping and take the next argument as the template,
  // the last one winning, with one leading '-' or '/' removed.
  struct Case {
    std::vector<std::string> args;
    bool skip;
    std::optional<std::string> mirror;
  } cases[] = {
      {{}, false, std::nullopt},
      {{"noselfupdate"}, true, std::nullopt},
      {{"-noselfupdate"}, true, std::nullopt},
      {{"/noselfupdate"}, true, std::nullopt},
      {{"xnoselfupdatex"}, true, std::nullopt},
      {{"NoSelfUpdate"}, false, std::nullopt},
      {{"url", "http://a/%s"}, true, "http://a/%s"},
      {{"url", "A", "url", "B"}, true, "B"},
      {{"url", "noselfupdate"}, true, "noselfupdate"},
      {{"curly", "T"}, true, "T"},              // "url" inside a longer word counts
      {{"url", "-http://x/%s"}, true, "http://x/%s"},  // one leading '-' goes
      {{"url", "//x/%s"}, true, "/x/%s"},
      {{"url"}, true, std::nullopt},            // the last argument: the default stays
      {{"URL", "T"}, false, std::nullopt},
      {{"other", "words"}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(line.skipSelfUpdate, c.skip) << shown;
    EXPECT_EQ(line.mirrorTemplate, c.mirror) << shown;
    // None of these arguments turns on installing or help.
    EXPECT_FALSE(line.install || line.help) << shown;
  }
}

TEST(CommandLine, FrontEndOptionsAreWholeWordsOutsideATemplate) {
  EXPECT_TRUE(ParseCommandLine({"--install"}).install);
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
  const CommandLine line = ParseCommandLine({"url", "--install"});
  // Taken as the template, "--install" loses one '-' and turns nothing on.
  EXPECT_FALSE(line.install);
  EXPECT_EQ(line.mirrorTemplate, "-install");
  // The page address is taken whole, even when it holds an option word.
  const CommandLine page = ParseCommandLine({"--page", "http://127.0.0.1:8080/curl/new2017/", "noselfupdate"});
  EXPECT_EQ(page.pageBase, "http://127.0.0.1:8080/curl/new2017/");
  EXPECT_FALSE(page.mirrorTemplate.has_value());
  // The argument after the page address is still read as an option.
  EXPECT_TRUE(page.skipSelfUpdate);
}

}  // namespace
}  // namespace quorvix
