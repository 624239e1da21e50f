// The save request against a small file chooser portal of our own on a private session bus.
#include "vorn_ui/portal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "portal_dbus.h"
#include "process.h"
#include "temp_dir.h"
#include "qt_app.h"

namespace vorn_ui {

// Lets gtest print a PickAnswer in failure messages as its kind number and text instead of raw
// bytes.
void PrintTo(const PickAnswer& a, std::ostream* os) {
  *os << "{kind " << static_cast<int>(a.kind) << ", \"" << a.text << "\"}";
}

namespace {

namespace pd = portal_dbus;
using Kind = PickAnswer::Kind;

// A file chooser that answers the way a test asks it to.
class TestFileChooser : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

 public:
  // Choose, Cancel and EndOther send a Response with code 0, 1 or 2 on the next event-loop turn;
  // Fail replies with a D-Bus error; Vanish drops the portal's service name; Hold sends nothing
  // until the test calls respond() itself.
  enum class Mode { Choose, Cancel, EndOther, Fail, Vanish, Hold };

  explicit TestFileChooser(QDBusConnection bus) : m_bus(std::move(bus)) {}

  // The test sets mode and chosen_uri before a request; calls, title, options and pending_handle
  // record what the last SaveFile received.
  Mode mode = Mode::Choose;
  QString chosen_uri;
  int calls = 0;
  QString title;
  QVariantMap options;
  QString pending_handle;

  // Emits Response on the path the last SaveFile handed back, so it only reaches the client after
  // a SaveFile has set pending_handle.
  void respond(uint code, QVariantMap results) {
    QDBusMessage signal =
        QDBusMessage::createSignal(pending_handle, pd::kRequest, QStringLiteral("Response"));
    signal << code << results;
    m_bus.send(signal);
  }

 public slots:
  QDBusObjectPath SaveFile(const QString& parent, const QString& dialog_title,
                           const QVariantMap& opts, const QDBusMessage& message) {
    ++calls;
    title = dialog_title;
    options = opts;
    // Built from the caller's bus name and its handle_token option; respond() later signals on
    // exactly this path.
    pending_handle = pd::request_path(message.service(), opts.value("handle_token").toString());
    switch (mode) {
      case Mode::Fail:
        // A delayed reply stops Qt from sending the slot's return value, so the error below is the
        // only reply the caller sees.
        message.setDelayedReply(true);
        m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                            QStringLiteral("the chooser broke")));
        break;
      case Mode::Choose:
        // A zero-delay timer fires after the slot returns and Qt has sent the reply, so the client
        // gets its handle before the Response.
        QTimer::singleShot(0, this, [this] { respond(0, {{"uris", QStringList{chosen_uri}}}); });
        break;
      case Mode::Cancel:
        QTimer::singleShot(0, this, [this] { respond(1, {}); });
        break;
      case Mode::EndOther:
        QTimer::singleShot(0, this, [this] { respond(2, {}); });
        break;
      case Mode::Vanish:
        // The portal leaves the bus in the middle of a request; the cases below expect the client
        // to report Closed.
        QTimer::singleShot(0, this, [this] { m_bus.unregisterService(pd::kService); });
        break;
      case Mode::Hold:
        break;
    }
    return QDBusObjectPath(pending_handle);
  }

 private:
  QDBusConnection m_bus;
};

class PortalTest : public ::testing::Test {
 protected:
  // One private bus for the whole binary: the bus address must be known before Qt starts.
  static void SetUpTestSuite() {
    s_tmp.emplace();
    s_dir = s_tmp->path();
    // The policy lets any connection own any name and send anywhere, so the test chooser can take
    // the portal's name.
    const auto config = s_dir / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type>"
                             "<listen>unix:path="
                          << (s_dir / "bus").string()
                          << "</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    const std::string config_arg = "--config-file=" + config.string();
    // --print-address=1 writes the bus address to stdout, which pipe_out captures for read_line
    // below.
    s_daemon = vorn_test::Process({.argv = {VORN_DBUS_DAEMON, config_arg, "--nofork",
                                            "--print-address=1"},
                                   .err = {},
                                   .pipe_out = true});
    ASSERT_TRUE(s_daemon.running()) << "cannot start " << VORN_DBUS_DAEMON;
    const std::string address = s_daemon.read_line();
    ASSERT_FALSE(address.empty()) << "dbus-daemon printed no address";
    // Set before testing::app() so the session bus that Qt and the client under test connect to is
    // this private daemon.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // Cleared so a value from the outer environment does not reach these tests.
    unsetenv("VORN_UI_PORTAL");

    testing::app();
    pd::register_types();
    // A separately named connection, so the chooser's service name can be dropped and
    // re-registered without touching the application's own session connection.
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address),
                                                        QStringLiteral("test-portal"));
    ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
    s_portal = std::make_unique<TestFileChooser>(bus);
    // ExportAllSlots publishes SaveFile at the portal object path.
    ASSERT_TRUE(bus.registerObject(pd::kPath, s_portal.get(), QDBusConnection::ExportAllSlots));
  }

  static void TearDownTestSuite() {
    // Teardown runs in reverse: the chooser goes before its connection, and the daemon stops
    // before its directory is removed.
    s_portal.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("test-portal"));
    s_daemon.stop();
    s_tmp.reset();
  }

  // Re-registers the portal name that Vanish and the fallback test drop, and resets mode and
  // calls; AnswersAsThePortalDoes calls it again before each case for the same reason.
  void SetUp() override {
    ASSERT_TRUE(s_portal);
    QDBusConnection bus(QStringLiteral("test-portal"));
    bus.registerService(pd::kService);
    s_portal->mode = TestFileChooser::Mode::Choose;
    s_portal->calls = 0;
  }

  // SendsTheRequestFromANamedThread checks each of these values as the chooser received them.
  static PickReceiver export_request() {
    return PickRequest::save("Export query results", "Export CSV", "query-results.csv")
        .filter(FileFilter::named("CSV (comma-separated values)").glob("*.csv"))
        .thread_name("db-client-export-csv")
        .send();
  }

  // Runs the test's event loop (the test portal lives on it) until the answer comes.
  static PickAnswer wait(PickReceiver& receiver, std::function<bool()> until = {}) {
    // Polls in 10 ms event-loop slices for up to 20 s; when until() turns true it returns a
    // default PickAnswer rather than the request's answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (until && until()) return PickAnswer{};
      PickAnswer a = receiver.try_receive();
      if (a.kind != Kind::Pending) return a;
    }
    ADD_FAILURE() << "no answer in time";
    return PickAnswer{};
  }

  // Only a visible top-level QFileDialog counts, so a hidden leftover dialog is never returned.
  static QFileDialog* fallback_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    }
    return nullptr;
  }

  static inline std::optional<vorn_test::TempDir> s_tmp;
  static inline std::filesystem::path s_dir;
  static inline vorn_test::Process s_daemon;
  static inline std::unique_ptr<TestFileChooser> s_portal;
};

TEST_F(PortalTest, AnswersAsThePortalDoes) {
  struct Case {
    TestFileChooser::Mode mode;
    PickAnswer want;
  };
  const std::vector<Case> cases = {
      {TestFileChooser::Mode::Choose, {Kind::Chosen, "/tmp/my results.csv"}},
      {TestFileChooser::Mode::Cancel, {Kind::Cancelled, ""}},
      {TestFileChooser::Mode::EndOther, {Kind::Failed, "the file chooser closed without a choice"}},
      {TestFileChooser::Mode::Fail, {Kind::Failed, "the chooser broke"}},
      {TestFileChooser::Mode::Vanish, {Kind::Closed, ""}},
  };
  for (const Case& c : cases) {
    SetUp();
    s_portal->mode = c.mode;
    // The URI is percent-encoded; the wanted answer is the decoded local path with a real space.
    s_portal->chosen_uri = QStringLiteral("file:///tmp/my%20results.csv");
    PickReceiver receiver = export_request();
    EXPECT_EQ(wait(receiver), c.want) << static_cast<int>(c.mode);
    EXPECT_EQ(s_portal->calls, 1);
    // Once its answer has been taken, a receiver reports Closed.
    EXPECT_EQ(receiver.try_receive().kind, Kind::Closed) << "one answer per request";
  }
}

TEST_F(PortalTest, SendsTheRequestFromANamedThread) {
  s_portal->mode = TestFileChooser::Mode::Hold;
  PickReceiver receiver = export_request();
  // Hold keeps the request open, so waiting stops on the call count instead of an answer.
  wait(receiver, [] { return s_portal->calls == 1; });
  ASSERT_EQ(s_portal->calls, 1);

  EXPECT_EQ(s_portal->title.toStdString(), "Export query results");
  EXPECT_EQ(s_portal->options.value("accept_label").toString().toStdString(), "Export CSV");
  EXPECT_EQ(s_portal->options.value("current_name").toString().toStdString(), "query-results.csv");
  const auto filters = qdbus_cast<pd::FilterList>(s_portal->options.value("filters"));
  ASSERT_EQ(filters.size(), 1);
  EXPECT_EQ(filters[0].name.toStdString(), "CSV (comma-separated values)");
  ASSERT_EQ(filters[0].patterns.size(), 1);
  // In the portal's filter format, kind 0 marks a glob pattern rather than a MIME type.
  EXPECT_EQ(filters[0].patterns[0].kind, 0u);
  EXPECT_EQ(filters[0].patterns[0].pattern.toStdString(), "*.csv");

  // Linux keeps 15 bytes of a thread's name.
  int named = 0;
  // Counts threads whose name is the truncated db-client-export-csv; exactly one shows the request
  // has its own named thread, still alive while the request is held.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    named += comm == "db-client-expor";
  }
  EXPECT_EQ(named, 1);
  EXPECT_EQ(receiver.try_receive().kind, Kind::Pending);

  // The held request is answered by hand, showing it stayed open while the threads were inspected.
  s_portal->respond(0, {{"uris", QStringList{"file:///tmp/held.csv"}}});
  EXPECT_EQ(wait(receiver), (PickAnswer{Kind::Chosen, "/tmp/held.csv"}));
}

TEST_F(PortalTest, FallsBackToTheFrameworkDialogWithoutAPortal) {
  // With no portal name on the bus, the client opens a QFileDialog on the test's event loop
  // instead.
  QDBusConnection(QStringLiteral("test-portal")).unregisterService(pd::kService);
  const std::string path = (s_dir / "chosen.csv").string();
  for (bool accept : {true, false}) {
    PickReceiver receiver = export_request();
    wait(receiver, [] { return fallback_dialog() != nullptr; });
    QFileDialog* dialog = fallback_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Export query results");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog->nameFilters().join(";").toStdString(),
              "CSV (comma-separated values) (*.csv)");
    if (accept) {
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->text().toStdString(), "query-results.csv");
      name->setText(QString::fromStdString(path));  // as if typed
      static_cast<QDialog*>(dialog)->accept();      // as the Save button does
      EXPECT_EQ(wait(receiver), (PickAnswer{Kind::Chosen, path}));
    } else {
      dialog->reject();
      EXPECT_EQ(wait(receiver), (PickAnswer{Kind::Cancelled, ""}));
    }
  }
  // The chooser saw no call, so both answers came from the dialog.
  EXPECT_EQ(s_portal->calls, 0);
  EXPECT_FALSE(std::filesystem::exists(path)) << "choosing a path never creates the file";
}

}  // namespace
}  // namespace vorn_ui

#include "portal_test.moc"
