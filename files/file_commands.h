// File > Open Data File and File > Save Modified Data.
#pragma once

// The Open command: the Open dialog, the path memory, the load, the
// normalisation (also after Cancel) and the redraw request.
void OpenDataFile();
// What Open does with the data once the dialog has closed: when `loaded`,
// the file read last becomes the data, in normal mode; then the table is
// normalised. The caller holds SharedDataLock. True when the normalisation
// changed anything.
bool CommitLoadLocked(bool loaded);

// The Save command: the Save dialog, the overwrite question, the write and
// the title.
void SaveDataFile();
