/*
 * Lets the user edit a plugin's variables and writes them to its values file. Opening reads the
 * declarations and the stored values into the editor, builds the window and shows a stored value
 * where it fits, otherwise the default. The button handler then resets the controls, closes the
 * window or saves. Saving checks the input, reads the file again, merges the edited values into it
 * and replaces it in one step. The editor belongs to the open window: closing resets it, so
 * nothing taken from it may be used afterwards by reference.
 */
#include "settingswindow/variables_window.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/atomic_file.h"
#include "base/ids.h"
#include "base/utf8_text.h"
#include "context/app_context.h"
#include "dialogs/dialogs.h"
#include "i18n/string_table.h"
#include "settingswindow/variables_layout.h"

namespace tiloma {
namespace {

// Replaces each occurrence and resumes the search behind the inserted text. An argument that
// itself contains "%1" is therefore not expanded again, which would otherwise never end.
std::string WithArgument(std::string text, std::string_view argument,
                         std::string_view placeholder = "%1") {
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + argument.size()))
    text.replace(at, placeholder.size(), argument);
  return text;
}

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// stat follows symbolic links, so a link to a regular file counts as one; a path that does not
// exist gives false.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The sentences of the notice: what of the file and the declarations could not be read.
std::string Notice(const AppContext& app, const VariablesEditor& editor, StoredFileState state,
                   const std::vector<std::string>& unfit, const VariableDeclarations& found) {
  const StringTable& t = app.strings;
  const std::string file = FileName(VarsFilePath(editor.PluginPath));
  std::vector<std::string> sentences;
  switch (state) {
    case StoredFileState::kNotJson:
      sentences.push_back(WithArgument(LookupText(t, "288"), file));
      break;
    case StoredFileState::kTooLarge:
      sentences.push_back(WithArgument(LookupText(t, "289"), file));
      break;
    case StoredFileState::kUnreadable:
      sentences.push_back(WithArgument(LookupText(t, "290"), file));
      break;
    // A missing file is the normal state before the first save and needs no sentence.
    case StoredFileState::kMissing:
    case StoredFileState::kRead:
      break;
  }
  if (!unfit.empty()) {
    std::string names;
    for (const std::string& name : unfit)
      names += (names.empty() ? "" : ", ") + name;
    sentences.push_back(WithArgument(LookupText(t, "291"), names));
  }
  // The sentence gets the limit itself, not the number of variables beyond it.
  if (found.BeyondCap > 0)
    sentences.push_back(WithArgument(LookupText(t, "292"), std::to_string(kMaxDeclaredVariables)));
  if (found.Malformed > 0)
    sentences.push_back(WithArgument(LookupText(t, "293"), std::to_string(found.Malformed)));
  std::string notice;
  for (const std::string& sentence : sentences)
    notice += (notice.empty() ? "" : " ") + sentence;
  return notice;
}

void ShowValue(AppContext& app, size_t index, const VariableDeclaration& variable,
               const std::string& value) {
  Platform& p = app.platform;
  const int control = VariableControlNumber(index);
  switch (variable.Kind) {
    case VariableKind::kString:
    case VariableKind::kNumber:
      p.SetControlText(control, value);
      break;
    case VariableKind::kBoolean:
      // Only the exact text "true" checks the box.
      p.SetControlValue(control, value == "true" ? 1 : 0);
      break;
    case VariableKind::kSelect: {
      auto it = std::find(variable.Options.begin(), variable.Options.end(), value);
      // A value that is not among the options selects the first one.
      p.SetControlValue(control, it == variable.Options.end() ? 0 : it - variable.Options.begin());
      break;
    }
  }
}

// The counterpart of ShowValue: it turns a control's state back into the text form that defaults
// and options use.
std::string ReadValue(AppContext& app, size_t index, const VariableDeclaration& variable) {
  Platform& p = app.platform;
  const int control = VariableControlNumber(index);
  switch (variable.Kind) {
    case VariableKind::kString:
      return p.ControlText(control);
    case VariableKind::kNumber:
      // Trimmed before Save tests it as a JSON number, so " 5 " is read as "5".
      return TrimSpaces(p.ControlText(control));
    case VariableKind::kBoolean:
      return p.ControlValue(control) != 0 ? "true" : "false";
    case VariableKind::kSelect: {
      const int64_t chosen = p.ControlValue(control);
      // Without a valid selection the declared default is used instead of indexing outside the
      // options.
      if (chosen < 0 || chosen >= static_cast<int64_t>(variable.Options.size()))
        return variable.Default;
      return variable.Options[static_cast<size_t>(chosen)];
    }
  }
  return {};
}

// Changes the controls only; the file keeps its values until Save runs.
void ShowDefaults(AppContext& app, const VariablesEditor& editor) {
  for (size_t i = 0; i < editor.Variables.size(); ++i)
    ShowValue(app, i, editor.Variables[i], editor.Variables[i].Default);
}

void Tell(AppContext& app, std::string_view message, std::string_view informative) {
  ShowMessageBox(app, message, informative, MessageBoxKind::kError);
}

bool ConfirmReplace(AppContext& app, const VariablesEditor& editor) {
  AlertRequest request;
  request.Message = LookupText(app.strings, "294");
  request.Informative =
      WithArgument(LookupText(app.strings, "295"), FileName(VarsFilePath(editor.PluginPath)));
  request.Buttons = {LookupText(app.strings, "296"), LookupText(app.strings, "284")};
  request.DefaultButton = 1;  // Return keeps the file: replacing it loses what it held
  request.CancelButton = 1;
  request.Icon = AlertIcon::kInformation;
  // The result is the index of the pressed button: 0 is the first one, which agrees to the
  // replacement.
  return app.platform.RunAlert(request) == 0;
}

bool Save(AppContext& app, VariablesEditor& editor) {
  // When the plugin file is gone or is no regular file, nothing is written, and the window stays
  // open.
  if (!IsRegularFile(editor.PluginPath)) {
    Tell(app, LookupText(app.strings, "297"),
         WithArgument(LookupText(app.strings, "298"), editor.PluginPath));
    return false;
  }
  // All values are collected and checked before the file is touched. The first invalid number ends
  // the save with the focus on its field, and the other input stays in the window.
  std::vector<std::string> values;
  for (size_t i = 0; i < editor.Variables.size(); ++i) {
    const VariableDeclaration& variable = editor.Variables[i];
    values.push_back(ReadValue(app, i, variable));
    if (variable.Kind == VariableKind::kNumber && !IsJsonNumber(values.back())) {
      // The message has two placeholders, filled in turn: "%1" with the caption here, "%2" with
      // the rejected text below.
      std::string text = WithArgument(LookupText(app.strings, "287"), VariableCaption(variable));
      Tell(app, LookupText(app.strings, "286"), WithArgument(text, values.back(), "%2"));
      app.platform.FocusControl(VariableControlNumber(i));
      return false;
    }
  }
  // Read again: what another program wrote since is kept too, unless it cannot be read.
  StoredFile now = ReadStoredFile(editor.PluginPath);
  const bool readable =
      now.State == StoredFileState::kRead || now.State == StoredFileState::kMissing;
  // Asks if something was unreadable when the window opened or if the file is unreadable now; a
  // missing file alone does not count.
  if ((editor.Unreadable || !readable) && !ConfirmReplace(app, editor))
    return false;
  // If the file cannot be read now, the values read at opening are the base, so entries found then
  // are still written back.
  StoredValues stored = readable ? std::move(now.Values) : editor.Stored;
  // Only declared names are overwritten; entries under other names stay in the map and go back
  // into the file.
  for (size_t i = 0; i < editor.Variables.size(); ++i)
    stored[editor.Variables[i].Name] = StoredValueFor(editor.Variables[i], values[i]);
  AtomicReplaceOptions options;
  options.NewFileMode = 0600;  // values are often keys and tokens
  options.KeepTargetMode = false;
  options.FollowSymbolicLink = true;
  const std::string path = VarsFilePath(editor.PluginPath);
  // On failure the window stays open with the values as entered, so saving can be tried again.
  if (!ReplaceFileAtomically(path, WriteVarsJson(stored), options)) {
    Tell(app, LookupText(app.strings, "297"), WithArgument(LookupText(app.strings, "299"), path));
    return false;
  }
  // Comes last because it resets the editor, whose path and variables are needed up to here.
  CloseVariablesWindow(app, editor);
  return true;
}

}  // namespace

bool OpenVariablesWindow(AppContext& app, VariablesEditor& editor, const std::string& path) {
  // Looked up before anything is closed: a plugin without variables leaves an already open window
  // and its editor as they are.
  VariableDeclarations found = DeclarationsOf(path);
  if (found.Variables.empty())
    return false;
  // Also empties the editor, so it has to precede the assignments below. `path` must not refer to
  // editor.PluginPath, which is cleared here.
  CloseVariablesWindow(app, editor);
  editor.PluginPath = path;
  editor.Variables = std::move(found.Variables);
  StoredFile file = ReadStoredFile(path);
  editor.Stored = std::move(file.Values);
  std::vector<std::string> values;
  std::vector<std::string> unfit;
  for (const VariableDeclaration& variable : editor.Variables) {
    // Starts with the default, which keeps this list parallel to editor.Variables even if nothing
    // is stored or the stored value does not fit.
    values.push_back(variable.Default);
    auto it = editor.Stored.find(variable.Name);
    if (it == editor.Stored.end())
      continue;
    if (std::optional<std::string> value = FitStoredValue(variable, it->second))
      values.back() = std::move(*value);
    else
      unfit.push_back(variable.Name);
  }
  // Makes Save ask before replacing the file. One value that does not fit is enough, while a file
  // that does not exist yet is no reason to ask.
  editor.Unreadable = !unfit.empty() || (file.State != StoredFileState::kRead &&
                                         file.State != StoredFileState::kMissing);
  const std::string notice = Notice(app, editor, file.State, unfit, found);
  Platform& p = app.platform;
  if (!p.OpenWindow(VariablesWindowSpec(app.strings, editor.Variables, !notice.empty())))
    return false;
  for (const ControlSpec& spec :
       VariablesControlSpecs(app.strings, FileName(path), editor.Variables, notice))
    p.CreateControl(kPluginVariablesWindow, spec);
  // Needs the controls created just above; variables and values are matched by index.
  for (size_t i = 0; i < editor.Variables.size(); ++i)
    ShowValue(app, i, editor.Variables[i], values[i]);
  p.ShowWindow(kPluginVariablesWindow);
  p.Activate();
  // Variable 0 exists, since an empty declaration list returned at the top.
  p.FocusControl(VariableControlNumber(0));
  return true;
}

void CloseVariablesWindow(AppContext& app, VariablesEditor& editor) {
  app.platform.CloseWindow(kPluginVariablesWindow);
  editor = VariablesEditor{};
}

// Covers the three buttons only; the controls of the variables themselves give false.
bool IsVariablesControl(int64_t control) {
  return control == kVarsResetButton || control == kVarsCancelButton || control == kVarsSaveButton;
}

// Only a successful Save gives true; Reset, Cancel, an unknown control or a missing window give
// false.
bool RunVariablesControl(AppContext& app, VariablesEditor& editor, int64_t control) {
  if (!app.platform.WindowExists(kPluginVariablesWindow))
    return false;
  switch (control) {
    case kVarsResetButton:
      ShowDefaults(app, editor);
      return false;
    case kVarsCancelButton:
      CloseVariablesWindow(app, editor);
      return false;
    case kVarsSaveButton:
      return Save(app, editor);
    default:
      return false;
  }
}

}  // namespace tiloma
