#!/usr/bin/env python3
"""Fails on an #include in src/ that points up or sideways between layers.

The layers, lowest first; a file may include its own folder and any folder of
a lower rank (the batch tool may also include the shell's headers):
  platform < formats, z80 < ui < help, panels < fileops, viewer < diskedit, index < shell, cli
"""
import pathlib
import re
import sys

RANK = {
    "platform": 0,
    "formats": 1, "z80": 1,
    "ui": 2,
    "help": 3, "panels": 3,
    "fileops": 4, "viewer": 4,
    "diskedit": 5, "index": 5,
    "shell": 6, "cli": 6,
}
# A file whose name ends in _core is screen-free: it may include only
# platform, formats, z80 and other cores.
CORE_MAY_INCLUDE = {"platform", "formats", "z80"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def check(src: pathlib.Path) -> list[str]:
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in RANK:
            faults.append(f"{path}: folder {layer!r} is not a known layer")
            continue
        is_core = path.stem.endswith("_core")
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m or "/" not in m.group(1):
                continue
            target = m.group(1).split("/")[0]
            if target not in RANK or target == layer:
                if is_core and target == layer and not pathlib.PurePath(m.group(1)).stem.endswith("_core") \
                        and layer in ("fileops", "viewer", "diskedit", "index"):
                    faults.append(f"{path}:{number}: screen-free core includes {m.group(1)}")
                continue
            if layer == "cli" and target == "shell":
                continue
            if RANK[target] >= RANK[layer]:
                faults.append(f"{path}:{number}: {layer} includes {m.group(1)}, which is not below it")
            elif is_core and target not in CORE_MAY_INCLUDE and not pathlib.PurePath(m.group(1)).stem.endswith("_core"):
                faults.append(f"{path}:{number}: screen-free core includes {m.group(1)}")
    return faults


def self_test() -> list[str]:
    """The check itself must see an upward include, a sideways one and a
    core that reaches for the screen, and let the permitted ones pass."""
    import tempfile
    cases = {
        "panels/a.cpp": ('#include "shell/state.h"', True),
        "fileops/b.cpp": ('#include "viewer/view.h"', True),
        "fileops/c_core.cpp": ('#include "ui/window.h"', True),
        "fileops/d_core.cpp": ('#include "fileops/d.h"', True),
        "formats/e.cpp": ('#include "z80/disasm.h"', True),
        "ui/f.cpp": ('#include "platform/console.h"', False),
        "cli/g.cpp": ('#include "shell/startup.h"', False),
        "diskedit/h_core.cpp": ('#include "viewer/findseq_core.h"', False),
        "shell/i.cpp": ('#include "diskedit/editor.h"', False),
        "index/j_core.cpp": ('#include "diskedit/track_core.h"', True),
        "index/k_core.cpp": ('#include "viewer/findseq_core.h"', False),
    }
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp)
        for name, (line, _) in cases.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(line + "\n")
        found = check(src)
        for name, (line, bad) in cases.items():
            hit = any(f.startswith(str(src / name) + ":") for f in found)
            if hit != bad:
                problems.append(f"self-test: {name} with {line}: {'missed' if bad else 'wrongly refused'}")
    return problems


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    faults = self_test() + check(root / "src")
    for f in faults:
        print(f)
    if not faults:
        print("every include points down the layers")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
