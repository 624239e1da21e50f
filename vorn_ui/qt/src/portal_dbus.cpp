/*
 * Registers the file chooser portal's filter types with Qt's D-Bus marshalling and builds request
 * object paths. The stream operators write a Pattern as a (us) structure and a Filter as (sa(us)),
 * nesting the pattern list. register_types must have run before a Filter or FilterList is sent or
 * read.
 */
#include "portal_dbus.h"

#include <QDBusMetaType>
#include <mutex>

namespace vorn_ui::portal_dbus {

void register_types() {
  static std::once_flag once;
  // call_once makes repeated or concurrent calls register the four types a single time.
  std::call_once(once, [] {
    qDBusRegisterMetaType<Pattern>();
    qDBusRegisterMetaType<QList<Pattern>>();
    qDBusRegisterMetaType<Filter>();
    qDBusRegisterMetaType<FilterList>();
  });
}

QString request_path(const QString& unique_name, const QString& token) {
  QString sender = unique_name;
  // A unique name ":1.42" becomes "1_42", so the path ends "/request/1_42/" and then the token.
  if (sender.startsWith(':')) sender.remove(0, 1);
  sender.replace('.', '_');
  return QString::fromLatin1(kPath) + "/request/" + sender + "/" + token;
}

}  // namespace vorn_ui::portal_dbus

using vorn_ui::portal_dbus::Filter;
using vorn_ui::portal_dbus::Pattern;

QDBusArgument& operator<<(QDBusArgument& arg, const Pattern& p) {
  arg.beginStructure();
  arg << p.kind << p.pattern;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Pattern& p) {
  arg.beginStructure();
  arg >> p.kind >> p.pattern;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const Filter& f) {
  arg.beginStructure();
  arg << f.name << f.patterns;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Filter& f) {
  arg.beginStructure();
  arg >> f.name >> f.patterns;
  arg.endStructure();
  return arg;
}
