// The desktop's colour-scheme preference, read once at start-up.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <cstdlib>
#include <optional>
#include <string>

#include "vorn_ui/desktop_theme.h"

namespace vorn_ui {

namespace {
bool contains_dark(const char* s) {
  std::string v = s ? s : "";
  for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v.find("dark") != std::string::npos;
}

// org.freedesktop.appearance color-scheme: 0 no preference, 1 prefer dark, 2 prefer light.
std::optional<uint32_t> portal_color_scheme() {
  // Without an address libdbus may try to autolaunch a bus, which costs far more than the answer is
  // worth at start-up.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return std::nullopt;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                     "/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "Read");
  call << QString("org.freedesktop.appearance") << QString("color-scheme");
  QDBusMessage reply = bus.call(call, QDBus::Block, 250);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return std::nullopt;
  QVariant v = reply.arguments().front();
  // The value comes wrapped in one or two variants depending on the portal version.
  while (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  bool ok = false;
  uint32_t scheme = v.toUInt(&ok);
  return ok ? std::optional<uint32_t>(scheme) : std::nullopt;
}
}  // namespace

Theme desktop_theme() {
  if (const char* forced = std::getenv("VORN_UI_THEME"); forced && *forced)
    return contains_dark(forced) ? Theme::dark_theme() : Theme::default_theme();
  if (auto scheme = portal_color_scheme()) {
    if (*scheme == 1) return Theme::dark_theme();
    if (*scheme == 2) return Theme::default_theme();
  }
  if (contains_dark(std::getenv("GTK_THEME"))) return Theme::dark_theme();
  return Theme::default_theme();
}

}  // namespace vorn_ui
