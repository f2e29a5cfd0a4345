// File > Open Data File and File > Save Modified Data.
#pragma once

// The Open command: the Open dialog, the path memory, the load, the
// normalisation (also after Cancel) and the redraw request.
void OpenDataFile();
// The Save command: the Save dialog, the overwrite question, the write and
// the title.
void SaveDataFile();
