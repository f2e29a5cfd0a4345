// Look-up of the program's resource tables.
#include "platform/resources.h"

#include <atomic>
#include <cstring>

namespace {

// The one set of tables that look-ups read. It stays null until WinRegisterResources runs, and
// until then every look-up finds nothing.
std::atomic<const ResourceModule*> OwnModule{nullptr};

// Only module handle 0 names the registered tables. Any other handle gives null, which the callers
// below treat as "not found".
const ResourceModule* ModuleOf(HMODULE module) { return module == 0 ? OwnModule.load() : nullptr; }

// Scans in table order, so the first of two entries with the same id wins. A null table counts as
// empty whatever its count says. The result points into the table itself.
template <typename T>
const T* FindById(const T* table, std::size_t count, ULONG id) {
  for (std::size_t i = 0; table != nullptr && i < count; ++i)
    if (table[i].id == id) return &table[i];
  return nullptr;
}

}  // namespace

// Keeps the pointer, not a copy, so the module must outlive every look-up and every template
// pointer handed out. A second call replaces the first module.
void WinRegisterResources(const ResourceModule* module) { OwnModule.store(module); }

const MenuTemplate* FindMenu(HMODULE module, ULONG id) {
  const ResourceModule* m = ModuleOf(module);
  return m != nullptr ? FindById(m->menus, m->menuCount, id) : nullptr;
}
const AccelTable* FindAccelTable(HMODULE module, ULONG id) {
  const ResourceModule* m = ModuleOf(module);
  return m != nullptr ? FindById(m->accels, m->accelCount, id) : nullptr;
}
const IconTemplate* FindIcon(HMODULE module, ULONG id) {
  const ResourceModule* m = ModuleOf(module);
  return m != nullptr ? FindById(m->icons, m->iconCount, id) : nullptr;
}
const DlgTemplate* FindDialog(HMODULE module, ULONG id) {
  const ResourceModule* m = ModuleOf(module);
  return m != nullptr ? FindById(m->dialogs, m->dialogCount, id) : nullptr;
}

// Cuts the text to fit: with length 5, "Cancel" becomes "Canc" plus the terminator, and 4 is
// returned.
LONG WinLoadString(HAB, HMODULE module, ULONG id, LONG length, PSZ buffer) {
  if (buffer == nullptr || length <= 0) return 0;
  const ResourceModule* m = ModuleOf(module);
  const StringEntry* entry = m != nullptr ? FindById(m->strings, m->stringCount, id) : nullptr;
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
