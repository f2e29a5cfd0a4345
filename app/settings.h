// The window's settings kept between runs: which View menu check items are
// on, in $XDG_CONFIG_HOME/tessary/settings (~/.config/tessary/settings).
// One "name=0" or "name=1" a line; a name the program does not know is
// passed over, so that other versions can share the file.
#pragma once

#include <string>
#include <string_view>

struct Settings {
  bool fitAutomatically = false;  // View > Fit Automatically
  bool statusBar = true;          // View > Status Bar
};

constexpr std::size_t kSettingsBytes = 4096;  // a longer file is not settings

// The settings a text holds; false (and the defaults) when it is broken: a
// line without "=", a known name with a value other than 0 or 1, a NUL.
bool SettingsParse(std::string_view text, Settings* out);
std::string SettingsText(const Settings& s);

// The file's path, empty when neither XDG_CONFIG_HOME nor HOME is absolute.
std::string SettingsFile();
// The settings in the file: the defaults when it is missing, unreadable,
// not a regular file, longer than kSettingsBytes or broken. Nothing is shown.
Settings SettingsRead();
// Replaces the file with `s` (its folders made as needed); 0 or the errno.
int SettingsWrite(const Settings& s);
