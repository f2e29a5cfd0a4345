// File > Open Data File and File > Save Modified Data.
#pragma once

struct FILEDLG;

// The Open command: the Open dialog, the path memory, the load, the
// normalisation (also after Cancel) and the redraw request.
void OpenDataFile();

// How a load reports a failure: with the error box, as Open does, or for
// a watched file without a box, in the title: "PATH (not reloaded: REASON)"
// until the next good read.
enum class LoadMode { kAsOpen, kWatched };
// What Open with OK on `path` does: the path memory, the load, the
// normalisation and the redraw request; after a good read also the title,
// the recent files and the watch, which follows the file. Reload, the
// recent files, the file named on the command line and drops all load
// through here. True when the file was loaded.
bool LoadPathAsOpen(const char* path, LoadMode mode = LoadMode::kAsOpen);
// After a good read: the title, the recent files and the watch.
void ShowLoadedFile(const char* path);
// The title of a watched file that could not be read again:
// "PATH (not reloaded: REASON)".
void ShowNotReloaded(const char* reason);
// Loads LastLoadedPath again, the way it was loaded (imported or as Open); nothing before the first good load.
void ReloadDataFile(LoadMode mode = LoadMode::kAsOpen);
// File > Watch File: while on, a change of the loaded file on disk posts
// UM_FILECHANGED to the client window, which reloads it watched.
void SetWatchingFile(bool on);
bool WatchingFile();
// What Open does with the data once the dialog has closed: when `loaded`,
// the file read last becomes the data, in normal mode; then the table is
// normalised. The caller holds SharedDataLock. True when the normalisation
// changed anything.
bool CommitLoadLocked(bool loaded);

// The Save command: the Save dialog, the overwrite question, the write and
// the title.
void SaveDataFile();

// Runs a Save-style file dialog and, for a path that exists, the overwrite
// question; true when the chosen path (in dlg.szFullFile) may be written.
bool AskForSavePath(FILEDLG& dlg);

// The box for a write that failed with errno `error`: "Unable to WHAT to
// PATH: REASON. No file was changed."
void ShowWriteError(const char* what, const char* path, int error);
