// The file dialogs' set-up and the memory of the last path chosen in the
// Open dialog (an atom of the system atom table).
#pragma once

#include "data/shared.h"
#include "platform/core/file_dialog.h"

// buffer := the program title, " - " and string `stringId` of the string table.
void BuildDialogTitle(char (&buffer)[kTitleChars], ULONG stringId);

// The name the Open dialog proposes, written into the empty `destination`:
// "*" before any choice; afterwards the folder of the remembered path, cut
// after its last "/", with "*" appended (a name without "/" is kept whole).
// Stays empty when the remembered name cannot be read; "*" alone when the
// pattern would not fit.
void InitialOpenName(char (&destination)[CCHMAXPATH]);

// LastPathAtom := an atom for `path`, the previous one deleted first.
void RememberOpenPath(const char* path);

// The dialog record of the Open or the Save dialog, its title in TitleBuffer.
FILEDLG OpenDialogRecord();
FILEDLG SaveDialogRecord();

// The name File > Export Picture proposes: the loaded file's path with
// ".png" in place of its extension (appended when it has none), or
// "plot.png" before any load.
void ExportPictureName(char (&destination)[CCHMAXPATH]);
// The Export Picture dialog's record: a Save dialog titled "Export Picture".
FILEDLG ExportDialogRecord();
