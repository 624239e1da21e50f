// The framework's own save dialog, for desktops without a file chooser portal. It runs on the UI
// thread, window-modal over the active window, and never asks about replacing a file: the caller
// decides what happens to an existing one.
#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include "portal_channel.h"

namespace vorn_ui {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

void open_dialog(const PickRequest& request, std::shared_ptr<PickSender> sender) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    sender->failed("no file chooser is available");
    return;
  }
  auto* dialog = new QFileDialog(QApplication::activeWindow(), q(request.title()));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName("vorn-save-dialog");
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->setOption(QFileDialog::DontUseNativeDialog);  // a native one could be the portal again
  if (!request.accept_label().empty()) {
    dialog->setLabelText(QFileDialog::Accept, q(request.accept_label()));
  }
  QStringList filters;
  for (const FileFilter& f : request.filters()) {
    QStringList globs;
    for (const std::string& g : f.globs) globs << q(g);
    filters << q(f.name) + " (" + globs.join(' ') + ")";
  }
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  if (!request.file_name().empty()) dialog->selectFile(q(request.file_name()));
  // The sender lives in the connection: a dialog destroyed without finishing closes the channel.
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, sender](int result) {
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
      sender->chosen(dialog->selectedFiles().front().toStdString());
    } else {
      sender->cancelled();
    }
  });
  dialog->open();
}

}  // namespace

void show_fallback_dialog(PickRequest request, std::shared_ptr<PickSender> sender) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    sender->failed("no running application to ask for a file");
    return;
  }
  QMetaObject::invokeMethod(
      app,
      [request = std::move(request), sender = std::move(sender)] { open_dialog(request, sender); },
      Qt::QueuedConnection);
}

}  // namespace vorn_ui
