// File > Open Data File and File > Save Modified Data.
#pragma once

void OpenDataFile();
void SaveDataFile();
