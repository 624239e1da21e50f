// A stand-in for the desktop's portal on a private session bus, for end-to-end tests of programs
// built on vorn_ui: the file chooser saves into a folder given on the command line under the
// suggested name, and the settings portal answers color-scheme and announces changes asked for
// over its own control interface.
//
//   DBUS_SESSION_BUS_ADDRESS=... vorn-test-portal SAVE_DIR [COLOR_SCHEME]
//   dbus-send --session --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop
//       dev.vorn.TestPortal.SetColorScheme uint32:1
//
// Prints "ready" on stdout once the service name is owned.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "portal_dbus.h"

namespace pd = vorn_ui::portal_dbus;

class FileChooser final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

 public:
  FileChooser(QObject* parent, QString dir) : QDBusAbstractAdaptor(parent), m_dir(std::move(dir)) {}

 public slots:
  QDBusObjectPath SaveFile(const QString&, const QString&, const QVariantMap& options,
                           const QDBusMessage& message) {
    const QString handle =
        pd::request_path(message.service(), options.value("handle_token").toString());
    QString name = options.value("current_name").toString();
    if (name.isEmpty()) name = "untitled";
    const QString uri = QUrl::fromLocalFile(QDir(m_dir).filePath(name)).toString();
    // The answer follows the reply, as a real portal's does.
    QTimer::singleShot(0, this, [handle, uri] {
      QDBusMessage response = QDBusMessage::createSignal(handle, pd::kRequest, "Response");
      response << 0u << QVariantMap{{"uris", QStringList{uri}}};
      QDBusConnection::sessionBus().send(response);
    });
    return QDBusObjectPath(handle);
  }

 private:
  QString m_dir;
};

class Settings final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  Settings(QObject* parent, uint scheme) : QDBusAbstractAdaptor(parent), m_scheme(scheme) {}

  void set_scheme(uint scheme) {
    m_scheme = scheme;
    QDBusMessage signal =
        QDBusMessage::createSignal(pd::kPath, "org.freedesktop.portal.Settings", "SettingChanged");
    signal << QString("org.freedesktop.appearance") << QString("color-scheme")
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_scheme)));
    QDBusConnection::sessionBus().send(signal);
  }

 public slots:
  QDBusVariant Read(const QString& ns, const QString& key, const QDBusMessage& message) {
    if (ns != "org.freedesktop.appearance" || key != "color-scheme") {
      message.setDelayedReply(true);
      QDBusConnection::sessionBus().send(message.createErrorReply(
          "org.freedesktop.portal.Error.NotFound", "Requested setting not found"));
      return {};
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_scheme))));
  }

 private:
  uint m_scheme;
};

class Control final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "dev.vorn.TestPortal")

 public:
  Control(QObject* parent, Settings& settings)
      : QDBusAbstractAdaptor(parent), m_settings(settings) {}

 public slots:
  void SetColorScheme(uint scheme) { m_settings.set_scheme(scheme); }

 private:
  Settings& m_settings;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: vorn-test-portal SAVE_DIR [COLOR_SCHEME]\n");
    return 2;
  }
  pd::register_types();
  QObject root;
  new FileChooser(&root, QString::fromLocal8Bit(argv[1]));
  auto* settings = new Settings(&root, argc > 2 ? QString(argv[2]).toUInt() : 0u);
  new Control(&root, *settings);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() ||
      !bus.registerObject(pd::kPath, &root, QDBusConnection::ExportAdaptors) ||
      !bus.registerService(pd::kService)) {
    std::fprintf(stderr, "vorn-test-portal: cannot serve on the session bus\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

#include "test_portal_main.moc"
