// The default dialog host: real modal Qt message boxes and file dialogs.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <cstring>

#include "platform/backends/qt/qt_backend.h"
#include "platform/core/backend.h"
#include "platform/core/file_dialog.h"
#include "platform/core/message_box.h"

namespace {

// The file dialog, where Enter (or the accept button) on a typed name that
// is not a folder takes exactly that name: an existing file to open, or a
// file to save in an existing folder. The toolkit's own handling can take
// the folder it shows, or a completion it offers, instead, and then stays
// open. A folder, or a name it cannot place, goes to the toolkit as usual.
class FileDialogWidget : public QFileDialog {
 public:
  FileDialogWidget(QWidget* parent, const QString& title) : QFileDialog(parent, title) {}

  // Call once the widgets exist (after DontUseNativeDialog).
  void WatchTypedName() {
    edit_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit_ == nullptr) return;
    edit_->installEventFilter(this);
    if (edit_->completer() != nullptr && edit_->completer()->popup() != nullptr)
      edit_->completer()->popup()->installEventFilter(this);
  }

  QString typedFile;  // the name taken as typed, or empty

  void accept() override {
    if (TakeTypedName()) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && edit_ != nullptr) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      QAbstractItemView* popup = edit_->completer() != nullptr ? edit_->completer()->popup() : nullptr;
      // A completion the user moved to in the popup is the user's choice.
      const bool completionChosen = popup != nullptr && popup->isVisible() && popup->currentIndex().isValid();
      if (enter && !completionChosen && TakeTypedName()) {
        if (popup != nullptr) popup->hide();
        QDialog::accept();
        return true;
      }
    }
    return QFileDialog::eventFilter(watched, event);
  }

 private:
  bool TakeTypedName() {
    const QString typed = edit_ != nullptr ? edit_->text() : QString();
    if (typed.isEmpty()) return false;
    const QFileInfo info(directory(), typed);
    if (info.isDir()) return false;
    if (acceptMode() == QFileDialog::AcceptOpen ? !info.exists() : !info.absoluteDir().exists()) return false;
    typedFile = info.absoluteFilePath();
    return true;
  }

  QLineEdit* edit_ = nullptr;
};

class QtDialogHost : public DialogHost {
 public:
  ULONG MessageBox(HWND owner, PCSZ title, PCSZ text, ULONG style) override {
    QMessageBox box(qtbackend::TopLevelOf(owner));
    box.setWindowTitle(qtbackend::FromProgramText(title));
    box.setText(qtbackend::FromProgramText(text));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    if ((style & MB_ICONHAND) != 0) box.setIcon(QMessageBox::Critical);
    if ((style & MB_TYPEMASK) == MB_YESNO) {
      QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
      QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
      yes->setShortcut(QKeySequence(Qt::Key_Y));
      no->setShortcut(QKeySequence(Qt::Key_N));
      box.setDefaultButton(yes);
      box.setEscapeButton(no);
      box.exec();
      return box.clickedButton() == yes ? MBID_YES : MBID_NO;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MBID_OK;
  }

  void FileDialog(HWND owner, FILEDLG* dlg) override {
    const bool save = (dlg->fl & FDS_SAVEAS_DIALOG) != 0;
    FileDialogWidget dialog(qtbackend::TopLevelOf(owner), qtbackend::FromProgramText(dlg->pszTitle));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.WatchTypedName();

    const FileProposal proposal = ReadFileProposal(*dlg);
    const QString folder = QFile::decodeName(proposal.folder.c_str());
    dialog.setDirectory(folder.isEmpty() ? QDir::currentPath() : QDir::current().absoluteFilePath(folder));
    if (!proposal.pattern.empty()) dialog.setNameFilter(QFile::decodeName(proposal.pattern.c_str()));
    if (!proposal.name.empty()) dialog.selectFile(QFile::decodeName(proposal.name.c_str()));

    dlg->lReturn = DID_CANCEL;
    if (dialog.exec() != QDialog::Accepted) return;
    const QString file = !dialog.typedFile.isEmpty()         ? dialog.typedFile
                         : !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                             : QString();
    if (file.isEmpty()) return;
    const QByteArray chosen = QFile::encodeName(file);
    if (chosen.isEmpty() || static_cast<std::size_t>(chosen.size()) >= CCHMAXPATH) {
      QMessageBox::critical(qtbackend::TopLevelOf(owner), QStringLiteral("Error"),
                            QStringLiteral("The path is longer than %1 characters.").arg(CCHMAXPATH - 1));
      return;
    }
    std::memcpy(dlg->szFullFile, chosen.constData(), static_cast<std::size_t>(chosen.size()));
    dlg->szFullFile[chosen.size()] = '\0';
    dlg->lReturn = DID_OK;
  }
};

}  // namespace

DialogHost* backend::DefaultDialogHost() {
  static QtDialogHost host;
  return &host;
}

void backend::CloseModalDialogs() {
  // Each exec() returns once control is back in its own loop.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(w);
        dialog != nullptr && dialog->isVisible() && dialog->isModal())
      dialog->reject();
}
