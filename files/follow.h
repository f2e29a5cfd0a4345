// Following a watched file that only grows: the lines appended since the
// last read are read alone and appended to the data, when they continue x
// in increasing order; anything else reloads the whole file.
#pragma once

// After a load of `path` (ReaderReadSize() bytes read): remembers where the
// file ended, when `appendable` (the load succeeded and its normalisation
// changed nothing) and its last line was ended; otherwise forgets it.
void FollowLoaded(const char* path, bool appendable);

// A watched change of `path`. When the file only grew (the bytes before its
// old end unchanged, as far as the last kilobytes show), the data are as
// the load or the last append left them, and the complete new lines
// continue x in increasing order, they are appended and true is returned;
// a new last line without its line end waits for it (true, nothing read).
// False, with nothing changed: the caller reloads the whole file.
bool FollowAppend(const char* path);
