// An in-process atom table: an atom names one string.
#pragma once

#include "platform/types.h"

HATOMTBL WinQuerySystemAtomTable();
// Adding a string that is already there counts it once more and returns its atom.
ATOM WinAddAtom(HATOMTBL table, PCSZ name);
ATOM WinDeleteAtom(HATOMTBL table, ATOM atom);        // 0 when deleted
ULONG WinQueryAtomLength(HATOMTBL table, ATOM atom);  // without the terminator
// Copies the name (at most `room` characters with the terminator); returns its length, 0 on failure.
ULONG WinQueryAtomName(HATOMTBL table, ATOM atom, PSZ buffer, ULONG room);
