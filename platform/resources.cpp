// Look-up of the program's resource tables.
#include "platform/resources.h"

#include <cstring>

namespace {

template <typename T>
const T* FindById(const T* table, std::size_t count, ULONG id) {
  for (std::size_t i = 0; i < count; ++i)
    if (table[i].id == id) return &table[i];
  return nullptr;
}

}  // namespace

const MenuTemplate* FindMenu(HMODULE, ULONG id) {
  return FindById(ProgramResources.menus, ProgramResources.menuCount, id);
}
const AccelTable* FindAccelTable(HMODULE, ULONG id) {
  return FindById(ProgramResources.accels, ProgramResources.accelCount, id);
}
const IconTemplate* FindIcon(HMODULE, ULONG id) {
  return FindById(ProgramResources.icons, ProgramResources.iconCount, id);
}
const DlgTemplate* FindDialog(HMODULE, ULONG id) {
  return FindById(ProgramResources.dialogs, ProgramResources.dialogCount, id);
}

LONG WinLoadString(HAB, HMODULE, ULONG id, LONG length, PSZ buffer) {
  if (buffer == nullptr || length <= 0) return 0;
  const StringEntry* entry = FindById(ProgramResources.strings, ProgramResources.stringCount, id);
  if (entry == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  std::size_t n = std::strlen(entry->text);
  if (n > static_cast<std::size_t>(length - 1)) n = static_cast<std::size_t>(length - 1);
  std::memcpy(buffer, entry->text, n);
  buffer[n] = '\0';
  return static_cast<LONG>(n);
}
