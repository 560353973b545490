#!/usr/bin/env bash
# The GNOME Shell extension is built twice from one bridge.js: the two forms must differ only
# where GNOME 43-44 and 45+ differ (the wrapper, `export`, the shell versions), each must parse
# as what its GNOME loads (scripts for 43-44, ES modules for 45+), and the metadata must be
# what the shell checks.
#   gnome_extension_forms.sh SRC_DIR (src/platform/gnome/extension)
set -uo pipefail
src=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
sh "$src/build.sh" "$out" 7 || fail "build.sh failed"
uuid=ostrel@tavrin.org
L=$out/legacy/$uuid E=$out/esm/$uuid
for f in extension.js bridge.js metadata.json; do
    [[ -s $L/$f && -s $E/$f ]] || fail "$f missing from a form"
done

# bridge.js: byte for byte the same but for the generated first line and `export`.
diff <(sed 1d "$L/bridge.js") <(sed '1d; 2s/^export //' "$E/bridge.js") || fail "the forms' bridge.js differ beyond 'export'"
[[ $(sed -n 2p "$E/bridge.js") == "export function createBridge("* ]] || fail "the 45+ bridge.js does not export createBridge"
grep -nE '^\s*(import|export)\b|\bimports\.' "$L/bridge.js" && fail "the shared code imports something itself"
# and the same as the source between its markers
diff <(sed -n '/BRIDGE-BEGIN/,/BRIDGE-END/p' "$src/bridge.js" | sed '1d;$d') <(sed 1d "$L/bridge.js") || fail "bridge.js is not the source's"

# Each form parses as its GNOME loads it.
node --check "$L/bridge.js" || fail "the 43-44 bridge.js is no valid script"
node --check "$L/extension.js" || fail "the 43-44 extension.js is no valid script"
grep -q '^function init()' "$L/extension.js" || fail "the 43-44 extension.js has no init()"
grep -q '^import\|^export' "$L/extension.js" && fail "the 43-44 extension.js uses ES module syntax"
cp "$E/extension.js" "$out/extension.mjs" && cp "$E/bridge.js" "$out/bridge.mjs"
node --check "$out/extension.mjs" || fail "the 45+ extension.js is no valid module"
node --check "$out/bridge.mjs" || fail "the 45+ bridge.js is no valid module"
grep -q '^export default class .* extends Extension' "$E/extension.js" || fail "the 45+ extension.js has no default Extension"

# Metadata: the same but for the shell versions, which together cover 43 to 50 once each.
python3 - "$L/metadata.json" "$E/metadata.json" <<'PY' || fail "metadata"
import json, sys
legacy, esm = (json.load(open(p)) for p in sys.argv[1:3])
assert legacy["uuid"] == esm["uuid"] == "ostrel@tavrin.org", "uuid"
assert legacy["version"] == esm["version"] == 7, "version"
assert {k: v for k, v in legacy.items() if k != "shell-version"} == {k: v for k, v in esm.items() if k != "shell-version"}, "fields differ"
assert legacy["shell-version"] == ["43", "44"], legacy["shell-version"]
assert esm["shell-version"] == [str(v) for v in range(45, 51)], esm["shell-version"]
PY
echo PASS
