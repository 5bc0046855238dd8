#!/usr/bin/env bash
# Checks every include of the program's folders against the layer table of
# docs/ARCHITECTURE.md: a file includes its own folder, the folders its row
# names under "may include", and only the Qt modules its row's "Qt" column
# allows ("none; Core in `user_profiles`" allows Qt Core in user_profiles.*
# only). Project includes must name their folder ("batch/job_session.h").
# Lists each forbidden include and exits 1 when there is one.
# Usage: scripts/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
qt_headers=$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || true)
if [ -z "$qt_headers" ] || [ ! -d "$qt_headers" ]; then
    qt_headers=$(ls -d /usr/include/*/qt6 /usr/include/qt6 2>/dev/null | head -n 1 || true)
fi
if [ -z "$qt_headers" ]; then
    echo "check-layers: Qt 6 headers not found" >&2
    exit 2
fi
exec python3 - "$qt_headers" <<'PY'
import os, re, subprocess, sys

qt_headers = sys.argv[1]
table = open('docs/ARCHITECTURE.md', encoding='utf-8').read()
row = re.compile(r'^\| `([a-z_]+)/` \| ([^|]*) \| ([^|]*) \|', re.M)
layers = {}
for folder, includes, qt in row.findall(table):
    allowed = set(re.findall(r'`([a-z_]+)/`', includes)) | {folder}
    clauses = [c.strip() for c in qt.split(';')]
    default = set() if clauses[0] == 'none' else {m.strip() for m in clauses[0].split(',')}
    per_file = []
    for clause in clauses[1:]:
        modules, _, files = clause.partition(' in ')
        per_file.append(({m.strip() for m in modules.split(',')}, set(re.findall(r'`([^`]+)`', files))))
    layers[folder] = (allowed, default, per_file)
if not layers:
    sys.exit('check-layers: no layer table in docs/ARCHITECTURE.md')

module_of = {}
for module in os.listdir(qt_headers):
    path = os.path.join(qt_headers, module)
    if module.startswith('Qt') and os.path.isdir(path):
        for name in os.listdir(path):
            module_of.setdefault(name, module[2:])

files = subprocess.run(['git', 'ls-files', '-co', '--exclude-standard', '--', '*.h', '*.cpp'],
                       capture_output=True, text=True, check=True).stdout.split()
project_folders = {f.split('/')[0] for f in files if '/' in f}
quoted = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
angled = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
faults = []
for f in files:
    folder = f.split('/')[0]
    if folder not in layers or not os.path.exists(f):
        continue
    allowed, default, per_file = layers[folder]
    stem = os.path.splitext(os.path.basename(f))[0]
    modules = set(default)
    for extra, names in per_file:
        if stem in names:
            modules |= extra
    text = open(f, encoding='utf-8', errors='replace').read()
    for header in quoted.findall(text):
        target = header.split('/')[0] if '/' in header else None
        if target is None:
            faults.append(f'{f}: "{header}" does not name its folder')
        elif target in project_folders and target not in allowed:
            faults.append(f'{f}: "{header}" ({target}/ is not below {folder}/)')
    for header in angled.findall(text):
        if '/' in header and header.startswith('Qt'):
            module = header.split('/')[0][2:]
        elif header.startswith('Q'):
            module = module_of.get(header)
        else:
            continue
        if module and module not in modules:
            faults.append(f'{f}: <{header}> (Qt {module} is not allowed in {folder}/'
                          + (f' {stem}' if per_file else '') + ')')
for fault in faults:
    print(fault)
if faults:
    print(f'check-layers: {len(faults)} include(s) break the layer table of docs/ARCHITECTURE.md', file=sys.stderr)
    sys.exit(1)
print('check-layers: every include keeps the layer table of docs/ARCHITECTURE.md')
PY
