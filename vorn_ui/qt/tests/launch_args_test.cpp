/*
 * Tests the values a program reads at launch. LaunchArgs answers only for the flags it was given
 * and takes the window size from --window-size or a default. LaunchOptions packs four switches
 * into a 32-bit word, one byte each. desktop_theme obeys the VORN_UI_THEME environment variable.
 * Each test builds its object from literals, except the theme test, which first sets up the shared
 * headless application.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "qt_app.h"
#include "vorn_ui/desktop_theme.h"
#include "vorn_ui/launch.h"

namespace vorn_ui {
namespace {

// has() answers only for these names, yet --window-size is read from the same argv without being
// listed here.
const std::vector<std::string> kFlags{"--empty", "--status", "--connect", "--confirm"};

TEST(LaunchArgs, AnswersOnlyForTheDescriptionsFlags) {
  LaunchArgs a(kFlags, {"--status", "--verbose", "--empty=1", "file.db"}, Size{1280, 800});
  EXPECT_TRUE(a.has("--status"));
  EXPECT_FALSE(a.has("--empty")) << "--empty=1 is not the flag";
  EXPECT_FALSE(a.has("--verbose")) << "flags the application did not declare are not looked at";
  EXPECT_FALSE(a.has("--connect"));
}

TEST(LaunchArgs, WindowSizeOptionElseTheDefaultSize) {
  // width is what initial_width() must return: the parsed width, else the default's width when the
  // option is absent or unreadable ("wide", "0x600"), else nullopt; window falls to 1024x768 when
  // neither exists, as the "640x" case with no default shows.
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

// Traced from the cases: resizable sits in byte 0, fullscreen in byte 1, antialias in byte 2 and
// accessible in byte 3, so the default 0x01010001 has every switch on except fullscreen.
TEST(LaunchOptions, EachSwitchKeepsItsByteOfThePackedWord) {
  EXPECT_EQ(LaunchOptions{}.to_word(), 0x01010001u) << "resizable, anti-aliased, accessible";
  const struct {
    uint32_t word;
    LaunchOptions options;
  } cases[] = {
      {0x00000001u,
       {.resizable = true, .fullscreen = false, .antialias = false, .accessible = false}},
      {0x00000100u,
       {.resizable = false, .fullscreen = true, .antialias = false, .accessible = false}},
      {0x00010000u,
       {.resizable = false, .fullscreen = false, .antialias = true, .accessible = false}},
      {0x01000000u,
       {.resizable = false, .fullscreen = false, .antialias = false, .accessible = true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LaunchOptions::from_word(c.word), c.options) << std::hex << c.word;
    EXPECT_EQ(c.options.to_word(), c.word) << std::hex << c.word;
  }
  // Any bit of a byte switches it on.
  EXPECT_TRUE(LaunchOptions::from_word(0x0000FE00u).fullscreen);
}

TEST(DesktopTheme, TheEnvironmentOverrideWins) {
  // The shared application is created before desktop_theme() runs; the variable is unset at the
  // end so later tests in the binary do not inherit the override.
  testing::app();
  ::setenv("VORN_UI_THEME", "dark", 1);
  EXPECT_TRUE(desktop_theme().dark);
  ::setenv("VORN_UI_THEME", "light", 1);
  EXPECT_FALSE(desktop_theme().dark);
  ::unsetenv("VORN_UI_THEME");
}

}  // namespace
}  // namespace vorn_ui
