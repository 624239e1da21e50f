/*
 * Hosts the widget tree in a Qt widget. Qt input events are translated and passed through deliver
 * to the frame driver, which then marks the window for repaint and refreshes input-method state.
 * Each paint records a frame from the driver and replays it in bands, then re-arms the frame timer
 * for pending animation and the wake timer for the driver's next deadline. Frames can also be
 * requested by wake, by persistence changes on a watched descriptor and by automation calls, and
 * when_idle callers are polled until the root has no work and no frames are due, or until their
 * timeout.
 */
#include "window.h"

#include <poll.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QStyleHints>
#include <QTextCharFormat>

#include "access_bridge.h"
#include "automation_server.h"
#include "banded_replay.h"
#include "event_translate.h"
#include "qt_scene.h"

namespace vorn_ui {

namespace {
// Maps the framework's clipboard modes onto Qt's application clipboard: selection mode becomes
// QClipboard::Selection, anything else the regular clipboard.
class QtClipboard final : public Clipboard {
 public:
  std::string text(ClipboardMode mode) const override {
    return to_utf8(QGuiApplication::clipboard()->text(qt_mode(mode)));
  }
  void set_text(const std::string& text, ClipboardMode mode) override {
    // Writes to the selection are dropped when the platform has no selection clipboard.
    if (mode == ClipboardMode::Selection && !supports_selection()) return;
    QGuiApplication::clipboard()->setText(to_qstring(text), qt_mode(mode));
  }
  bool supports_selection() const override {
    return QGuiApplication::clipboard()->supportsSelection();
  }

 private:
  static QClipboard::Mode qt_mode(ClipboardMode m) {
    return m == ClipboardMode::Selection ? QClipboard::Selection : QClipboard::Clipboard;
  }
};

Qt::CursorShape qt_cursor(CursorShape s) {
  switch (s) {
    case CursorShape::Default:
      return Qt::ArrowCursor;
    case CursorShape::Pointer:
      return Qt::PointingHandCursor;
    case CursorShape::Text:
      return Qt::IBeamCursor;
    case CursorShape::RowResize:
      return Qt::SplitVCursor;
    case CursorShape::ColumnResize:
      return Qt::SplitHCursor;
    case CursorShape::Move:
      return Qt::SizeAllCursor;
    case CursorShape::Wait:
      return Qt::WaitCursor;
    case CursorShape::NotAllowed:
      return Qt::ForbiddenCursor;
  }
  // Reached only for a value outside the enumerators handled above.
  return Qt::ArrowCursor;
}

// Byte offset in UTF-8 to a UTF-16 index, for input-method queries.
int utf16_index(const std::string& s, size_t byte) {
  // The byte offset is clamped to the string length, and the prefix's UTF-16 length is the index:
  // in "é!" byte 2 gives index 1, because é takes two bytes but one UTF-16 unit.
  return static_cast<int>(
      to_qstring(std::string_view(s).substr(0, std::min(byte, s.size()))).size());
}
}  // namespace

Window::Window(std::unique_ptr<Widget> root, std::unique_ptr<FontTextRenderer> text, Theme theme,
               double zoom, NowFn now)
    : m_root(std::move(root)),
      m_text(std::move(text)),
      m_clipboard(std::make_unique<QtClipboard>()),
      m_zoom(zoom > 0 ? zoom : 1.0) {
  // Without a supplied clock the driver reads the real Clock; tests can pass their own.
  if (!now) now = [] { return Clock::now(); };
  m_driver = std::make_unique<FrameDriver>(*m_root, *m_text, std::move(theme), std::move(now));
  m_driver->set_clipboard(m_clipboard.get());
  m_driver->set_scale_factor(m_zoom);
  m_access = std::make_unique<AccessBridge>(*this);

  // paintEvent fills the whole widget itself, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  m_frame_timer.setSingleShot(true);
  m_frame_timer.setTimerType(Qt::PreciseTimer);
  connect(&m_frame_timer, &QTimer::timeout, this, [this] { update(); });
  m_wake_timer.setSingleShot(true);
  // The wake timer fires at the driver's requested time and must ask for a frame; the animation
  // timer only repaints a frame already pending.
  connect(&m_wake_timer, &QTimer::timeout, this, [this] {
    m_driver->request_frame();
    update();
  });
  // Idle waiters are checked every 20 ms while any exist; check_idle_waiters stops the timer once
  // the list is empty.
  m_idle_poll.setInterval(20);
  connect(&m_idle_poll, &QTimer::timeout, this, [this] { check_idle_waiters(); });
}

Window::~Window() {
  // The automation server and access bridge were given *this, so they are destroyed first, while
  // the rest of the window still exists.
  m_automation.reset();
  m_access.reset();
}

void Window::wake() {
  // One posted frame request at a time, however many answers arrive before the loop runs it.
  if (m_wake_posted.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_wake_posted = false;
        schedule_frame();
      },
      Qt::QueuedConnection);
}

void Window::schedule_frame() {
  m_driver->request_frame();
  update();
}

bool Window::idle(bool animations) const {
  if (m_root->has_work_in_flight()) return false;
  // Without animations, idle means no frame is requested; with them, no frame may be pending and
  // the 16 ms animation timer must not be running.
  if (!animations) return !m_driver->frame_requested();
  return !m_driver->frame_pending() && !m_frame_timer.isActive();
}

void Window::when_idle(int timeout_ms, std::function<void(bool)> done, bool animations) {
  IdleWaiter w;
  w.started.start();
  w.timeout_ms = timeout_ms;
  w.done = std::move(done);
  w.animations = animations;
  m_waiters.push_back(std::move(w));
  if (!m_idle_poll.isActive()) m_idle_poll.start();
  // An already idle window calls done at once, before when_idle returns.
  check_idle_waiters();
}

void Window::check_idle_waiters() {
  if (m_waiters.empty()) {
    m_idle_poll.stop();
    return;
  }
  // A root with work in flight often needs frames to collect it.
  if (m_root->has_work_in_flight() && !m_driver->frame_pending()) schedule_frame();
  std::vector<IdleWaiter> waiting;
  std::vector<std::function<void()>> ready;
  for (auto& w : m_waiters) {
    if (idle(w.animations))
      ready.push_back([d = std::move(w.done)] { d(true); });
    else if (w.started.elapsed() >= w.timeout_ms)
      ready.push_back([d = std::move(w.done)] { d(false); });
    else
      waiting.push_back(std::move(w));
  }
  // The list is replaced before callbacks run, so a callback that calls when_idle adds to the new
  // list rather than the one being walked.
  m_waiters = std::move(waiting);
  if (m_waiters.empty()) m_idle_poll.stop();
  for (auto& r : ready) r();
}

QImage Window::screenshot() {
  // The image is in device pixels: a 400 by 300 window at ratio 2 gives 800 by 600, and setting
  // the ratio lets render keep logical coordinates.
  QImage image(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatioF());
  render(&image);
  return image;
}

void Window::inject(const Event& event) { deliver(event); }

bool Window::semantic_action(std::string_view id, const SemanticAction& action) {
  bool handled = m_driver->semantic_action(id, action);
  schedule_frame();
  update_input_method();
  return handled;
}

Result<bool> Window::invoke(std::string_view type_name, std::string_view payload,
                            vorn_actions::ExecutionMode mode) {
  // Without a handler nothing runs and no frame is requested.
  if (!m_invoke) return fail("no operation handler");
  auto r = m_invoke(*m_root, type_name, payload, mode);
  schedule_frame();
  return r;
}

void Window::set_persistence(OpenedPersistence persistence) {
  m_persistence = std::move(persistence);
  // With no watch function or a negative descriptor there is nothing to watch, and only the
  // persistence callbacks are kept.
  int fd = m_persistence.watch_fd ? m_persistence.watch_fd() : -1;
  if (fd < 0) return;
  m_watch = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(m_watch.get(), &QSocketNotifier::activated, this, [this, fd] {
    // Committing due edits and reading our own appends change nothing on screen: poll here and
    // draw only when another replica's change came in.
    if (!m_persistence.poll || m_persistence.poll()) schedule_frame();
    pollfd p{fd, POLLIN, 0};
    // A zero-timeout poll checks whether the descriptor is still readable after the callback
    // consumed what it could.
    if (::poll(&p, 1, 0) <= 0) return;
    // Still readable after the poll: stay quiet a moment so it cannot spin the loop.
    m_watch->setEnabled(false);
    schedule_frame();
    QTimer::singleShot(100, this, [this] {
      if (m_watch) m_watch->setEnabled(true);
    });
  });
}

Result<void> Window::start_automation(const std::string& path) {
  auto server = std::make_unique<AutomationServer>(*this);
  // On a failed listen VORN_TRY returns the error at once, so m_automation keeps any earlier
  // server.
  VORN_TRY(server->listen(path));
  m_automation = std::move(server);
  return {};
}

void Window::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The background is filled before scaling, so it covers the whole widget at any zoom.
  painter.fillRect(rect(), to_qcolor(m_driver->theme().colors.background));
  painter.scale(m_zoom, m_zoom);
  // Persistence is polled before the frame is built so changes from other replicas appear in this
  // frame.
  if (m_persistence.poll) m_persistence.poll();
  // Recorded, then painted band by band: the rows of a band stay in cache while every command
  // that touches them is drawn.
  RecordingScene frame;
  m_driver->frame(frame);
  paint_banded(painter, *m_text, frame);
  painter.end();
  // While the driver has animation pending, the next paint is scheduled about 16 ms later.
  if (m_driver->frame_pending() && !m_frame_timer.isActive()) m_frame_timer.start(16);
  if (auto at = m_driver->wake_at()) {
    // The wait rounds up to whole milliseconds and is at least 1: a deadline 0.2 ms away or
    // already passed both start a 1 ms timer.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*at - m_driver->now()).count();
    m_wake_timer.start(static_cast<int>(std::max<int64_t>(1, ms)));
  }
  // The accessibility tree is invalidated after each frame and then told what changed.
  m_access->invalidate();
  m_access->notify_changes();
  update_input_method();
  if (m_first_frame) {
    // The callback is moved out and cleared before it runs, so it runs only once even if it causes
    // another paint.
    auto f = std::move(m_first_frame);
    m_first_frame = nullptr;
    f();
  }
  // Idle waiters are checked on the next loop pass, after this paint has finished.
  if (!m_waiters.empty()) QTimer::singleShot(0, this, [this] { check_idle_waiters(); });
}

void Window::resizeEvent(QResizeEvent*) {
  // The driver works in logical units: an 800 pixel wide widget at zoom 2 is 400 wide.
  m_driver->resize({width() / m_zoom, height() / m_zoom});
  update();
}

void Window::deliver(const Event& event) {
  m_driver->dispatch(event);
  // Events with a position also refresh the pointer shape.
  if (const Point* p = event_position(event)) update_cursor(*p);
  after_input();
}

void Window::after_input() {
  update();
  update_input_method();
}

void Window::update_cursor(Point pos) {
  auto shape = m_root->cursor_shape(pos).value_or(CursorShape::Default);
  Qt::CursorShape q = qt_cursor(shape);
  // setCursor is only called when the shape actually changes.
  if (cursor().shape() != q) setCursor(q);
}

void Window::update_input_method() {
  bool enabled = m_root->needs_commit();
  if (enabled != m_ime_enabled) {
    m_ime_enabled = enabled;
    // Qt is told about the change in ImEnabled so the input method attaches or detaches.
    setAttribute(Qt::WA_InputMethodEnabled, enabled);
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
  }
  auto rect = m_root->ime_cursor_rect();
  // The cursor rectangle is compared with the last one sent, and the input method is only
  // re-queried when it moved while input is enabled.
  if (enabled && rect != m_ime_rect) {
    m_ime_rect = rect;
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImSurroundingText |
                                           Qt::ImCursorPosition | Qt::ImAnchorPosition);
  }
}

int Window::click_count(QPointF pos, Qt::MouseButton button) {
  int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
  bool near = (pos - m_last_click_pos).manhattanLength() <= distance;
  // Clicks count up while each press is within the double-click interval and distance of the last
  // one and uses the same button, cycling 1, 2, 3, then back to 1, so a fourth quick click starts
  // over.
  if (m_last_click.isValid() && m_last_click.elapsed() <= interval && near &&
      button == m_last_button)
    m_clicks = m_clicks >= 3 ? 1 : m_clicks + 1;
  else
    m_clicks = 1;
  m_last_click.start();
  m_last_click_pos = pos;
  m_last_button = button;
  return m_clicks;
}

void Window::mouseMoveEvent(QMouseEvent* e) {
  deliver(PointerMove{to_logical(e->position(), m_zoom), to_modifiers(e->modifiers())});
}

void Window::mousePressEvent(QMouseEvent* e) {
  auto button = to_button(e->button());
  // Buttons the framework has no equivalent for are ignored, on press and on release.
  if (!button) return;
  setFocus(Qt::MouseFocusReason);
  // The count uses the widget position and Qt's button, before translation.
  int clicks = click_count(e->position(), e->button());
  deliver(PointerPress{to_logical(e->position(), m_zoom), *button, to_modifiers(e->modifiers()),
                       clicks});
}

// Qt sends the second press of a double click here; it is still a press.
void Window::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void Window::mouseReleaseEvent(QMouseEvent* e) {
  auto button = to_button(e->button());
  if (!button) return;
  deliver(PointerRelease{to_logical(e->position(), m_zoom), *button, to_modifiers(e->modifiers())});
}

void Window::wheelEvent(QWheelEvent* e) {
  deliver(translate_wheel(*e, m_zoom, QGuiApplication::styleHints()->wheelScrollLines()));
}

void Window::keyPressEvent(QKeyEvent* e) {
  KeyPress k;
  // The translated key fields are assigned into the KeyEvent base of the press event.
  static_cast<KeyEvent&>(k) = translate_key(*e);
  deliver(k);
}

void Window::keyReleaseEvent(QKeyEvent* e) {
  KeyRelease k;
  static_cast<KeyEvent&>(k) = translate_key(*e);
  deliver(k);
}

void Window::focusInEvent(QFocusEvent*) {
  // The root learns about focus before the focus event is dispatched.
  m_root->set_focused(true);
  deliver(WindowFocus{true});
}

void Window::focusOutEvent(QFocusEvent*) {
  m_root->set_focused(false);
  deliver(WindowFocus{false});
}

void Window::leaveEvent(QEvent*) { deliver(PointerLeave{}); }

void Window::inputMethodEvent(QInputMethodEvent* e) {
  // A commit is delivered before the new preedit, so committed text lands before the preedit text
  // replaces the old one.
  if (!e->commitString().isEmpty()) deliver(ImeCommit{to_utf8(e->commitString())});
  QString pre = e->preeditString();
  // Without a cursor attribute the cursor sits after the whole preedit.
  size_t cursor_byte = static_cast<size_t>(to_utf8(pre).size());
  for (const auto& a : e->attributes())
    if (a.type == QInputMethodEvent::Cursor)
      cursor_byte = to_utf8(pre.left(std::clamp<qsizetype>(a.start, 0, pre.size()))).size();
  deliver(ImePreedit{to_utf8(pre), cursor_byte});
}

QVariant Window::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return m_root->needs_commit();
    case Qt::ImCursorRectangle: {
      auto r = m_root->ime_cursor_rect();
      if (!r) return QRectF();
      // The root's rectangle is logical, so it is scaled by zoom into widget coordinates.
      return QRectF(r->x0 * m_zoom, r->y0 * m_zoom, r->width() * m_zoom, r->height() * m_zoom);
    }
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
      auto review = m_root->text_review();
      if (!review) return QVariant();
      if (query == Qt::ImSurroundingText) return to_qstring(review->text);
      // Cursor and anchor are byte offsets into the text, converted to the UTF-16 indices Qt
      // expects.
      return utf16_index(review->text,
                         query == Qt::ImCursorPosition ? review->cursor : review->anchor);
    }
    default:
      return QWidget::inputMethodQuery(query);
  }
}

bool Window::event(QEvent* e) {
  // Tab and Shift+Tab go to the widgets instead of moving Qt's focus chain.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      // Handled directly and accepted, so QWidget's focus-chain handling never sees the key.
      keyPressEvent(k);
      return true;
    }
  }
  return QWidget::event(e);
}

}  // namespace vorn_ui
