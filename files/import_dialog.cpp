// The Import dialog and File > Import.
#include "files/import_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/shared.h"
#include "files/file_dialogs.h"
#include "files/import_load.h"
#include "platform/core/dialog.h"
#include "platform/core/file_dialog.h"
#include "platform/core/message_box.h"
#include "platform/core/window.h"
#include "resources/resources.h"

namespace {

// Only this much of the file backs the detection and the preview; on OK LoadPathImported reads the
// file anew, so a change that shows only further down is not seen here.
constexpr std::size_t kHeadBytes = 64 * 1024;  // bytes of the file the dialog reads
constexpr int kPreviewLines = 20;              // lines the preview shows
constexpr std::size_t kShownLineChars = 200;   // characters of a line shown
constexpr int kCellChars = 13;                 // width of a column in the preview

// The choices of the two lists, in the order of their items.
constexpr ImportSeparator kSeparators[] = {ImportSeparator::kComma, ImportSeparator::kSemicolon,
                                           ImportSeparator::kTab, ImportSeparator::kBlanks};
constexpr const char* kSeparatorItems[] = {"Comma", "Semicolon", "Tab", "Blanks"};
constexpr const char* kXItems[] = {"First column", "Row number"};

// The first kPreviewLines lines of the head, whole.
std::string_view PreviewPart(std::string_view head) {
  std::size_t at = 0;
  for (int n = 0; n < kPreviewLines && at < head.size(); ++n) {
    // `at` ends just behind the newline found, so each kept line keeps its own; a last line
    // without one runs to the end of the head. For "a\nb" it goes 0, 2, 3.
    const std::size_t end = head.find('\n', at);
    at = end == std::string_view::npos ? head.size() : end + 1;
  }
  return head.substr(0, at);
}

std::string Cell(double v) {
  char text[32];
  // ImportParse marks a missing value with NaN, which is shown as a word in the same width so that
  // the columns stay aligned.
  if (std::isnan(v))
    std::snprintf(text, sizeof text, "%*s", kCellChars, "(gap)");
  else
    std::snprintf(text, sizeof text, "%*.*g", kCellChars, 7, v);
  return text;
}

// Pads on the left or cuts to kCellChars bytes, so a heading stands over the numbers Cell writes:
// "temperature_outside" becomes "temperature_o", and "x" gets 12 blanks before it.
std::string NameCell(const std::string& name) {
  char text[64];
  std::snprintf(text, sizeof text, "%*.*s", kCellChars, kCellChars, name.c_str());
  return text;
}

// Borrowed from the caller of ImportDialogCreate: OnInit sets it and WM_DESTROY clears it, so the
// state must outlive the window.
ImportDialogState* State = nullptr;  // the open dialog's; one at a time

void FillList(HWND dialog, USHORT id, const char* const* items, std::size_t count, int selected) {
  // Emptied first, so that filling a list again does not double its items.
  WinSendDlgItemMsg(dialog, id, LM_DELETEALL, nullptr, nullptr);
  for (std::size_t i = 0; i < count; ++i)
    WinSendDlgItemMsg(dialog, id, LM_INSERTITEM, MPFROMLONG(static_cast<USHORT>(LIT_END)),
                      const_cast<char*>(items[i]));
  WinSendDlgItemMsg(dialog, id, LM_SELECTITEM, MPFROMLONG(static_cast<USHORT>(selected)), MPFROMLONG(TRUE));
}

int ListChoice(HWND dialog, USHORT id) {
  // The cast to SHORT keeps the sign of the 16-bit answer: with nothing selected the result is -1,
  // not 65535.
  return static_cast<SHORT>(LONGFROMMR(WinSendDlgItemMsg(dialog, id, LM_QUERYSELECTION, nullptr, nullptr)));
}

bool Checked(HWND dialog, USHORT id) {
  return LONGFROMMR(WinSendDlgItemMsg(dialog, id, BM_QUERYCHECK, nullptr, nullptr)) != 0;
}

void ShowSettings(HWND dialog, const ImportSettings& s) {
  // The position in kSeparators is also the item's index in the list, and ReadSettings goes the
  // same way back: kTab is item 2, "Tab". The two arrays must therefore change together.
  const auto separator = std::find(std::begin(kSeparators), std::end(kSeparators), s.separator);
  FillList(dialog, IDD_IMPORT_SEPARATOR, kSeparatorItems, std::size(kSeparatorItems),
           static_cast<int>(separator - std::begin(kSeparators)));
  FillList(dialog, IDD_IMPORT_X, kXItems, std::size(kXItems), s.x == ImportX::kRowNumber ? 1 : 0);
  WinSendDlgItemMsg(dialog, IDD_IMPORT_HEADER, BM_SETCHECK, MPFROMLONG(s.header ? 1 : 0), nullptr);
  WinSendDlgItemMsg(dialog, IDD_IMPORT_DECIMAL, BM_SETCHECK, MPFROMLONG(s.decimalComma ? 1 : 0), nullptr);
}

ImportSettings ReadSettings(HWND dialog) {
  ImportSettings s;
  const int separator = ListChoice(dialog, IDD_IMPORT_SEPARATOR);
  // The range check keeps a missing selection (-1) from indexing the array; blanks are then taken,
  // the default of ImportSettings.
  s.separator = separator >= 0 && separator < static_cast<int>(std::size(kSeparators))
                    ? kSeparators[separator]
                    : ImportSeparator::kBlanks;
  s.x = ListChoice(dialog, IDD_IMPORT_X) == 1 ? ImportX::kRowNumber : ImportX::kFirstColumn;
  s.header = Checked(dialog, IDD_IMPORT_HEADER);
  s.decimalComma = Checked(dialog, IDD_IMPORT_DECIMAL);
  return s;
}

void ShowPreview(HWND dialog) {
  const std::string columns = ImportPreviewColumns(State->head, State->settings);
  const std::string notices = ImportPreviewNotices(State->head, State->settings);
  WinSetWindowText(WinWindowFromID(dialog, IDD_IMPORT_COLUMNS), columns.c_str());
  WinSetWindowText(WinWindowFromID(dialog, IDD_IMPORT_NOTICE), notices.c_str());
}

MRESULT OnInit(HWND dialog, ImportDialogState* state) {
  // Must come before ShowPreview, which takes the head and the settings from State.
  State = state;
  ShowSettings(dialog, state->settings);
  // The raw lines do not depend on the settings, so they are set once here and OnControl leaves
  // them alone.
  WinSetWindowText(WinWindowFromID(dialog, IDD_IMPORT_LINES), ImportPreviewLines(state->head).c_str());
  ShowPreview(dialog);
  return nullptr;
}

void OnControl(HWND dialog, USHORT id, USHORT code) {
  const bool list = (id == IDD_IMPORT_SEPARATOR || id == IDD_IMPORT_X) && code == CBN_LBSELECT;
  const bool box = (id == IDD_IMPORT_HEADER || id == IDD_IMPORT_DECIMAL) && code == BN_CLICKED;
  if (!list && !box) return;
  // All four controls are read on any change, so the caller's state always holds what the dialog
  // shows and OK needs no further read.
  State->settings = ReadSettings(dialog);
  ShowPreview(dialog);
}

MRESULT ImportDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      return OnInit(hwnd, static_cast<ImportDialogState*>(PVOIDFROMMP(mp2)));
    case WM_CONTROL:
      // Controls can send notifications before WM_INITDLG has set State; those are dropped.
      if (State != nullptr) OnControl(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      return nullptr;
    case WM_COMMAND: {
      const USHORT id = SHORT1FROMMP(mp1);
      // Dismissing ends WinProcessDlg with `id` as its result and hides the window, but does not
      // destroy it; that is left to the caller.
      if (id == DID_OK || id == DID_CANCEL) WinDismissDlg(hwnd, id);
      return nullptr;
    }
    case WM_DESTROY:
      State = nullptr;
      return nullptr;
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

std::string ImportPreviewLines(std::string_view head) {
  std::string text;
  for (std::string_view rest = PreviewPart(head); !rest.empty();) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Drops the carriage return of a CR LF line end, as the newline is added again below.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    text.append(line.substr(0, kShownLineChars));
    text += '\n';
  }
  return text;
}

std::string ImportPreviewColumns(std::string_view head, const ImportSettings& settings) {
  const ImportResult r = ImportParse(PreviewPart(head), settings);
  // A parse that gives no rows shows its reason in place of the columns, in brackets.
  if (r.error) return "(" + *r.error + ")\n";
  std::string text = NameCell(settings.x == ImportX::kRowNumber ? "row" : r.xName.empty() ? "x" : r.xName);
  // `names` has an entry for each series even without a header, so the index holds; an empty name
  // becomes "y1" for the first series, "y2" for the next.
  for (std::size_t s = 0; s < r.series.size(); ++s)
    text += NameCell(r.names[s].empty() ? "y" + std::to_string(s + 1) : r.names[s]);
  text += '\n';
  for (std::size_t row = 0; row < r.x.size(); ++row) {
    text += Cell(r.x[row]);
    // Every series is as long as x, so `row` is valid in each.
    for (const std::vector<double>& column : r.series) text += Cell(column[row]);
    text += '\n';
  }
  return text;
}

std::string ImportPreviewNotices(std::string_view head, const ImportSettings& settings) {
  // Only the previewed lines are parsed, so counts here can be lower than those of the full load.
  const ImportResult r = ImportParse(PreviewPart(head), settings);
  std::string text;
  for (const ImportNotice& n : r.notices) text += (text.empty() ? "" : "; ") + ImportNoticeText(n);
  return text;
}

HWND ImportDialogCreate(HWND owner, ImportDialogState* state) {
  // `state` reaches ImportDialogProc as the second parameter of WM_INITDLG.
  return WinLoadDlg(HWND_DESKTOP, owner, ImportDialogProc, 0, IDD_IMPORT, state);
}

void ImportDataFile() {
  FILEDLG dlg = OpenDialogRecord();
  BuildDialogTitle(App.TitleBuffer, IDS_IMPORT);
  dlg.pszTitle = App.TitleBuffer;
  WinFileDlg(HWND_DESKTOP, App.ClientWindow, &dlg);
  dlg.szFullFile[sizeof dlg.szFullFile - 1] = '\0';
  if (dlg.lReturn != DID_OK) return;
  const std::string path = dlg.szFullFile;

  ImportDialogState state;
  if (const std::optional<std::string> failure = ImportReadImage(path.c_str(), state.head, kHeadBytes)) {
    WinMessageBox(HWND_DESKTOP, App.ClientWindow, failure->c_str(), "Error", 0, MB_OK | MB_ICONHAND);
    return;
  }
  // Settings kept from an earlier import of this path win over detection. They are copied at once,
  // since the pointer leads into a list that later imports change.
  const ImportSettings* kept = ImportSettingsOf(path.c_str());
  state.settings = kept != nullptr ? *kept : ImportDetect(state.head);
  HWND dialog = ImportDialogCreate(App.FrameWindow, &state);
  if (dialog == nullptr) return;
  // Runs the dialog until it is dismissed; meanwhile OnControl writes the user's choices into
  // `state`.
  const ULONG result = WinProcessDlg(dialog);
  const ImportSettings chosen = state.settings;
  WinDestroyWindow(dialog);
  // The loaded data are touched only here, so any result but OK leaves them as they were.
  if (result == DID_OK) LoadPathImported(path.c_str(), chosen);
}
