// A file read through the import parser into the shared tables: File >
// Import..., its Reload, Watch File and Recent Files, and tessary-plot
// --import.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "files/file_commands.h"
#include "files/import.h"
#include "files/reader.h"

// The file at `path`, a regular file only, into `image`, at most
// `maxBytes` of it; an empty string, or why it could not be read.
std::optional<std::string> ImportReadImage(const char* path, std::string& image,
                                           std::size_t maxBytes = SIZE_MAX);

// Reads and parses the file with `settings`; with none, those ImportDetect
// finds, given back in `used`. result.error says why nothing can be loaded:
// the file could not be read, holds no rows, or more rows than the tables.
ImportResult ImportFile(const char* path, const ImportSettings* settings, ImportSettings& used);

// What Open's commit does, for an import: the columns into DataTable, the
// counts, the series names, normal mode, then the normalisation. Rows whose
// x is missing were dropped by the parser. The caller holds SharedDataLock.
void ImportCommitLocked(const ImportResult& result);

// File > Import with OK on `path`: ImportFile, the commit, and as Open the
// title, the recent files and the watch; the settings are kept for the
// path, so that Reload, Watch File and Recent Files read it the same way.
// A failure shows a box, or for a watched file the title. True when loaded.
bool LoadPathImported(const char* path, const ImportSettings& settings, LoadMode mode = LoadMode::kAsOpen);

// The settings kept for `path` by its last import, in this run or an
// earlier one; none after it was last loaded by Open. They live in
// "imports" beside the recent list's file; ImportSettingsRead reads them.
void ImportSettingsRead();
const ImportSettings* ImportSettingsOf(const char* path);
void ImportForget(const char* path);

// The status bar's line after File > Open met lines it read in a
// surprising way: the first such line, what became of it, and File >
// Import; empty when there were none.
std::string OpenNoticeText(const ReaderNotices& notices);

// Shows `text` in the status bar, or clears a notice shown before when it
// is empty; no box.
void ShowLoadNotice(const std::string& text);

// Loads `path` the way it was last loaded: imported with its settings, or
// as Open.
bool LoadPathAsBefore(const char* path, LoadMode mode = LoadMode::kAsOpen);
