#pragma once
// Follows the desktop's colour-scheme preference while the program runs: the settings portal
// announces a change with SettingChanged, and the window takes the matching theme.
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <functional>

#include "vorn_ui/theme.h"

namespace vorn_ui {

class DesktopThemeWatcher final : public QObject {
  Q_OBJECT

 public:
  // Listens on the session bus unless VORN_UI_THEME forces a theme or there is no session bus;
  // `apply` runs on the UI thread with each newly preferred theme.
  explicit DesktopThemeWatcher(std::function<void(Theme)> apply);
  bool listening() const { return m_listening; }

 public slots:
  void setting_changed(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  std::function<void(Theme)> m_apply;
  bool m_listening = false;
};

}  // namespace vorn_ui
