/*
 * Starts a Qt application window from a launch description and shuts it down when the event loop
 * ends. run_or_exit creates the QApplication first, reads the remaining arguments into LaunchArgs,
 * loads fonts and the document, runs the setup callback with an AppImpl, then builds the root
 * under a palette host, sizes and shows the Window and enters the event loop. View state is read
 * from a per-application file before the root is wrapped, and written back on aboutToQuit. SIGINT
 * and SIGTERM reach the loop through a self-pipe, so they take the same shutdown path as a window
 * close.
 */
#include "vorn_ui/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QPointer>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "access_bridge.h"
#include "theme_watch.h"
#include "vorn_ui/automation.h"
#include "vorn_ui/desktop_theme.h"
#include "vorn_ui/palette.h"
#include "vorn_ui/xdg.h"
#include "window.h"

namespace vorn_ui {

namespace {

// For start-up benchmarks: the monotonic clock at the first drawn frame and the peak resident
// set size so far, as "first_frame_ns N" and "vm_hwm_kb N" lines.
void write_startup_report(const std::string& path) {
  // CLOCK_MONOTONIC, so the number ignores wall-clock changes and only compares with other
  // monotonic readings.
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Stays "0" when /proc/self/status can't be read or has no VmHWM line, so the report always has
  // both lines.
  std::string hwm = "0";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) {
      // Skips the 6-character "VmHWM:" prefix; extraction drops the leading spaces and stops
      // before " kB", so "VmHWM:   12345 kB" gives "12345".
      std::istringstream(line.substr(6)) >> hwm;
      break;
    }
  // The temporary ofstream is flushed and closed at the end of the statement; a path that can't be
  // opened writes nothing and reports nothing.
  std::ofstream(path) << "first_frame_ns " << (ts.tv_sec * 1000000000LL + ts.tv_nsec)
                      << "\nvm_hwm_kb " << hwm << "\n";
}
constexpr std::string_view kWindowSizeOption = "--window-size=";

// Each side must be 1 to 6 digits and non-zero: "800x600" gives 800 by 600, while "800x", "0x600"
// or "1234567x1" give nullopt. The split is at the first 'x', so "8x6x4" fails because "6x4" is
// not all digits.
std::optional<Size> parse_size(std::string_view s) {
  size_t x = s.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view t) -> std::optional<uint32_t> {
    // At most six digits keeps v below 1,000,000, so the uint32_t can't overflow.
    if (t.empty() || t.size() > 6) return std::nullopt;
    uint32_t v = 0;
    for (char c : t) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    return v;
  };
  auto w = number(s.substr(0, x)), h = number(s.substr(x + 1));
  if (!w || !h || *w == 0 || *h == 0) return std::nullopt;
  return Size{static_cast<double>(*w), static_cast<double>(*h)};
}

// Unset, empty, unparsable or outside 0.5 to 4.0 falls back to 1.0; the negated range test also
// rejects NaN. strtod takes a numeric prefix, so "1.5x" gives 1.5.
double env_zoom() {
  const char* s = std::getenv("VORN_UI_SCALE");
  if (!s || !*s) return 1.0;
  char* end = nullptr;
  double z = std::strtod(s, &end);
  if (end == s || !(z >= 0.5 && z <= 4.0)) return 1.0;
  return z;
}

// Gives <state dir>/<app id, or "vorn-ui">/view-state. When xdg_dir gives no base the path is
// empty, and run_or_exit then neither reads nor writes state.
std::filesystem::path state_file(const std::string& app_id) {
  auto base = xdg_dir("XDG_STATE_HOME", ".local/state");
  if (!base) return {};
  return *base / (app_id.empty() ? std::string("vorn-ui") : app_id) / "view-state";
}

// An empty file gives an empty string, not nullopt; only a file that can't be opened gives
// nullopt.
std::optional<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes a sibling ".tmp" file and renames it over the target, so the old content stays until the
// new one is complete. The directory is set to 0700 and the file to 0600 before the rename. Every
// failure returns silently, losing the state.
void write_state(const std::filesystem::path& p, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  if (ec) return;
  ::chmod(p.parent_path().c_str(), 0700);
  std::filesystem::path tmp = p;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << text;
    if (!out) return;
  }
  ::chmod(tmp.c_str(), 0600);
  // A failed rename leaves the .tmp file behind and the previous state in place.
  std::filesystem::rename(tmp, p, ec);
}

// The App handed to the setup callback.
class AppImpl final : public App {
 public:
  // Keeps the title set during setup, before any window exists; attach connects the window later,
  // and run_or_exit applies the stored title then.
  AppImpl(std::shared_ptr<vorn_actions::ActionRegistry> registry, PersistenceHandle persistence)
      : m_registry(std::move(registry)), m_persistence(std::move(persistence)) {}

  void set_window_title(std::string title) override {
    m_title = std::move(title);
    if (m_slot->window) m_slot->window->setWindowTitle(QString::fromStdString(m_title));
  }
  vorn_actions::ActionRegistry& action_registry_mut() override {
    // The registry is optional in the description; asking for it without one is a fatal setup
    // error.
    if (!m_registry) {
      std::fprintf(stderr, "vorn_ui: no action registry attached to the launch description\n");
      std::abort();
    }
    return *m_registry;
  }
  // The closure shares the slot, not this AppImpl, so it may outlive the App and be called from
  // other threads. QPointer reads null once the window is destroyed, and attach(nullptr) clears it
  // after exec.
  std::function<void()> waker() override {
    return [slot = m_slot] {
      std::lock_guard lock(slot->mutex);
      if (slot->window) slot->window->wake();
    };
  }
  const PersistenceHandle& persistence() const override { return m_persistence; }

  const std::string& title() const { return m_title; }
  void attach(Window* w) {
    std::lock_guard lock(m_slot->mutex);
    m_slot->window = w;
  }

 private:
  // Shared by the App and every waker; the mutex orders attach against wake calls from other
  // threads.
  struct Slot {
    std::mutex mutex;
    QPointer<Window> window;
  };
  std::shared_ptr<vorn_actions::ActionRegistry> m_registry;
  PersistenceHandle m_persistence;
  std::string m_title;
  std::shared_ptr<Slot> m_slot = std::make_shared<Slot>();
};

// SIGINT and SIGTERM end the event loop normally, so the document is flushed, the view state saved
// and the automation socket removed, as on a window close.
int g_signal_pipe[2] = {-1, -1};

// Only writes one byte, which is safe inside a signal handler. On a full non-blocking pipe the
// byte is dropped, but the bytes already queued still trigger the quit.
void on_quit_signal(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[1], &c, 1);
}

// If the pipe can't be made, no handlers are installed and nullptr is returned, so the default
// signal actions remain. SA_RESTART keeps interrupted system calls from failing with EINTR.
std::unique_ptr<QSocketNotifier> quit_on_signals() {
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  struct sigaction sa {};
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  auto notifier = std::make_unique<QSocketNotifier>(g_signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
    char buf[16];
    // Drains every queued byte, so several signals give one quit and the notifier doesn't fire
    // again.
    while (::read(g_signal_pipe[0], buf, sizeof buf) > 0) {
    }
    QCoreApplication::quit();
  });
  return notifier;
}

// /proc/self/cmdline holds NUL-separated arguments; if it yields nothing, a single program name
// keeps argv[0] present.
std::vector<std::string> own_command_line() {
  std::vector<std::string> out;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0')) out.push_back(arg);
  if (out.empty()) out.emplace_back("vorn-ui");
  return out;
}
}  // namespace

// Of several --window-size= options, the last one that parses wins; malformed ones are ignored and
// leave earlier values in place.
LaunchArgs::LaunchArgs(std::vector<std::string> known_flags, std::vector<std::string> argv,
                       std::optional<Size> default_size)
    : m_known(std::move(known_flags)), m_argv(std::move(argv)), m_default_size(default_size) {
  for (const auto& a : m_argv)
    if (a.starts_with(kWindowSizeOption))
      if (auto s = parse_size(std::string_view(a).substr(kWindowSizeOption.size())))
        m_requested_size = s;
}

// A flag counts only if it is declared in the known list and appears exactly, with no prefix
// matching; an undeclared flag reads false even when given.
bool LaunchArgs::has(std::string_view flag) const {
  bool known = false;
  for (const auto& k : m_known) known = known || k == flag;
  if (!known) return false;
  for (const auto& a : m_argv)
    if (a == flag) return true;
  return false;
}

// Priority is --window-size, then the description's default, else nullopt; window_size keeps the
// same order but ends at 1024x768.
std::optional<uint32_t> LaunchArgs::initial_width() const {
  if (m_requested_size) return static_cast<uint32_t>(m_requested_size->width);
  if (m_default_size) return static_cast<uint32_t>(m_default_size->width);
  return std::nullopt;
}

std::optional<uint32_t> LaunchArgs::initial_height() const {
  if (m_requested_size) return static_cast<uint32_t>(m_requested_size->height);
  if (m_default_size) return static_cast<uint32_t>(m_default_size->height);
  return std::nullopt;
}

Size LaunchArgs::window_size() const {
  if (m_requested_size) return *m_requested_size;
  if (m_default_size) return *m_default_size;
  return {1024, 768};
}

namespace launch {

// argv points into args, which outlives the whole inner call and so the QApplication that keeps
// argc and argv.
int run_or_exit(LaunchDescription description) {
  std::vector<std::string> args = own_command_line();
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  return run_or_exit(std::move(description), argc, argv.data());
}

namespace {

void name_application(const std::string& app_id) {
  if (app_id.empty()) return;
  QGuiApplication::setDesktopFileName(QString::fromStdString(app_id));
  QCoreApplication::setApplicationName(QString::fromStdString(app_id));
}

// Reads argv after QApplication has removed its own options, skipping argv[0]; the default size
// callback runs once here.
LaunchArgs read_launch_args(const LaunchDescription& d, int argc, char** argv) {
  std::vector<std::string> rest;
  for (int i = 1; i < argc && argv[i]; ++i) rest.emplace_back(argv[i]);
  std::optional<Size> default_size;
  if (d.default_size) default_size = d.default_size();
  return LaunchArgs(d.flags, rest, default_size);
}

// Extra font files are best-effort: a failure is printed and start-up continues.
void add_font_files(const std::vector<std::string>& files) {
  for (const auto& f : files)
    if (QFontDatabase::addApplicationFont(QString::fromStdString(f)) < 0)
      std::fprintf(stderr, "cannot load font file %s\n", f.c_str());
}

// An application without a document gets an empty one, which persists nothing.
Result<OpenedPersistence> open_document(const LaunchDescription& d) {
  // With no opener, run_or_exit also skips passing a handle to LaunchArgs.
  if (!d.open_persistence) return OpenedPersistence{};
  auto opened = d.open_persistence(d.app_id);
  if (!opened) return fail("cannot open the application document: " + opened.error());
  return std::move(*opened);
}

// The application's root with its saved view state, under the command palette (Ctrl/Super+K),
// which reaches it only through the operation, search and document-action interfaces it
// implements. Null when the application built none.
std::unique_ptr<Widget> build_root(const LaunchDescription& d, LaunchArgs& args,
                                   const std::filesystem::path& state_path) {
  // make_root_from_args wins when both builders are set. Saved state goes to the application's
  // root before wrapping; a missing state file leaves the root's defaults.
  std::unique_ptr<Widget> root;
  if (d.make_root_from_args)
    root = d.make_root_from_args(args);
  else if (d.make_root)
    root = d.make_root();
  if (!root) return nullptr;
  if (!state_path.empty())
    if (auto state = read_file(state_path)) root->set_state(*state);
  return std::make_unique<PaletteHost>(std::move(root));
}

// The logical size is multiplied by the zoom and truncated: 1024x768 at VORN_UI_SCALE=1.5 becomes
// 1536x1152. A non-resizable window is also fixed at that size.
void size_window(Window& window, const LaunchDescription& d, const LaunchArgs& args, double zoom) {
  Size size = args.window_size();
  const int w = static_cast<int>(size.width * zoom);
  const int h = static_cast<int>(size.height * zoom);
  window.resize(w, h);
  if (!d.options.resizable) window.setFixedSize(w, h);
}

void forward_operations(Window& window, const LaunchDescription& d) {
  if (!d.invoke_operation) return;
  // The application's handler gets its own root back, not the palette wrapped around it.
  window.set_invoke([invoke = d.invoke_operation](Widget& w, std::string_view type,
                                                  std::string_view payload,
                                                  vorn_actions::ExecutionMode mode) {
    // The window passes its root, which build_root made a PaletteHost; any other widget reaches
    // the handler unchanged.
    auto* host = dynamic_cast<PaletteHost*>(&w);
    return invoke(host ? host->root() : w, type, payload, mode);
  });
}

// The start-up report and the automation socket, each when its environment variable asks.
Result<void> start_window_services(Window& window) {
  // The report is written on the first frame only; an automation socket that fails to start ends
  // the launch with its error.
  if (const char* path = std::getenv("VORN_UI_STARTUP_REPORT"); path && *path)
    window.on_first_frame([report = std::string(path)] { write_startup_report(report); });
  if (const char* path = std::getenv(automation::kSocketEnv); path && *path)
    if (auto started = window.start_automation(path); !started) return fail(started.error());
  return {};
}

}  // namespace

// QApplication must exist before fonts and widgets and before argv is read. Each failure prints to
// stderr and returns 1; should_open_window returning false returns 0 after setup, with no window.
int run_or_exit(LaunchDescription d, int argc, char** argv) {
  QApplication qapp(argc, argv);  // takes Qt's own options (-platform, ...) out of argv
  name_application(d.app_id);
  LaunchArgs launch_args = read_launch_args(d, argc, argv);

  auto fonts = FontTextRenderer::create();
  if (!fonts) {
    std::fprintf(stderr, "%s\n", fonts.error().c_str());
    return 1;
  }
  add_font_files(d.font_files);

  auto persistence = open_document(d);
  if (!persistence) {
    std::fprintf(stderr, "%s\n", persistence.error().c_str());
    return 1;
  }
  if (d.open_persistence) launch_args.set_persistence(persistence->handle);

  if (d.options.accessible) install_access_factory();

  // setup runs before the window exists, so a title set there is stored and applied once the
  // window is attached.
  AppImpl app(d.action_registry, persistence->handle);
  if (d.setup) d.setup(app);
  if (d.should_open_window && !d.should_open_window()) return 0;

  std::filesystem::path state_path = state_file(d.app_id);
  std::unique_ptr<Widget> root = build_root(d, launch_args, state_path);
  if (!root) {
    std::fprintf(stderr, "the application built no root widget\n");
    return 1;
  }

  double zoom = env_zoom();
  Window window(std::move(root), std::move(*fonts), desktop_theme(), zoom);
  app.attach(&window);
  window.setWindowTitle(QString::fromStdString(app.title()));
  window.set_persistence(std::move(*persistence));
  // The desktop switching between light and dark reaches the open window too.
  DesktopThemeWatcher theme_watcher([&window](Theme theme) {
    window.driver().set_theme(std::move(theme));
    window.schedule_frame();
  });
  forward_operations(window, d);
  size_window(window, d, launch_args, zoom);
  if (auto started = start_window_services(window); !started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return 1;
  }

  // Runs while the window still exists, before exec returns; with no state path nothing is saved,
  // and a root with no state leaves the old file untouched.
  QObject::connect(&qapp, &QCoreApplication::aboutToQuit, [&] {
    if (state_path.empty()) return;
    if (auto state = window.root().get_state()) write_state(state_path, *state);
  });
  // Installed only now, so a signal during start-up still takes the default action and ends the
  // process.
  std::unique_ptr<QSocketNotifier> quit_notifier = quit_on_signals();
  if (d.options.fullscreen)
    window.showFullScreen();
  else
    window.show();
  int status = QApplication::exec();
  // Detaches before the Window is destroyed, so wakers still held elsewhere find no window.
  app.attach(nullptr);
  return status;
}

}  // namespace launch

}  // namespace vorn_ui
