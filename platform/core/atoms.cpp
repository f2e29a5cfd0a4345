// The in-process atom table: atoms from 0xC000 up, each naming one string
// with a use count.
#include "platform/core/atoms.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

// The one mutex guards both the entries and the next number, and each function that touches them
// holds it throughout. Entries are keyed by atom, so finding one by name means a walk through the
// map.
struct AtomTableRec {
  std::mutex lock;
  struct Entry {
    std::string name;
    ULONG uses;
  };
  std::map<ATOM, Entry> entries;
  ATOM next = 0xC000;
};

namespace {
AtomTableRec SystemAtoms;
}

HATOMTBL WinQuerySystemAtomTable() { return &SystemAtoms; }

ATOM WinAddAtom(HATOMTBL table, PCSZ name) {
  if (table == nullptr || name == nullptr || *name == '\0') return 0;
  std::lock_guard<std::mutex> guard(table->lock);
  for (auto& [atom, entry] : table->entries) {
    if (entry.name == name) {
      ++entry.uses;
      return atom;
    }
  }
  // The counter only grows, so the numbers of deleted atoms are not handed out again. It reads 0
  // only once it has wrapped past the largest ATOM.
  if (table->next == 0) return 0;  // table exhausted
  ATOM atom = table->next++;
  table->entries[atom] = {name, 1};
  return atom;
}

// Returns 0 on success and the atom itself on failure. A string added twice survives the first
// delete, which also returns 0, and goes with the second.
ATOM WinDeleteAtom(HATOMTBL table, ATOM atom) {
  if (table == nullptr) return atom;
  std::lock_guard<std::mutex> guard(table->lock);
  auto it = table->entries.find(atom);
  if (it == table->entries.end()) return atom;
  if (--it->second.uses == 0) table->entries.erase(it);
  return 0;
}

ULONG WinQueryAtomLength(HATOMTBL table, ATOM atom) {
  if (table == nullptr) return 0;
  std::lock_guard<std::mutex> guard(table->lock);
  auto it = table->entries.find(atom);
  return it == table->entries.end() ? 0 : static_cast<ULONG>(it->second.name.size());
}

ULONG WinQueryAtomName(HATOMTBL table, ATOM atom, PSZ buffer, ULONG room) {
  if (table == nullptr || buffer == nullptr || room == 0) return 0;
  std::lock_guard<std::mutex> guard(table->lock);
  auto it = table->entries.find(atom);
  if (it == table->entries.end()) return 0;
  const std::string& name = it->second.name;
  // One byte is kept for the terminator; room is at least 1 here, so the subtraction cannot wrap.
  // A name of 7 characters with room 4 is cut to 3, and 3 is returned.
  std::size_t n = name.size() < room - 1 ? name.size() : room - 1;
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<ULONG>(n);
}
