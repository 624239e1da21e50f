// The persistent document's health in the status line: damage met while loading, a save the
// disk refused, and saving again once it works.
#include <gtest/gtest.h>

#include <filesystem>

#include "files.h"
#include "temp_dir.h"
#include "views/app.h"
#include "vorn_ui/persist.h"
#include "vorn_ui/text.h"

namespace db_client {
namespace {
namespace fs = std::filesystem;
using vorn_ui::persist::Store;

struct Harness {
  std::shared_ptr<Store> store;
  std::unique_ptr<DbClientApp> app;
  vorn_ui::FixedTextRenderer text;
  vorn_ui::Theme theme = vorn_ui::Theme::default_theme();

  explicit Harness(const fs::path& dir) {
    auto opened = Store::open_dir(dir);
    EXPECT_TRUE(opened) << opened.error();
    store = std::move(*opened);
    app = DbClientApp::make(StartMode::Empty, StartEnv{}, 1280, DocumentSource::from(store));
  }
  // One frame as the window runs it: the store's poll, then the root's update.
  const StatusLine& frame() {
    store->poll();
    vorn_ui::FrameContext ctx{{text, theme, vorn_ui::Clock::now(), {0, 0, 1280, 800}}};
    app->frame_update(ctx);
    return app->session().status;
  }
};

TEST(DocumentStatus, DamageMetWhileLoadingIsShownOnce) {
  vorn_test::TempDir tmp;
  {
    auto store = std::move(*Store::open_dir(tmp.path()));
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(store->doc().put(vorn_ui::doc::ROOT, "k" + std::to_string(i), true));
      ASSERT_TRUE(store->commit());
    }
  }
  fs::path log = fs::directory_iterator(tmp.path())->path();
  auto bytes = vorn_test::read_file(log);
  bytes[bytes.size() / 2] ^= 0x20;
  vorn_test::write_file(log, bytes);

  Harness h(tmp.path());
  auto status = h.frame();
  EXPECT_EQ(status.kind, StatusKind::Error);
  EXPECT_TRUE(status.text.starts_with("Part of the document could not be read: ")) << status.text;
  EXPECT_NE(status.text.find(log.filename().string()), std::string::npos) << status.text;
  h.app->session().status = StatusLine::idle();
  EXPECT_EQ(h.frame(), StatusLine::idle());  // said once
}

TEST(DocumentStatus, RefusedSaveIsShownAndItsRecoveryToo) {
  vorn_test::TempDir tmp;
  auto dir = tmp.path() / "doc";
  Harness h(dir);
  EXPECT_EQ(h.frame(), h.app->session().status);
  // The folder vanishes under the running program: the log cannot be created.
  fs::remove_all(dir);
  ASSERT_TRUE(h.store->doc().put(vorn_ui::doc::ROOT, "kept", true));
  ASSERT_FALSE(h.store->commit());
  auto status = h.frame();
  EXPECT_EQ(status.kind, StatusKind::Error);
  EXPECT_TRUE(status.text.starts_with("Cannot save the document: cannot create the document log "))
      << status.text;
  EXPECT_NE(status.text.find("No such file or directory"), std::string::npos) << status.text;
  // It comes back; the next frame's save writes what was held in memory.
  fs::create_directories(dir);
  EXPECT_EQ(h.frame(), StatusLine::success("Document saved"));
  auto loaded = vorn_ui::persist::load_dir(dir);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->get(vorn_ui::doc::ROOT, "kept"));
}

}  // namespace
}  // namespace db_client
