#pragma once
// Process entry: the application hands a LaunchDescription to launch::run_or_exit, which owns the
// process from then on — command line, application object, fonts, persistence, the window and its
// event loop — and returns the exit status.
//
// Command line: the description's flags are answered by LaunchArgs::has; the framework's own option
// is --window-size=WIDTHxHEIGHT (initial window size in logical pixels). Anything else is left
// alone. Environment: VORN_UI_AUTOMATION_SOCKET (see automation.h), VORN_UI_SCALE (window zoom
// factor, default 1), VORN_UI_THEME (light|dark override), VORN_UI_FONT_DIR (text.h).
#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_ui/geometry.h"
#include "vorn_ui/result.h"
#include "vorn_ui/widget.h"

namespace vorn_actions {
class ActionRegistry;
enum class ExecutionMode : std::uint8_t;
}

namespace vorn_ui {

// The persistent document as the window sees it: an opaque handle kept alive for the life of the
// window, a descriptor that turns readable when another replica changed the document or local
// edits are due to be committed, and the poll that commits local edits and merges outside ones,
// answering whether the document changed. The window polls before the root's frame_update and
// whenever the descriptor turns readable; only a change schedules a frame.
using PersistenceHandle = std::shared_ptr<void>;
struct OpenedPersistence {
  PersistenceHandle handle;
  std::function<int()> watch_fd;  // -1 or unset: nothing to watch
  std::function<bool()> poll;
};

// Opens the application's document from its identifier. Built from any function
// `open(std::string_view app_id)` returning a result with a bool test, error() and a
// unique_ptr/shared_ptr value, so persist::open is passed in as it is; watch_fd() and poll() of the
// opened object are used when it has them.
class PersistenceOpener {
 public:
  using Fn = std::function<Result<OpenedPersistence>(std::string_view)>;
  PersistenceOpener() = default;
  template <class F>
  requires std::invocable<F &, std::string_view> PersistenceOpener(F open) {
    m_fn = [open](std::string_view app_id) -> Result<OpenedPersistence> {
      auto result = open(app_id);
      if (!result) return std::unexpected(std::string(result.error()));
      auto shared = std::shared_ptr(std::move(*result));
      using T = typename decltype(shared)::element_type;
      OpenedPersistence opened;
      opened.handle = shared;
      if constexpr (requires(T & t) { t.watch_fd(); })
        opened.watch_fd = [shared] { return shared->watch_fd(); };
      if constexpr (requires(T & t) {
                      { t.poll() } -> std::convertible_to<bool>;
                    })
        opened.poll = [shared] { return static_cast<bool>(shared->poll()); };
      else if constexpr (requires(T & t) { t.poll(); })
        opened.poll = [shared] {
          shared->poll();
          return true;  // cannot tell, so assume a change
        };
      return opened;
    };
  }
  explicit operator bool() const { return static_cast<bool>(m_fn); }
  Result<OpenedPersistence> operator()(std::string_view app_id) const { return m_fn(app_id); }

 private:
  Fn m_fn;
};

class LaunchArgs {
 public:
  LaunchArgs() = default;
  LaunchArgs(std::vector<std::string> known_flags, std::vector<std::string> argv,
             std::optional<Size> default_size);

  // True when `flag` is one of the description's flags and was given.
  bool has(std::string_view flag) const;
  // The width from --window-size, else the default size's width; none without either.
  std::optional<uint32_t> initial_width() const;
  std::optional<uint32_t> initial_height() const;
  // The window size to open with: --window-size, else the default size, else 1024 × 768.
  Size window_size() const;
  const std::vector<std::string> &arguments() const { return m_argv; }
  // What the persistence opener returned (null without an opener); the application casts it back to
  // the type its opener makes (persist::Store for persist::open).
  const PersistenceHandle &persistence() const { return m_persistence; }
  void set_persistence(PersistenceHandle p) { m_persistence = std::move(p); }

 private:
  std::vector<std::string> m_known;
  std::vector<std::string> m_argv;
  std::optional<Size> m_default_size;
  std::optional<Size> m_requested_size;
  PersistenceHandle m_persistence;
};

class App {
 public:
  virtual ~App() = default;
  virtual void set_window_title(std::string title) = 0;
  // The registry the application registers its action decoders in. The registry itself comes from
  // LaunchDescription::action_registry; asking without one attached is a programming error and
  // stops the program with a message.
  virtual vorn_actions::ActionRegistry &action_registry_mut() = 0;
  // Schedules a frame; safe to call from any thread (a worker finished something).
  virtual std::function<void()> waker() = 0;
  // What the persistence opener returned (null without an opener).
  virtual const PersistenceHandle &persistence() const = 0;
};

using RootWidget = std::unique_ptr<Widget>;

// The packed form of LaunchOptions: one byte per switch, lowest byte first.
namespace launch_option {
inline constexpr uint32_t kResizable = 1u << 0;    // byte 0: the window can be resized
inline constexpr uint32_t kFullscreen = 1u << 8;   // byte 1: start full screen
inline constexpr uint32_t kAntialias = 1u << 16;   // byte 2: anti-aliased painting
inline constexpr uint32_t kAccessible = 1u << 24;  // byte 3: expose the accessibility tree
}  // namespace launch_option

// The window's switches, with the framework's defaults.
struct LaunchOptions {
  bool resizable = true;
  bool fullscreen = false;
  bool antialias = true;
  bool accessible = true;

  // The packed word (launch_option) and back; a byte that is not zero switches on.
  constexpr uint32_t to_word() const {
    return (resizable ? launch_option::kResizable : 0) |
           (fullscreen ? launch_option::kFullscreen : 0) |
           (antialias ? launch_option::kAntialias : 0) |
           (accessible ? launch_option::kAccessible : 0);
  }
  static constexpr LaunchOptions from_word(uint32_t word) {
    auto byte = [word](int i) { return ((word >> (8 * i)) & 0xFFu) != 0; };
    return {
        .resizable = byte(0), .fullscreen = byte(1), .antialias = byte(2), .accessible = byte(3)};
  }
  friend bool operator==(const LaunchOptions &, const LaunchOptions &) = default;
};

struct LaunchDescription {
  // Reverse-domain identifier ("org.example.tool"): names the persistence folder and the desktop
  // application id.
  std::string app_id;
  // Command-line flags the application understands, in the order it tests them.
  std::vector<std::string> flags;
  // Extra font files loaded at start-up, besides the built-in DejaVu families.
  std::vector<std::string> font_files;
  // Stored only: file types and URL schemes the application would handle, and environment variables
  // it documents. The framework does nothing with them yet.
  std::vector<std::string> mime_types;
  std::vector<std::string> url_schemes;
  std::vector<std::string> environment;

  // Root constructors. With launch arguments when set; otherwise the one without.
  std::function<RootWidget()> make_root;
  std::function<RootWidget(const LaunchArgs &)> make_root_from_args;
  // Called once with the App before the root is built.
  std::function<void(App &)> setup;
  std::function<Size()> default_size;
  // Asked after setup: false ends the process with status 0 before any window opens (a second
  // instance that handed its work over, for example). Unset means true.
  std::function<bool()> should_open_window;
  PersistenceOpener open_persistence;
  // Window switches (resizable, windowed, anti-aliased and accessible unless set otherwise).
  LaunchOptions options;
  // The registry App::action_registry_mut hands out; the application (or the action framework)
  // attaches it.
  std::shared_ptr<vorn_actions::ActionRegistry> action_registry;
  // How automation's "invoke" reaches the root's operation handler (the root usually also
  // implements vorn_actions::OperationTarget): type name, payload, mode → handled or not, or
  // an error message. Unset: invoke answers "no operation handler".
  std::function<Result<bool>(Widget &root, std::string_view type_name, std::string_view payload,
                             vorn_actions::ExecutionMode mode)>
      invoke_operation;
};

namespace launch {
// Runs the application to the end and returns the exit status (0 on a normal close; 1 when start-up
// fails, after printing why on stderr).
int run_or_exit(LaunchDescription description, int argc, char **argv);
// The same, reading the command line of this process from the system.
int run_or_exit(LaunchDescription description);
}  // namespace launch

}  // namespace vorn_ui
