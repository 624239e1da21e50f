#include <gtest/gtest.h>

#include <cstdlib>

#include "qt_app.h"
#include "vorn_ui/launch.h"
#include "vorn_ui/theme.h"

namespace vorn_ui {
namespace {

const std::vector<std::string> kFlags{"--empty", "--status", "--connect", "--confirm"};

TEST(LaunchArgs, AnswersOnlyForTheDescriptionsFlags) {
  LaunchArgs a(kFlags, {"--status", "--verbose", "--empty=1", "file.db"}, Size{1280, 800});
  EXPECT_TRUE(a.has("--status"));
  EXPECT_FALSE(a.has("--empty")) << "--empty=1 is not the flag";
  EXPECT_FALSE(a.has("--verbose")) << "flags the application did not declare are not looked at";
  EXPECT_FALSE(a.has("--connect"));
}

TEST(LaunchArgs, WindowSizeOptionElseTheDefaultSize) {
  struct Case {
    std::vector<std::string> argv;
    std::optional<Size> default_size;
    std::optional<uint32_t> width;
    Size window;
  } cases[] = {
      {{}, Size{1280, 800}, 1280, {1280, 800}},
      {{"--window-size=819x600"}, Size{1280, 800}, 819, {819, 600}},
      {{"--window-size=820x600", "--empty"}, Size{1280, 800}, 820, {820, 600}},
      {{"--window-size=wide"}, Size{1280, 800}, 1280, {1280, 800}},
      {{"--window-size=0x600"}, Size{1280, 800}, 1280, {1280, 800}},
      {{"--window-size=640x"}, std::nullopt, std::nullopt, {1024, 768}},
      {{"--window-size=640x480"}, std::nullopt, 640, {640, 480}},
  };
  for (const auto& c : cases) {
    LaunchArgs a(kFlags, c.argv, c.default_size);
    EXPECT_EQ(a.initial_width(), c.width) << (c.argv.empty() ? "" : c.argv[0]);
    EXPECT_EQ(a.window_size(), c.window) << (c.argv.empty() ? "" : c.argv[0]);
  }
}

TEST(ThemeFromDesktop, TheEnvironmentOverrideWins) {
  testing::app();
  ::setenv("VORN_UI_THEME", "dark", 1);
  EXPECT_TRUE(Theme::from_desktop().dark);
  ::setenv("VORN_UI_THEME", "light", 1);
  EXPECT_FALSE(Theme::from_desktop().dark);
  ::unsetenv("VORN_UI_THEME");
}

}  // namespace
}  // namespace vorn_ui
