#include "files/file_commands.h"

void OpenDataFile() {}
void SaveDataFile() {}
