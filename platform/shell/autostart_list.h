#pragma once
// The list of programs started when the user logs in, in the shape of the Run
// key's values: one named entry per program. On Linux an entry is an XDG
// autostart file "$XDG_CONFIG_HOME/autostart/<name>.desktop" (default
// ~/.config/autostart).

#include <string>

namespace kalvex {

class AutostartList {
 public:
  virtual ~AutostartList() = default;
  // Whether an entry of that name exists and is switched on.
  virtual bool EntryExists(const std::string& name) = 0;
  // Creates or replaces the entry: `program` (a full path) starts without
  // arguments at login. Raises Exception when the entry cannot be written.
  virtual void WriteEntry(const std::string& name, const std::string& program) = 0;
  // Removes the entry; false when there was none or it could not be removed.
  virtual bool DeleteEntry(const std::string& name) = 0;
};

// The XDG autostart folder of the current user, resolved on every call.
class XdgAutostartList : public AutostartList {
 public:
  bool EntryExists(const std::string& name) override;
  void WriteEntry(const std::string& name, const std::string& program) override;
  bool DeleteEntry(const std::string& name) override;

  // "$XDG_CONFIG_HOME/autostart/" (or "~/.config/autostart/"), with a trailing "/".
  static std::string Folder();
  // The entry file of a name; a "/" in the name becomes "_".
  static std::string EntryFile(const std::string& name);
};

// The text of an autostart file that runs `program`: its Exec line quotes the path
// as the desktop-entry rules ask, so blanks, quotes, "$", "%" and "\" survive, and
// its TryExec line lets a session skip it while the program is missing.
std::string AutostartEntryText(const std::string& name, const std::string& program);
// Whether an autostart file's text is switched off, as the session's start-up
// settings switch it off: Hidden=true or X-GNOME-Autostart-enabled=false.
bool AutostartEntryDisabled(const std::string& text);

}  // namespace kalvex
