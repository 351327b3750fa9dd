/*
 * Fills and normalises a ScriptEntry by walking kScriptFields, whose member pointers say which
 * field a row sets, so a new row needs no code here.
 */
#include "base/script_fields.h"

#include "base/utf8_text.h"

namespace tiloma {

ScriptEntry DefaultScript() {
  ScriptEntry entry;
  for (const ScriptField& field : kScriptFields) {
    if (IsTextField(field))
      entry.*field.Text = std::string(field.DefaultText);
    else
      entry.*field.Integer = field.DefaultInteger;
  }
  return entry;
}

void ClampScriptFields(ScriptEntry& entry) {
  for (const ScriptField& field : kScriptFields) {
    if (IsTextField(field)) {
      if (field.TrimmedWhenNormalised)
        entry.*field.Text = TrimSpaces(entry.*field.Text);
      continue;
    }
    // Integers have no upper bound here: an IntervalSec of 0 becomes 1, a large one stays.
    int64_t& value = entry.*field.Integer;
    if (field.Storage == FieldStorage::kFlag || field.Storage == FieldStorage::kFlagWhenOn)
      value = value != 0 ? 1 : 0;
    else if (value < field.Minimum)
      value = field.Minimum;
  }
}

}  // namespace tiloma
