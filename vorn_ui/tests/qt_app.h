#pragma once
// One headless application per test binary, created on first use.
#include <QApplication>

#include "font_text_renderer.h"

namespace vorn_ui::testing {

inline QApplication& app() {
  static int argc = 1;
  static char arg0[] = "vorn_ui_test";
  static char* argv[] = {arg0, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication instance(argc, argv);
  return instance;
}

inline FontTextRenderer& fonts() {
  app();
  static std::unique_ptr<FontTextRenderer> r = FontTextRenderer::create(nullptr);
  return *r;
}

}  // namespace vorn_ui::testing
