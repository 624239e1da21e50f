#pragma once
// Receives the portal's Response signal on the portal thread and ends that thread's wait.
#include <QEventLoop>
#include <QObject>
#include <QVariantMap>
#include <optional>

namespace vorn_ui {

class PortalWaiter final : public QObject {
  Q_OBJECT

 public:
  explicit PortalWaiter(QEventLoop& loop) : m_loop(loop) {}

  struct Response {
    uint code = 2;
    QVariantMap results;
  };
  std::optional<Response> response;

 public slots:
  void on_response(uint code, const QVariantMap& results) {
    response = Response{code, results};
    m_loop.quit();
  }

 private:
  QEventLoop& m_loop;
};

}  // namespace vorn_ui
