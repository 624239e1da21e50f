// The desktop's colour-scheme preference: read at start-up, then followed while running.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <cstdlib>
#include <optional>
#include <string>

#include "theme_watch.h"
#include "vorn_ui/desktop_theme.h"

namespace vorn_ui {

namespace {
bool contains_dark(const char* s) {
  std::string v = s ? s : "";
  for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v.find("dark") != std::string::npos;
}

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

bool theme_forced() {
  const char* forced = std::getenv("VORN_UI_THEME");
  return forced && *forced;
}

// Without an address libdbus may try to autolaunch a bus, which costs far more than the answer is
// worth.
bool has_session_bus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address && *address && QDBusConnection::sessionBus().isConnected();
}

// The value comes wrapped in one or two variants depending on the portal version.
std::optional<uint32_t> scheme_of(QVariant v) {
  while (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  bool ok = false;
  uint32_t scheme = v.toUInt(&ok);
  return ok ? std::optional<uint32_t>(scheme) : std::nullopt;
}

// org.freedesktop.appearance color-scheme: 0 no preference, 1 prefer dark, 2 prefer light.
Theme theme_for(std::optional<uint32_t> scheme) {
  if (scheme == 1u) return Theme::dark_theme();
  if (scheme == 2u) return Theme::default_theme();
  if (contains_dark(std::getenv("GTK_THEME"))) return Theme::dark_theme();
  return Theme::default_theme();
}

std::optional<uint32_t> portal_color_scheme() {
  if (!has_session_bus()) return std::nullopt;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettings, "Read");
  call << QString(kAppearance) << QString(kColorScheme);
  QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 250);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return std::nullopt;
  return scheme_of(reply.arguments().front());
}
}  // namespace

Theme desktop_theme() {
  if (theme_forced())
    return contains_dark(std::getenv("VORN_UI_THEME")) ? Theme::dark_theme()
                                                       : Theme::default_theme();
  return theme_for(portal_color_scheme());
}

DesktopThemeWatcher::DesktopThemeWatcher(std::function<void(Theme)> apply)
    : m_apply(std::move(apply)) {
  if (theme_forced() || !has_session_bus()) return;
  // Any sender: the portal's unique name may change when it restarts.
  m_listening = QDBusConnection::sessionBus().connect(
      QString(), kPortalPath, kSettings, "SettingChanged", this,
      SLOT(setting_changed(QString, QString, QDBusVariant)));
}

void DesktopThemeWatcher::setting_changed(const QString& ns, const QString& key,
                                          const QDBusVariant& value) {
  if (ns != kAppearance || key != kColorScheme || !m_apply) return;
  m_apply(theme_for(scheme_of(value.variant())));
}

}  // namespace vorn_ui
