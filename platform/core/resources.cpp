// Look-up of the program's resource tables.
#include "platform/core/resources.h"

#include <atomic>
#include <cstring>

namespace {

// Resolves a module handle and an id to an entry of the registered tables. The finders and
// WinLoadString share one path: ModuleOf turns the handle into a set of tables, FindIn picks one
// table with its count, and FindById scans it. The atomic module pointer is the only shared state,
// and results point into the registered tables, which must therefore outlive their use.
std::atomic<const ResourceModule*> OwnModule{nullptr};

const ResourceModule* ModuleOf(HMODULE module) { return module == 0 ? OwnModule.load() : nullptr; }

// A null table counts as empty whatever its count says, and among entries that share an id the
// first one wins.
template <typename T>
const T* FindById(const T* table, std::size_t count, ULONG id) {
  for (std::size_t i = 0; table != nullptr && i < count; ++i)
    if (table[i].id == id) return &table[i];
  return nullptr;
}

}  // namespace

void WinRegisterResources(const ResourceModule* module) { OwnModule.store(module); }

namespace {

// Table `table` of `count` entries of the module `module` names, by id.
template <typename T>
const T* FindIn(HMODULE module, const T* const ResourceModule::*table, std::size_t ResourceModule::*count,
                ULONG id) {
  const ResourceModule* m = ModuleOf(module);
  return m != nullptr ? FindById(m->*table, m->*count, id) : nullptr;
}

}  // namespace

const MenuTemplate* FindMenu(HMODULE module, ULONG id) {
  return FindIn(module, &ResourceModule::menus, &ResourceModule::menuCount, id);
}
const AccelTable* FindAccelTable(HMODULE module, ULONG id) {
  return FindIn(module, &ResourceModule::accels, &ResourceModule::accelCount, id);
}
const IconTemplate* FindIcon(HMODULE module, ULONG id) {
  return FindIn(module, &ResourceModule::icons, &ResourceModule::iconCount, id);
}
const DlgTemplate* FindDialog(HMODULE module, ULONG id) {
  return FindIn(module, &ResourceModule::dialogs, &ResourceModule::dialogCount, id);
}

LONG WinLoadString(HAB, HMODULE module, ULONG id, LONG length, PSZ buffer) {
  if (buffer == nullptr || length <= 0) return 0;
  const StringEntry* entry = FindIn(module, &ResourceModule::strings, &ResourceModule::stringCount, id);
  if (entry == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  std::size_t n = std::strlen(entry->text);
  // With length 5 and a text of 6 characters, n drops to 4, which leaves buffer[4] for the
  // terminator.
  if (n > static_cast<std::size_t>(length - 1)) n = static_cast<std::size_t>(length - 1);
  std::memcpy(buffer, entry->text, n);
  buffer[n] = '\0';
  return static_cast<LONG>(n);
}
