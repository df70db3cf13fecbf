#!/usr/bin/env python3
"""tools/check-layers on small trees laid out under the repository's own include table."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
CHECKER = REPO / "tools" / "check-layers"

# Includes the table allows: a layer on those below it, the system headers in their one place,
# the machines on the live core and their parts, the entry points on the machines' factories.
SOUND_TREE = {
    "src/machine/keys.h": "#include <cstdint>\n#include <string_view>\n",
    "src/machine/machine.h": '#include <functional>\n\n#include "machine/keys.h"\n',
    "src/console/screen.h": '#include "machine/machine.h"\n',
    "src/game/game.cpp": '#include "console/screen.h"\n#include "frame/run_frame.h"\n',
    "src/os/wait.cpp": "#include <poll.h>\n#include <sys/stat.h>\n#include <windows.h>\n",
    "src/platform/machine_options.h": '#include "platform/scripts/key_script.h"\n',
    "src/platform/live/live_core.h": '#include "platform/recording/recording.h"\n#include "os/wait.h"\n',
    "src/platform/sdl/window.cpp": '#include <SDL.h>\n\n#include "platform/live/live_core.h"\n',
    "src/platform/module/desktop_module.cpp": '#include "platform/sdl/sdl_machine.h"\n'
    '#include "platform/text/text_machine.h"\n',
    "src/platform/web/web_machine.cpp": '#include <emscripten/html5.h>\n\n'
    '#include "platform/speaker/speaker.h"\n',
    "src/app/page_entry.cpp": '#include <emscripten.h>\n\n#include "platform/web/web_machine.h"\n',
    "src/app/program.cpp": '#include "platform/headless/headless_machine.h"\n'
    '#include "platform/text/text_machine.h"\n#include "app/program.h"\n',
    "src/main.cpp": '#include "app/program.h"\n',
    "tools/fontgen.cpp": '#include <fstream>\n  out << "#include \\"platform/sdl/x.h\\"\\n";\n',
}

# Each file breaks one rule, with its include on line 2: (file, the include, the finding's text
# after file:line).
BROKEN = [
    ("src/machine/keys.h", '"console/screen.h"',
     '"console/screen.h": src/machine/ includes only itself and the standard library'),
    ("src/machine/picture.h", "<png.h>",
     "<png.h>: src/machine/ includes only itself and the standard library"),
    ("src/console/screen.cpp", "<SDL.h>", "<SDL.h>: SDL headers only in src/platform/sdl/"),
    ("src/notation/draw.cpp", '"game/scenes.h"',
     '"game/scenes.h": src/notation/ may include machine/ console/'),
    ("src/os/wait.cpp", '"machine/keys.h"', '"machine/keys.h": src/os/ may include nothing beyond '
     "itself"),
    ("src/platform/recording/trace.cpp", "<unistd.h>", "<unistd.h>: POSIX headers only in src/os/"),
    ("src/platform/text/text_machine.cpp", '"platform/sdl/player_clock.h"',
     '"platform/sdl/player_clock.h": src/platform/text/ may include machine/ os/ '
     "platform/speaker/ platform/scripts/ platform/recording/ platform/machine_options.h "
     "platform/live/"),
    ("src/platform/headless/headless_machine.cpp", '"platform/live/wait_core.h"',
     '"platform/live/wait_core.h": src/platform/headless/ may include machine/ os/ '
     "platform/speaker/ platform/scripts/ platform/recording/ platform/machine_options.h"),
    # The app may include a machine's factory, not the rest of its folder.
    ("src/app/program.cpp", '"platform/sdl/sdl_machine.h"',
     '"platform/sdl/sdl_machine.h": src/app/ may include machine/ console/'),
    ("src/platform/sdl/window.cpp", "<emscripten.h>",
     "<emscripten.h>: emscripten headers only in src/platform/web/ src/app/page_entry.cpp"),
    ("src/main.cpp", '"game/game.h"', '"game/game.h": src/main.cpp may include app/'),
]


def run_on(files, architecture=REPO / "docs" / "architecture.md"):
    with tempfile.TemporaryDirectory() as root:
        root = pathlib.Path(root)
        (root / "docs").mkdir()
        shutil.copy(architecture, root / "docs" / "architecture.md")
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True,
                              text=True, check=False)
        return done.returncode, done.stdout.splitlines(), done.stderr


class CheckLayers(unittest.TestCase):
    def test_a_sound_tree_passes(self):
        status, out, err = run_on(SOUND_TREE)
        self.assertEqual((status, out), (0, []), err)

    def test_each_broken_rule_is_named_with_its_file_and_line(self):
        files = {name: f"// one\n#include {include}\n" for name, include, _ in BROKEN}
        files["src/platform/parts/old.h"] = "#include <string>\n"
        status, out, _ = run_on(files)
        self.assertEqual(status, 1)
        expected = [f"{name}:2: {finding}" for name, _, finding in BROKEN]
        expected.append("src/platform/parts/old.h:1: no row of the include table holds this file")
        # The app's finding lists a long table row; its start is enough to name the rule.
        self.assertEqual(len(out), len(expected), "\n".join(out))
        for want in expected:
            self.assertTrue(any(line.startswith(want) for line in out), f"{want}\nin\n" +
                            "\n".join(out))

    def test_a_document_without_the_table_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            bare = pathlib.Path(d) / "architecture.md"
            bare.write_text("# How it is built\n\nNo table here.\n", encoding="utf-8")
            status, out, err = run_on({"src/main.cpp": ""}, architecture=bare)
        self.assertEqual((status, out), (2, []))
        self.assertIn("What each part may include", err)


if __name__ == "__main__":
    unittest.main()
