#!/usr/bin/env bash
# Refreshes the translation sources under resources/translations/ from the
# code: every tr() text of the application goes into language_<suffix>.ts,
# the update checker's texts into update_<suffix>.ts, one file per interface
# language. New texts arrive marked unfinished; translate them (Qt Linguist,
# or by editing the <translation> elements) until the test
# "Translations.EveryTextIsTranslated" passes again.
# Usage: scripts/update-translations.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
lupdate="${LUPDATE:-}"
if [ -z "$lupdate" ]; then
  for c in /usr/lib/qt6/bin/lupdate "$(command -v lupdate6 || true)" "$(command -v lupdate || true)"; do
    if [ -n "$c" ] && [ -x "$c" ]; then lupdate="$c"; break; fi
  done
fi
[ -n "$lupdate" ] || { echo "update-translations: lupdate not found (qt6-l10n-tools)" >&2; exit 1; }

cd "$root"
# suffix:language code of each interface language.
languages="ae:ar cn:zh_TW da:da du:nl en:en fr:fr de:de gr:el it:it jp:ja no:nb pr:pt_PT ru:ru sp:es sw:sv tk:tr"

# Folders whose texts belong to the application translation files.
app_dirs=()
for d in app widgets viewer panels pipeline; do
  [ -d "$d" ] && app_dirs+=("$d")
done
update_dirs=()
[ -d updater ] && update_dirs+=(updater)

for entry in $languages; do
  suffix="${entry%%:*}"
  code="${entry#*:}"
  "$lupdate" -silent -I "$root" -locations none -no-obsolete -source-language en -target-language "$code" \
    -extensions cpp,h "${app_dirs[@]}" -ts "resources/translations/language_${suffix}.ts"
  if [ ${#update_dirs[@]} -gt 0 ]; then
    "$lupdate" -silent -I "$root" -locations none -no-obsolete -source-language en -target-language "$code" \
      -extensions cpp,h "${update_dirs[@]}" -ts "resources/translations/update_${suffix}.ts"
  elif [ ! -f "resources/translations/update_${suffix}.ts" ]; then
    cat > "resources/translations/update_${suffix}.ts" <<TS
<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="${code}" sourcelanguage="en">
</TS>
TS
  fi
done
echo "update-translations: resources/translations/ refreshed"
