#pragma once
// The top-level window: a QWidget that owns the root widget and its frame driver, translates Qt
// input, paints frames with the painter back end and schedules frames only when something asks for
// one.
#include <QElapsedTimer>
#include <QImage>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "font_text_renderer.h"
#include "vorn_ui/frame_driver.h"
#include "vorn_ui/launch.h"

namespace vorn_ui {

class AccessBridge;
class AutomationServer;

class Window final : public QWidget {
 public:
  // `zoom` is the window's scale factor between logical pixels and Qt's (device-independent) widget
  // pixels; Qt itself handles the screen's device pixel ratio underneath.
  Window(std::unique_ptr<Widget> root, std::unique_ptr<FontTextRenderer> text, Theme theme,
         double zoom, NowFn now = {});
  ~Window() override;

  FrameDriver& driver() { return *m_driver; }
  Widget& root() { return *m_root; }
  FontTextRenderer& fonts() { return *m_text; }
  AccessBridge& access() { return *m_access; }
  double zoom() const { return m_zoom; }

  // Any thread: a frame soon.
  void wake();
  // UI thread: a frame soon (coalesced with other requests).
  void schedule_frame();
  // No frame pending or timed, and the root has nothing in flight. With `animations` false,
  // frames that only advance an animation (a fade, a slide) do not count.
  bool idle(bool animations = true) const;
  // Runs `done` once idle() holds (checked after every frame and every 20 ms), or with false after
  // `timeout_ms`.
  void when_idle(int timeout_ms, std::function<void(bool)> done, bool animations = true);
  // The window's current picture, drawn fresh.
  QImage screenshot();
  // Feeds an event as if it came from the window system (automation); schedules a frame.
  void inject(const Event& event);
  bool semantic_action(std::string_view id, const SemanticAction& action);

  void set_persistence(OpenedPersistence persistence);
  Result<void> start_automation(const std::string& path);
  void set_invoke(std::function<Result<bool>(Widget&, std::string_view, std::string_view,
                                             vorn_actions::ExecutionMode)>
                      invoke) {
    m_invoke = std::move(invoke);
  }
  Result<bool> invoke(std::string_view type_name, std::string_view payload,
                      vorn_actions::ExecutionMode mode);
  // Called once, after the first frame reached the screen (start-up measurement).
  void on_first_frame(std::function<void()> f) { m_first_frame = std::move(f); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab belongs to the widgets
  bool event(QEvent* e) override;

 private:
  void deliver(const Event& event);
  void after_input();
  void update_cursor(Point pos);
  void update_input_method();
  void check_idle_waiters();
  int click_count(QPointF pos, Qt::MouseButton button);

  std::unique_ptr<Widget> m_root;
  std::unique_ptr<FontTextRenderer> m_text;
  std::unique_ptr<Clipboard> m_clipboard;
  std::unique_ptr<FrameDriver> m_driver;
  std::unique_ptr<AccessBridge> m_access;
  std::unique_ptr<AutomationServer> m_automation;
  double m_zoom = 1.0;
  QTimer m_frame_timer;  // paces animation frames
  QTimer m_wake_timer;   // a widget's wake_at
  QTimer m_idle_poll;
  OpenedPersistence m_persistence;
  std::unique_ptr<QSocketNotifier> m_watch;
  std::function<Result<bool>(Widget&, std::string_view, std::string_view,
                             vorn_actions::ExecutionMode)>
      m_invoke;
  struct IdleWaiter {
    QElapsedTimer started;
    int timeout_ms;
    std::function<void(bool)> done;
    bool animations;
  };
  std::vector<IdleWaiter> m_waiters;
  std::function<void()> m_first_frame;
  std::atomic<bool> m_wake_posted{false};
  bool m_ime_enabled = false;
  std::optional<Rect> m_ime_rect;
  // Multi-click tracking (Qt reports double clicks only).
  QElapsedTimer m_last_click;
  QPointF m_last_click_pos;
  Qt::MouseButton m_last_button = Qt::NoButton;
  int m_clicks = 0;
};

}  // namespace vorn_ui
