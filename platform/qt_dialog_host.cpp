// The default dialog host: real modal Qt message boxes and file dialogs.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <cstring>

#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/qt_internal.h"

namespace {

// Both dialogs are built on the stack and block in exec, which runs its own event loop until the
// user answers.
class QtDialogHost : public DialogHost {
 public:
  ULONG MessageBox(HWND owner, PCSZ title, PCSZ text, ULONG style) override {
    QMessageBox box(qtlayer::TopLevelOf(owner));
    box.setWindowTitle(qtlayer::FromProgramText(title));
    box.setText(qtlayer::FromProgramText(text));
    // Left to itself, Qt guesses the format and would render text that looks like HTML as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    if ((style & MB_ICONHAND) != 0) box.setIcon(QMessageBox::Critical);
    // The low four bits of style choose the buttons; a value other than MB_YESNO gets a single OK
    // button.
    if ((style & 0x000F) == MB_YESNO) {
      QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
      QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
      // Plain Y and N answer without Alt, since setShortcut replaces the shortcut that the & in
      // the label made.
      yes->setShortcut(QKeySequence(Qt::Key_Y));
      no->setShortcut(QKeySequence(Qt::Key_N));
      box.setDefaultButton(yes);
      // Escape or closing the box counts as No.
      box.setEscapeButton(no);
      box.exec();
      // With buttons added by role, exec's return value is opaque, so the clicked button is
      // compared instead.
      return box.clickedButton() == yes ? MBID_YES : MBID_NO;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MBID_OK;
  }

  void FileDialog(HWND owner, FILEDLG* dlg) override {
    const bool save = (dlg->fl & FDS_SAVEAS_DIALOG) != 0;
    QFileDialog dialog(qtlayer::TopLevelOf(owner), qtlayer::FromProgramText(dlg->pszTitle));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setWindowModality(Qt::ApplicationModal);

    // The proposed name: a folder with a pattern, a pattern alone, or a path.
    const QString proposed = QString::fromLocal8Bit(dlg->szFullFile);
    const QFileInfo info(proposed);
    const QString name = info.fileName();
    const bool pattern = name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
    const QString folder = proposed.contains(QLatin1Char('/')) ? info.absolutePath() : QDir::currentPath();
    dialog.setDirectory(folder);
    if (pattern) dialog.setNameFilter(name);
    else if (!name.isEmpty()) dialog.selectFile(name);

    // Set before exec so that each early return below reads as a cancel, with szFullFile left as
    // it was.
    dlg->lReturn = DID_CANCEL;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QByteArray chosen = QFile::encodeName(dialog.selectedFiles().first());
    // The size is in encoded bytes, and one place of CCHMAXPATH is kept for the terminating zero.
    if (chosen.isEmpty() || static_cast<std::size_t>(chosen.size()) >= CCHMAXPATH) {
      QMessageBox::critical(qtlayer::TopLevelOf(owner), QStringLiteral("Error"),
                            QStringLiteral("The path is longer than %1 characters.").arg(CCHMAXPATH - 1));
      return;
    }
    std::memcpy(dlg->szFullFile, chosen.constData(), static_cast<std::size_t>(chosen.size()));
    dlg->szFullFile[chosen.size()] = '\0';
    dlg->lReturn = DID_OK;
  }
};

// Owned here, from InstallDefaultDialogHost to RemoveDefaultDialogHost; null outside that span.
QtDialogHost* DefaultHost = nullptr;

}  // namespace

namespace qtlayer {

void InstallDefaultDialogHost() {
  if (DefaultHost != nullptr) return;
  DefaultHost = new QtDialogHost;
  // A host that a test installed before the toolkit started stays.
  if (CurrentDialogHost() == nullptr) SetDialogHost(DefaultHost);
}

void RemoveDefaultDialogHost() {
  // Unregistered before the delete so that no dangling pointer stays behind; a different host that
  // is current is left in place.
  if (CurrentDialogHost() == DefaultHost) SetDialogHost(nullptr);
  delete DefaultHost;
  DefaultHost = nullptr;
}

}  // namespace qtlayer
