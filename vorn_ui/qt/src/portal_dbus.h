#pragma once
// The file chooser portal's wire types and names, shared by the client and the test portal.
#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

namespace vorn_ui::portal_dbus {

inline constexpr char kService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char kFileChooser[] = "org.freedesktop.portal.FileChooser";
inline constexpr char kRequest[] = "org.freedesktop.portal.Request";

// One pattern of a filter: kind 0 is a shell glob, 1 a MIME type.
struct Pattern {
  uint kind = 0;
  QString pattern;
};
// A named filter: (sa(us)).
struct Filter {
  QString name;
  QList<Pattern> patterns;
};
using FilterList = QList<Filter>;  // a(sa(us))

// Registers the types with Qt's D-Bus marshalling; cheap to call more than once.
void register_types();

// Where the portal publishes the request object for a caller's unique name and token.
QString request_path(const QString& unique_name, const QString& token);

}  // namespace vorn_ui::portal_dbus

QDBusArgument& operator<<(QDBusArgument& arg, const vorn_ui::portal_dbus::Pattern& p);
const QDBusArgument& operator>>(const QDBusArgument& arg, vorn_ui::portal_dbus::Pattern& p);
QDBusArgument& operator<<(QDBusArgument& arg, const vorn_ui::portal_dbus::Filter& f);
const QDBusArgument& operator>>(const QDBusArgument& arg, vorn_ui::portal_dbus::Filter& f);

Q_DECLARE_METATYPE(vorn_ui::portal_dbus::Pattern)
Q_DECLARE_METATYPE(vorn_ui::portal_dbus::Filter)
