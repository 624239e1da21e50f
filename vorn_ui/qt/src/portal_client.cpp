// The portal side of a save request, run on the request's own thread: SaveFile on the session
// bus, then a wait for the Response signal of the request object, or for the portal to vanish.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QUrl>
#include <QUuid>
#include <atomic>

#include "portal_channel.h"
#include "portal_dbus.h"
#include "portal_waiter.h"

namespace vorn_ui {
namespace {

namespace pd = portal_dbus;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Errors that mean nobody is there to answer, as opposed to a portal that answered with an error.
bool no_portal(const QDBusError& error) {
  switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
      return true;
    default:
      return false;
  }
}

QVariantMap save_options(const PickRequest& request, const QString& token) {
  QVariantMap options;
  options.insert("handle_token", token);
  options.insert("modal", true);
  if (!request.accept_label().empty()) options.insert("accept_label", q(request.accept_label()));
  if (!request.file_name().empty()) options.insert("current_name", q(request.file_name()));
  pd::FilterList filters;
  for (const FileFilter& f : request.filters()) {
    pd::Filter filter{q(f.name), {}};
    for (const std::string& g : f.globs) filter.patterns.push_back({0, q(g)});
    filters.push_back(filter);
  }
  if (!filters.isEmpty()) {
    options.insert("filters", QVariant::fromValue(filters));
    options.insert("current_filter", QVariant::fromValue(filters.front()));
  }
  return options;
}

QDBusConnection session_connection(const QString& name) {
  // The address is read here rather than through libdbus's per-process cache, so a bus named in
  // the environment after start-up (a test's private bus) is the one asked.
  const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address.isEmpty()) return QDBusConnection::connectToBus(QString::fromUtf8(address), name);
  return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

enum class Outcome { Answered, NoPortal, Vanished };

// The portal's answer to the request: a local file, a cancel or a failure.
void deliver(const PortalWaiter::Response& r, PickSender& sender) {
  if (r.code == 1) return sender.cancelled();
  if (r.code != 0) return sender.failed("the file chooser closed without a choice");
  const QStringList uris = r.results.value("uris").toStringList();
  const QUrl url(uris.value(0));
  if (url.isLocalFile()) return sender.chosen(url.toLocalFile().toStdString());
  sender.failed(uris.isEmpty() ? "the file chooser answered without a file"
                               : "the chosen file is not local: " + uris.front().toStdString());
}

Outcome ask_portal(const PickRequest& request, PickSender& sender) {
  static std::atomic<uint64_t> counter{0};
  const uint64_t n = ++counter;
  const QString connection_name = QString("vorn-portal-%1").arg(n);
  pd::register_types();

  Outcome outcome = Outcome::NoPortal;
  {
    QDBusConnection bus = session_connection(connection_name);
    if (!bus.isConnected()) {
      QDBusConnection::disconnectFromBus(connection_name);
      return Outcome::NoPortal;
    }
    const QString token =
        QString("vorn%1_%2").arg(n).arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    QString handle = pd::request_path(bus.baseService(), token);

    QEventLoop loop;
    PortalWaiter waiter(loop);
    auto subscribe = [&](const QString& path, bool on) {
      if (on) {
        bus.connect(pd::kService, path, pd::kRequest, "Response", &waiter,
                    SLOT(on_response(uint, QVariantMap)));
      } else {
        bus.disconnect(pd::kService, path, pd::kRequest, "Response", &waiter,
                       SLOT(on_response(uint, QVariantMap)));
      }
    };
    // Subscribed before the call, so an answer that comes at once is not missed.
    subscribe(handle, true);

    bool vanished = false;
    bool call_done = false;
    bool quitting = false;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, [&] {
      quitting = true;
      loop.quit();
    });
    QDBusServiceWatcher watcher(pd::kService, bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, [&] {
      vanished = true;
      loop.quit();
    });

    QDBusMessage call =
        QDBusMessage::createMethodCall(pd::kService, pd::kPath, pd::kFileChooser, "SaveFile");
    call << QString() << q(request.title()) << save_options(request, token);
    QDBusPendingCallWatcher pending(bus.asyncCall(call, 30'000));
    QObject::connect(&pending, &QDBusPendingCallWatcher::finished, &loop, [&] {
      call_done = true;
      QDBusPendingReply<QDBusObjectPath> reply = pending;
      if (reply.isError()) {
        outcome = no_portal(reply.error()) ? Outcome::NoPortal : Outcome::Answered;
        if (outcome == Outcome::Answered) sender.failed(reply.error().message().toStdString());
        loop.quit();
        return;
      }
      const QString actual = reply.value().path();
      if (actual != handle && !waiter.response) {  // an older portal chose its own path
        subscribe(handle, false);
        handle = actual;
        subscribe(handle, true);
      }
    });

    loop.exec();

    if (waiter.response) {
      outcome = Outcome::Answered;
      deliver(*waiter.response, sender);
    } else if (quitting || (vanished && call_done)) {
      outcome = Outcome::Vanished;
    } else if (vanished) {
      outcome = Outcome::NoPortal;  // it left before it took the request
    }
  }
  QDBusConnection::disconnectFromBus(connection_name);
  return outcome;
}

}  // namespace

void run_portal_request(PickRequest request, std::shared_ptr<PickSender> sender) {
  switch (ask_portal(request, *sender)) {
    case Outcome::Answered:
      return;
    case Outcome::NoPortal:
      show_fallback_dialog(std::move(request), std::move(sender));
      return;
    case Outcome::Vanished:
      sender.reset();  // the receiver reads Closed
      return;
  }
}

}  // namespace vorn_ui
