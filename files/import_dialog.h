// File > Import...: the file dialog, then the Import dialog showing the
// file's first lines, the columns they give and the settings, found by
// ImportDetect and editable, the preview following each change.
#pragma once

#include <string>
#include <string_view>

#include "files/import.h"
#include "platform/types.h"

// What the Import dialog works on: the start of the file and the settings,
// which the dialog keeps up to date as the user edits them.
struct ImportDialogState {
  std::string head;  // the file's first bytes
  ImportSettings settings;
};

// The command: the file dialog titled "Tessary - Import", then the Import
// dialog; OK loads the file with the settings shown, Cancel in either
// changes nothing.
void ImportDataFile();

// The Import dialog on `state`, created hidden (WinProcessDlg shows it).
HWND ImportDialogCreate(HWND owner, ImportDialogState* state);

// The texts of the preview: the first lines as they are, and the columns
// the settings make of them, with the notices of those lines.
std::string ImportPreviewLines(std::string_view head);
std::string ImportPreviewColumns(std::string_view head, const ImportSettings& settings);
std::string ImportPreviewNotices(std::string_view head, const ImportSettings& settings);
