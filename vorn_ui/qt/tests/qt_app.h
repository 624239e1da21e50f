#pragma once
// One headless application per test binary, created on first use.
#include <QApplication>
#include <memory>

#include "font_text_renderer.h"

namespace vorn_ui::testing {

inline QApplication& app() {
  // Offscreen painting may have started the application already.
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  static int argc = 1;
  static char arg0[] = "vorn_ui_test";
  static char* argv[] = {arg0, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: tearing it down from exit handlers races Qt's own thread-local cleanup.
  static QApplication* instance = std::make_unique<QApplication>(argc, argv).release();
  return *instance;
}

inline FontTextRenderer& fonts() {
  app();
  static std::unique_ptr<FontTextRenderer> r = FontTextRenderer::create().value_or(nullptr);
  return *r;
}

}  // namespace vorn_ui::testing
