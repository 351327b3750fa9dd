# Prints "i<TAB>name" for each script group [Script_<i>] of a settings.scrp with i below
# ScriptCount, in no order (the completions sort, cut and number them as the program does);
# group names and keys in any case, the first of a repeated group or key counts. Run with LC_ALL=C: a file without the UTF-8
# mark is Latin-1, and its names are printed as UTF-8.
BEGIN {
  RS = "[\r\n]+"
  group = ""
  for (code = 128; code < 256; code++)
    latin[sprintf("%c", code)] = sprintf("%c%c", 192 + int(code / 64), 128 + code % 64)
}
NR == 1 {
  if (substr($0, 1, 3) == "\357\273\277") {
    $0 = substr($0, 4)
    utf8 = 1
  }
}
{
  line = $0
  sub(/^[ \t]+/, "", line)
  if (line == "" || substr(line, 1, 1) == ";")
    next
  if (substr(line, 1, 1) == "[") {
    name = substr(line, 2)
    end = index(name, "]")
    if (end)
      name = substr(name, 1, end - 1)
    name = tolower(name)
    # A repeated header starts a group nobody reads.
    group = (name in groups) ? "\001" : name
    groups[name] = 1
    next
  }
  equals = index(line, "=")
  key = equals ? substr(line, 1, equals - 1) : line
  value = equals ? substr(line, equals + 1) : ""
  sub(/[ \t]+$/, "", key)
  sub(/^[ \t]+/, "", value)
  sub(/[ \t]+$/, "", value)
  id = group SUBSEP tolower(key)
  if (!(id in values))
    values[id] = value
}
function utf8_text(text,    out, i, c) {
  if (utf8)
    return text
  out = ""
  for (i = 1; i <= length(text); i++) {
    c = substr(text, i, 1)
    out = out ((c in latin) ? latin[c] : c)
  }
  return out
}
END {
  count = values["" SUBSEP "scriptcount"] + 0
  n = 0
  for (name in groups) {
    if (name !~ /^script_(0|[1-9][0-9]*)$/)
      continue
    # The digits themselves are printed: sort -n orders them exactly at any length.
    digits = substr(name, 8)
    if (length(digits) > 19 || digits + 0 >= count)
      continue
    numbers[++n] = digits
  }
  for (i = 1; i <= n; i++) {
    id = "script_" numbers[i] SUBSEP "name"
    name = (id in values) ? values[id] : "Script " (numbers[i] + 1)
    gsub(/\t/, " ", name)
    printf "%s\t%s\n", numbers[i], utf8_text(name)
  }
}
