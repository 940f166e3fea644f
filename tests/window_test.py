#!/usr/bin/python3
"""The players' window, langswap-window, used as a player uses it: on an X
display of its own (Xvfb), with its own D-Bus session bus, which starts the
accessibility bus when the window asks for it, and driven through
accessibility (AT-SPI, as a screen reader or a test robot sees the window).

Cases (one a run):
  pointer  choose the folder in GTK's folder chooser, read the table, type
           the extension (taken once the typing pauses), choose French,
           press "Set language", then the extension cleared and "Back to
           original" pressed at once (the press takes it as typed): after
           each, the table, the row's note below it and every file's bytes;
           then a folder with no game text file
  keys     the folder given on the command line, and the rest with keys
           only: Tab to the chooser, arrows, Enter on the buttons, and Ctrl+Q
           to close
  close    Ctrl+Q while "Set language" runs, held at a known file by the
           lock of a folder's record that the test holds: the work stops
           after the file in hand, the window stays and says what was left;
           a second Ctrl+Q closes it
  scale    at GDK_SCALE=2, the window's smallest size (as it asks the X
           server for it) fits a 1280x800 screen
  languages  a French and then a Korean player's session (LANG alone, as a
           desktop sets it, its locale made for the test by localedef): the
           window's labels, table and summaries in their words, French set
           and the game brought back, by the buttons' translated names

Every wait polls for a state, bounded. A screenshot of the window after each
step goes to <build>/window-test/<case>-<n>-<step>.png.
Usage: window_test.py <build dir> <case>
Needs Debian's xvfb, dbus-daemon, python3-pyatspi and gir1.2-gtk-3.0 (for
the screenshots); runs with Debian's own python3, which those serve.
"""

import ctypes
import fcntl
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Atspi", "2.0")

BUILD = os.path.abspath(sys.argv[1])
CASE = sys.argv[2]
WINDOW = os.path.join(BUILD, "langswap-window")
SHOTS = os.path.join(BUILD, "window-test")
# A game's text files in two folders of its own, each named in the table by
# where it lies in the game; the last one: "대화.dat".
GAME_FILES = ["data/text/items.dat", "data/text/menu.dat", "dlc/text/\ub300\ud654.dat"]
NOT_A_GAME_FILE = "data/text/notes.dat"
WHERE = "The text files of game are in data/text and dlc/text."


class Failed(Exception):
    pass


PRCTL = ctypes.CDLL(None).prctl  # looked up here: a child calls it, between fork and exec


def dies_with_the_test():
    """Run in each child before it starts: it gets SIGTERM when the test
    ends, however it ends (a timeout of CTest kills the test alone)."""
    PRCTL(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def wait_for(what, check, seconds=10.0):
    """Polls `check` until it gives something true, for at most `seconds`."""
    from gi.repository import GLib
    deadline = time.monotonic() + seconds
    while True:
        while GLib.MainContext.default().iteration(False):  # the accessibility events that came
            pass
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failed(f"waited {seconds:.0f} s for {what}")
        time.sleep(0.02)


def read_line_from(fd, what):
    """The line that a starting server writes on `fd` once it is ready: read
    to its end, as the server may write it in pieces and fails where the
    pipe is closed before it is done."""
    text = b""
    deadline = time.monotonic() + 10
    while not text.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        piece = os.read(fd, 4096) if ready else b""
        if not piece:
            raise Failed(f"{what} did not start")
        text += piece
    os.close(fd)
    return text.decode().strip()


class Session:
    """An X display, a D-Bus session bus, and folders of their own (home,
    runtime, state, config), so that nothing of the user's is read or
    changed; as root or as an ordinary user alike."""

    def __init__(self, work, screen="1280x800x24"):
        self.work = work
        self.processes = []
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(work, "home"),
            "XDG_RUNTIME_DIR": runtime,
            "XDG_STATE_HOME": os.path.join(work, "state"),
            "XDG_CONFIG_HOME": os.path.join(work, "config"),
            "XDG_CACHE_HOME": os.path.join(work, "cache"),
            "XDG_DATA_HOME": os.path.join(work, "data"),
            "GSETTINGS_BACKEND": "memory",
            "GDK_BACKEND": "x11",
            "LANG": "C.UTF-8",
            # GTK keeps caches for the life of the process, which the leak
            # check at its exit would report.
            "ASAN_OPTIONS": "detect_leaks=0",
        }
        os.mkdir(self.env["HOME"])
        self.log = open(os.path.join(work, "servers.log"), "w")
        read, write = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp",
                    "-noreset"], write)
        self.env["DISPLAY"] = ":" + read_line_from(read, "Xvfb")
        # The bus starts the accessibility bus and its registry on demand,
        # with the display in their environment.
        read, write = os.pipe()
        self.start(["dbus-daemon", "--session", "--nofork", f"--print-address={write}"], write)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = read_line_from(read, "dbus-daemon")
        os.environ.update(self.env)

    def start(self, command, fd):
        self.processes.append(subprocess.Popen(command, pass_fds=[fd], env=self.env, stdin=subprocess.DEVNULL,
                                               stdout=self.log, stderr=self.log,
                                               preexec_fn=dies_with_the_test))
        os.close(fd)

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.log.close()


class Window:
    """langswap-window, running, as AT-SPI shows it."""

    def __init__(self, session, argument):
        import pyatspi
        self.pyatspi = pyatspi
        self.output = open(os.path.join(session.work, "window.log"), "w")
        self.process = subprocess.Popen([WINDOW] + ([argument] if argument else []), env=session.env,
                                        stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT,
                                        preexec_fn=dies_with_the_test)
        session.processes.append(self.process)  # ended first, should the test end early
        self.app = wait_for("the window on the accessibility bus", self.find_app)
        self.frame = wait_for("the window's frame", lambda: self.app.childCount > 0 and self.app[0])
        self.shots = 0
        # AT-SPI gives GTK's extents in its units, the screen's pixels over
        # GDK_SCALE.
        self.scale = int(session.env.get("GDK_SCALE", "1"))
        # What has the keyboard, as a screen reader learns it: from events
        # (the chooser's focus is on a button inside it, which only its
        # events show).
        self.focus = None
        pyatspi.Registry.registerEventListener(self.on_focus, "object:state-changed:focused")

    def on_focus(self, event):
        if event.detail1 == 1:
            self.focus = event.source

    def find_app(self):
        if self.process.poll() is not None:
            raise Failed(f"langswap-window ended with status {self.process.returncode}: {self.log()}")
        for app in self.pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def log(self):
        with open(self.output.name) as log:
            return log.read()

    def by_id(self, name):
        found = self.pyatspi.findDescendant(self.frame, lambda a: a.get_accessible_id() == name)
        if found is None:
            raise Failed(f"no widget {name}")
        return found

    def by_name(self, role, name):
        found = self.pyatspi.findDescendant(self.frame, lambda a: a.getRoleName() == role and a.name == name)
        if found is None:
            raise Failed(f"no {role} named {name!r}")
        return found

    def has(self, accessible, state):
        return accessible.getState().contains(state)

    def summary(self):
        return self.by_id("summary").name

    def wait_summary(self, expected):
        wait_for(f"the summary {expected!r} (it says {self.summary()!r})", lambda: self.summary() == expected)
        # The table is filled before the summary is shown, in the same call.

    def table(self):
        """The table's column titles, then each row's cells."""
        files = self.by_id("files").queryTable()
        titles = [files.getColumnHeader(c).name for c in range(files.nColumns)]
        rows = [tuple(files.getAccessibleAt(r, c).name for c in range(files.nColumns)) for r in range(files.nRows)]
        return titles, rows

    def check_table(self, expected):
        if self.by_id("files").name != "Files":
            raise Failed(f"a screen reader calls the table {self.by_id('files').name!r}")
        titles, rows = self.table()
        if titles != ["File", "Language", "What happened"]:
            raise Failed(f"the table's columns: {titles}")
        if rows != expected:
            raise Failed(f"the table:\n  {rows}\nnot\n  {expected}")

    def press(self, name):
        button = self.by_name("push button", name)
        wait_for(f"{name} to be sensitive", lambda: self.has(button, self.pyatspi.STATE_SENSITIVE))
        button.queryAction().doAction(0)

    def chosen_language(self, label="Language"):
        chooser = self.by_name("combo box", label)
        selection = chooser.querySelection()
        return selection.getSelectedChild(0).name if selection.nSelectedChildren > 0 else None

    def take_keyboard(self):
        if not any(self.has(top, self.pyatspi.STATE_ACTIVE) for top in self.app):
            # No window manager gives the window the keyboard: X gives it to
            # the window under the pointer, as a player's would rest there.
            x, y, width, height = self.frame.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
            self.pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, self.pyatspi.MOUSE_ABS)
            wait_for("the window to have the keyboard", lambda: self.has(self.frame, self.pyatspi.STATE_ACTIVE))

    def key(self, keysym_name, control=False):
        from gi.repository import Gdk
        registry = self.pyatspi.Registry
        self.take_keyboard()
        if control:
            registry.generateKeyboardEvent(Gdk.ModifierType.CONTROL_MASK, None, self.pyatspi.KEY_LOCKMODIFIERS)
        registry.generateKeyboardEvent(Gdk.keyval_from_name(keysym_name), None, self.pyatspi.KEY_SYM)
        if control:
            registry.generateKeyboardEvent(Gdk.ModifierType.CONTROL_MASK, None, self.pyatspi.KEY_UNLOCKMODIFIERS)

    def focus_in(self, role, name):
        """Whether the keyboard is in the widget: on it, or on a part of it."""
        accessible = self.focus
        while accessible is not None:
            if accessible.getRoleName() == role and accessible.name == name:
                return True
            accessible = accessible.parent
        return False

    def tab_to(self, role, name):
        """Presses Tab until the widget has the keyboard: a bounded number of
        times, each once the focus has moved."""
        for _ in range(12):
            if self.focus_in(role, name):
                return
            before = self.focus
            self.key("Tab")
            wait_for("the focus to move on Tab", lambda: self.focus is not None and self.focus != before)
        raise Failed(f"Tab never reached the {role} {name!r}")

    def screenshot(self, step, window=None):
        """The window's part of the screen (or another window's of it, a
        dialog), once it has stopped changing."""
        from gi.repository import Gdk
        extents = (window or self.frame).queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        x, y, width, height = (value * self.scale for value in extents)
        root = Gdk.get_default_root_window()
        right = min(x + width, root.get_width())
        bottom = min(y + height, root.get_height())
        x, y = max(x, 0), max(y, 0)
        width, height = right - x, bottom - y

        def take():
            return Gdk.pixbuf_get_from_window(root, x, y, width, height)

        def settled():
            before = take().get_pixels()
            time.sleep(0.05)
            return take().get_pixels() == before
        wait_for("the window to be drawn", settled)
        self.shots += 1
        os.makedirs(SHOTS, exist_ok=True)
        take().savev(os.path.join(SHOTS, f"{CASE}-{self.shots}-{step}.png"), "png", [], [])

    def wait_gone(self):
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            raise Failed("the window did not close")
        if self.process.returncode != 0:
            raise Failed(f"langswap-window ended with status {self.process.returncode}: {self.log()}")
        self.output.close()


def make_game(work):
    """A game's folder of sample files, and one .dat file that is no game
    text file; the bytes of each sample, as made and as `langswap fr` on a
    copy leaves it."""
    game = os.path.join(work, "game")
    os.mkdir(game)
    for name in GAME_FILES:
        os.makedirs(os.path.dirname(os.path.join(game, name)), exist_ok=True)
        run([os.path.join(BUILD, "langswap-sample"), "make", os.path.join(game, name)])
    with open(os.path.join(game, NOT_A_GAME_FILE), "wb") as notes:
        notes.write(b"My notes on the game.\n")
    original = read(os.path.join(game, GAME_FILES[0]))
    copy = os.path.join(work, "copy")
    shutil.copy(os.path.join(game, GAME_FILES[0]), copy)
    line = run([os.path.join(BUILD, "langswap"), "fr", copy])
    if line != "Done!\n":
        raise Failed(f"langswap fr on a copy: {line!r}")
    french = read(copy)
    if french == original:
        raise Failed("langswap fr left the sample as it was")
    return game, original, french


def run(command):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout


def read(path, size=-1):
    with open(path, "rb") as file:
        return file.read(size)


def check_bytes(game, expected, what):
    for name in GAME_FILES:
        if read(os.path.join(game, name)) != expected:
            raise Failed(f"{name} is not {what}, byte for byte")
    if read(os.path.join(game, NOT_A_GAME_FILE)) != b"My notes on the game.\n":
        raise Failed(f"{NOT_A_GAME_FILE} changed")


FIRST_MET = ("3 files were met for the first time: the languages they were in then are kept as "
             "their originals.")
NOT_GAME = (NOT_A_GAME_FILE, "not a game text file", "not a game text file: it does not hold ten language blocks.")


def rows(state, note):
    return [(name, state, note) for name in GAME_FILES]


def with_notes(game_rows):
    return game_rows[:2] + [NOT_GAME] + game_rows[2:]


def pointer_case(session):
    game, original, french = make_game(session.work)
    window = Window(session, None)
    window.wait_summary("No folder yet: press Choose folder, or drop the game's folder on this window.")
    window.screenshot("no-folder")
    # GTK's folder chooser, where a player types the folder's path.
    window.press("Choose folder\u2026")
    chooser = wait_for("the folder chooser", lambda: window.app.childCount > 1 and window.app[1])
    if chooser.getRoleName() != "file chooser" or chooser.name != "Choose the game's folder":
        raise Failed(f"a {chooser.getRoleName()} {chooser.name!r} opened")
    window.key("l", control=True)
    location = wait_for("the chooser's location", lambda: window.focus_in("file chooser", chooser.name) and
                        window.focus.getRoleName() == "text" and window.focus)
    location.queryEditableText().setTextContents(game)
    window.screenshot("folder-chooser", chooser)
    window.key("Return")
    # With no extension given, the files that hold the ten language blocks.
    window.wait_summary("3 files, all original.")
    window.check_table(rows("original", ""))
    if window.by_id("notices").name != WHERE + "\n" + FIRST_MET:
        raise Failed(f"notices: {window.by_id('notices').name!r}")
    if window.by_id("folder").name != game:
        raise Failed(f"the folder shown: {window.by_id('folder').name!r}")
    # The launch option for the game, ready to copy: langswap-launch beside
    # the window, by its full path.
    launch = f"{os.path.realpath(BUILD)}/langswap-launch again {os.path.realpath(game)} -- %command%"
    if window.by_id("launch-option").name != launch:
        raise Failed(f"the launch option: {window.by_id('launch-option').name!r}, not {launch!r}")
    if window.has(window.by_name("push button", "Set language"), window.pyatspi.STATE_SENSITIVE):
        raise Failed("Set language is sensitive before a language is chosen")
    window.screenshot("opened")

    window.by_name("text", "Extension").queryEditableText().setTextContents("dat")
    window.wait_summary("3 files, all original. 1 left out: not a game text file.")
    if window.by_name("text", "Extension").queryText().getText(0, -1) != ".dat":
        raise Failed("the extension is not shown as .dat")
    window.check_table(with_notes(rows("original", "")))
    # The advice in full below the table, whatever the note column's width.
    row_note = window.by_id("row-note").name
    if row_note != NOT_GAME[0] + ": " + NOT_GAME[2]:
        raise Failed(f"the row's note: {row_note!r}")
    window.screenshot("extension")

    window.by_name("combo box", "Language").querySelection().selectChild(1)
    wait_for("French to be chosen", lambda: window.chosen_language() == "Fran\u00e7ais (fr)")
    window.screenshot("french-chosen")

    window.press("Set language")
    window.wait_summary("All 3 files are French now. 1 left out: not a game text file.")
    window.check_table(with_notes(rows("French", "French now.")))
    check_bytes(game, french, "French")
    window.screenshot("set-language")

    # The extension cleared and the button pressed at once: the press takes
    # the extension as typed, every game text file, and no .dat that is none.
    window.by_name("text", "Extension").queryEditableText().setTextContents("")
    window.press("Back to original")
    window.wait_summary("All 3 files are original now.")
    window.check_table(rows("original", "original now."))
    check_bytes(game, original, "original")
    window.screenshot("back-to-original")
    window.process.terminate()
    window.process.wait(10)
    # Started again with nothing given, it opens the game set last.
    again = Window(session, None)
    again.wait_summary("3 files, all original.")
    if again.by_id("folder").name != os.path.realpath(game):
        raise Failed(f"started alone, it opened {again.by_id('folder').name!r}")
    again.process.terminate()
    again.process.wait(10)
    # A folder without a game text file says what to do, and nothing can
    # be pressed.
    empty = os.path.join(session.work, "empty")
    os.mkdir(empty)
    with open(os.path.join(empty, "readme.txt"), "w") as readme:
        readme.write("Not a game.\n")
    nothing = Window(session, empty)
    nothing.wait_summary("No game text file is in this folder or the folders in it: choose the game's folder.")
    for name in ["Set language", "Back to original"]:
        if nothing.has(nothing.by_name("push button", name), nothing.pyatspi.STATE_SENSITIVE):
            raise Failed(f"{name} is sensitive with no file to set")
    nothing.process.terminate()
    nothing.process.wait(10)


def keys_case(session):
    game, original, french = make_game(session.work)
    # A name in Latin-1, as an old archive may leave it: not UTF-8, so its
    # byte that is not is shown escaped.
    latin1 = os.path.join(os.fsencode(game), b"caf\xe9.dat")
    shutil.copy(os.path.join(game, GAME_FILES[0]), latin1)
    shown = "caf\\xE9.dat"

    def rows(state, note):
        return [(shown, state, note)] + [(name, state, note) for name in GAME_FILES]

    window = Window(session, game)
    window.wait_summary("4 files, all original.")  # notes.dat is not listed: no extension given
    window.check_table(rows("original", ""))
    window.tab_to("combo box", "Language")
    # Down from no choice: the first language, then the second, French.
    for expected in ["English (US) (en-US)", "Fran\u00e7ais (fr)"]:
        window.key("Down")
        wait_for(f"{expected} to be chosen", lambda: window.chosen_language() == expected)
    window.screenshot("french-chosen")
    window.tab_to("push button", "Set language")
    window.key("Return")
    window.wait_summary("All 4 files are French now.")
    window.check_table(rows("French", "French now."))
    check_bytes(game, french, "French")
    if read(latin1) != french:
        raise Failed(f"{shown} is not French, byte for byte")
    # The keyboard is back on the button once the work is done.
    button = window.by_name("push button", "Set language")
    wait_for("the keyboard back on Set language", lambda: window.has(button, window.pyatspi.STATE_FOCUSED))
    window.screenshot("set-language")
    window.tab_to("push button", "Back to original")
    window.key("Return")
    window.wait_summary("All 4 files are original now.")
    window.check_table(rows("original", "original now."))
    check_bytes(game, original, "original")
    if read(latin1) != original:
        raise Failed(f"{shown} is not original, byte for byte")
    window.screenshot("back-to-original")
    window.key("q", control=True)
    window.wait_gone()


def record_lock(session, folder):
    """The lock file of the record of `folder`, as langswap names it: the
    FNV-1a hash of the folder's real path."""
    hash = 0xcbf29ce484222325
    for byte in os.fsencode(os.path.realpath(folder)):
        hash = ((hash ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return os.path.join(session.env["XDG_STATE_HOME"], "langswap", "records", f"{hash:016x}.lock")


def close_case(session):
    # Two folders of the game: the work takes them in order, each under its
    # record's lock, which the test holds for the second. The work cannot
    # pass the first folder's files until the test lets it, and the close
    # comes while it waits: no timing decides where it stops.
    game = os.path.join(session.work, "game")
    first = [os.path.join(game, "a", name) for name in ["part1.dat", "part2.dat"]]
    second = [os.path.join(game, "b", name) for name in ["part3.dat", "part4.dat"]]
    for path in first + second:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        run([os.path.join(BUILD, "langswap-sample"), "make", path])
    original = read(first[0])
    window = Window(session, game)
    window.wait_summary("4 files, all original.")
    window.by_name("combo box", "Language").querySelection().selectChild(1)
    wait_for("French to be chosen", lambda: window.chosen_language() == "Fran\u00e7ais (fr)")
    lock_path = record_lock(session, os.path.join(game, "b"))
    if not os.path.exists(lock_path):
        raise Failed(f"no record lock {lock_path}")
    lock = open(lock_path, "r+b")
    fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    window.take_keyboard()
    window.press("Set language")
    wait_for("the first folder's files to be French", lambda: all(read(p) != original for p in first))
    # While it works, nothing else can be started.
    for name in ["Set language", "Back to original", "Choose folder\u2026"]:
        if window.has(window.by_name("push button", name), window.pyatspi.STATE_SENSITIVE):
            raise Failed(f"{name} is sensitive while the work runs")
    window.key("q", control=True)
    window.wait_summary("Stopping once the file in hand is done, so that none is left half changed\u2026")
    window.screenshot("stopping")
    fcntl.lockf(lock, fcntl.LOCK_UN)
    lock.close()
    window.wait_summary("2 of 4 files are French now; 2 are not.")
    notices = window.by_id("notices").name
    expected = ("The window was closed during the work: it stopped after the file in hand, and every file is "
                "whole. Press Set language again to finish, or close the window.\n"
                "The text files of game are in a and b.\n"
                "Stopped before the last files: they were not changed.\n"
                "2 of 4 files of game are not French, which it was last set to (a game update puts its files "
                "back to their original): press Set language to set them again.")
    if notices != expected:
        raise Failed(f"notices: {notices!r}")
    window.check_table([("a/part1.dat", "French", "French now."), ("a/part2.dat", "French", "French now."),
                        ("b/part3.dat", "original", "not changed: it is original."),
                        ("b/part4.dat", "original", "not changed: it is original.")])
    french = read(first[0])
    for path in first:
        if read(path) != french:
            raise Failed(f"{path} is not French")
    for path in second:
        if read(path) != original:
            raise Failed(f"{path} changed")
    window.screenshot("stopped")
    window.key("q", control=True)
    window.wait_gone()


class SizeHints(ctypes.Structure):
    """Xlib's XSizeHints."""
    _fields_ = [("flags", ctypes.c_long)] + [(name, ctypes.c_int) for name in [
        "x", "y", "width", "height", "min_width", "min_height", "max_width", "max_height", "width_inc",
        "height_inc", "min_aspect_x", "min_aspect_y", "max_aspect_x", "max_aspect_y", "base_width",
        "base_height", "win_gravity"]]


def smallest_size(session):
    """The smallest size that the window titled "langswap" asks the X
    server for (its WM_NORMAL_HINTS), in pixels; through Xlib itself, which
    GTK brings."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x11.XGetWMNormalHints.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(SizeHints),
                                      ctypes.POINTER(ctypes.c_long)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(session.env["DISPLAY"].encode())
    if not display:
        raise Failed("the display could not be opened")
    try:
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                              ctypes.byref(children), ctypes.byref(count)):
            return None
        windows = [children[i] for i in range(count.value)]
        if children:
            x11.XFree(children)
        for window in windows:
            name = ctypes.c_char_p()
            if not x11.XFetchName(display, window, ctypes.byref(name)) or name.value is None:
                continue
            title = name.value
            x11.XFree(name)
            hints, supplied = SizeHints(), ctypes.c_long()
            if title == b"langswap" or title.endswith(b" - langswap"):
                if x11.XGetWMNormalHints(display, window, ctypes.byref(hints), ctypes.byref(supplied)) and \
                        hints.flags & (1 << 4):  # PMinSize
                    return hints.min_width, hints.min_height
        return None
    finally:
        x11.XCloseDisplay(display)


def scale_case(session):
    game, _, _ = make_game(session.work)
    session.env["GDK_SCALE"] = "2"
    window = Window(session, game)
    window.wait_summary("3 files, all original.")
    window.screenshot("scale-2")
    width, height = wait_for("the window's smallest size", lambda: smallest_size(session))
    print(f"scale: the smallest window at GDK_SCALE=2 is {width}x{height}")
    if width > 1280 or height > 800:
        raise Failed(f"at GDK_SCALE=2 the smallest window is {width}x{height}, more than 1280x800")
    window.key("q", control=True)
    window.wait_gone()


# What a French and a Korean player read, word for word, as the catalogues
# say it: the locale, the columns' titles, the buttons, the summaries and
# the rows' words after each step.
LANGUAGES = [
    {
        "lang": "fr_FR.UTF-8",
        "files": "Fichiers",
        "columns": ["Fichier", "Langue", "Ce qui s'est pass\u00e9"],
        "language": "Langue",
        "set_language": "D\u00e9finir la langue",
        "back": "Retour \u00e0 l'original",
        "opened": "3 fichiers, tous d'origine.",
        "original": "d'origine",
        "set": "Les 3 fichiers sont maintenant en fran\u00e7ais.",
        "french": "fran\u00e7ais",
        "french_note": "maintenant en fran\u00e7ais.",
        "brought_back": "Les 3 fichiers sont maintenant d'origine.",
        "original_note": "maintenant d'origine.",
    },
    {
        "lang": "ko_KR.UTF-8",
        "files": "\ud30c\uc77c",
        "columns": ["\ud30c\uc77c", "\uc5b8\uc5b4", "\uacb0\uacfc"],
        "language": "\uc5b8\uc5b4",
        "set_language": "\uc5b8\uc5b4 \uc124\uc815",
        "back": "\uc6d0\ubcf8\uc73c\ub85c \ub418\ub3cc\ub9ac\uae30",
        "opened": "\ud30c\uc77c 3\uac1c: \uc6d0\ubcf8.",
        "original": "\uc6d0\ubcf8",
        "set": "\ud30c\uc77c 3\uac1c \ubaa8\ub450 \uc774\uc81c \ud504\ub791\uc2a4\uc5b4 \uc0c1\ud0dc\uc785\ub2c8\ub2e4.",
        "french": "\ud504\ub791\uc2a4\uc5b4",
        "french_note": "\uc774\uc81c \ud504\ub791\uc2a4\uc5b4 \uc0c1\ud0dc\uc785\ub2c8\ub2e4.",
        "brought_back": "\ud30c\uc77c 3\uac1c \ubaa8\ub450 \uc774\uc81c \uc6d0\ubcf8 \uc0c1\ud0dc\uc785\ub2c8\ub2e4.",
        "original_note": "\uc774\uc81c \uc6d0\ubcf8 \uc0c1\ud0dc\uc785\ub2c8\ub2e4.",
    },
]


def make_locales(work):
    """fr_FR.UTF-8 and ko_KR.UTF-8, made for the test (Debian's locales
    package holds their sources), in a folder for LOCPATH."""
    folder = os.path.join(work, "locales")
    os.mkdir(folder)
    for name in ["fr_FR", "ko_KR"]:
        made = subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(folder, name + ".UTF-8")],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if not os.path.isdir(os.path.join(folder, name + ".UTF-8")):
            raise Failed(f"localedef could not make {name}.UTF-8 (install locales): {made.stdout}")
    return folder


def languages_case(session):
    session.env["LOCPATH"] = make_locales(session.work)
    game, original, french = make_game(session.work)
    for words in LANGUAGES:
        session.env["LANG"] = words["lang"]
        window = Window(session, game)
        window.wait_summary(words["opened"])
        titles, table = window.table()
        if window.by_id("files").name != words["files"]:
            raise Failed(f"{words['lang']}: a screen reader calls the table {window.by_id('files').name!r}")
        if titles != words["columns"]:
            raise Failed(f"{words['lang']}: the table's columns: {titles}")
        if table != rows(words["original"], ""):
            raise Failed(f"{words['lang']}: the table: {table}")
        window.screenshot(words["lang"] + "-opened")

        window.by_name("combo box", words["language"]).querySelection().selectChild(1)
        wait_for("French to be chosen", lambda: window.chosen_language(words["language"]) == "Fran\u00e7ais (fr)")
        window.press(words["set_language"])
        window.wait_summary(words["set"])
        table = window.table()[1]
        if table != rows(words["french"], words["french_note"]):
            raise Failed(f"{words['lang']}: the table after Set language: {table}")
        check_bytes(game, french, "French")
        window.screenshot(words["lang"] + "-set-language")

        window.press(words["back"])
        window.wait_summary(words["brought_back"])
        table = window.table()[1]
        if table != rows(words["original"], words["original_note"]):
            raise Failed(f"{words['lang']}: the table after Back to original: {table}")
        check_bytes(game, original, "original")
        window.key("q", control=True)
        window.wait_gone()


def main():
    cases = {"pointer": pointer_case, "keys": keys_case, "close": close_case, "scale": scale_case,
             "languages": languages_case}
    if os.path.isdir(SHOTS):  # an earlier run's, which this one replaces
        for old in os.listdir(SHOTS):
            if old.startswith(CASE + "-"):
                os.remove(os.path.join(SHOTS, old))
    work = tempfile.mkdtemp(prefix="langswap-window-")
    started = time.monotonic()
    session = None
    try:
        # The smallest size is measured on a screen larger than it should be,
        # so that the screen's size bounds nothing.
        session = Session(work, "2560x1600x24" if CASE == "scale" else "1280x800x24")
        cases[CASE](session)
    except Failed as failure:
        print(f"FAIL: {CASE}: {failure}")
        for log in ["servers.log", "window.log"]:  # what the servers and the window said
            path = os.path.join(work, log)
            if os.path.exists(path):
                with open(path) as text:
                    print(f"--- {log}\n{text.read()}", end="")
        return 1
    finally:
        if session is not None:
            session.close()
        shutil.rmtree(work, ignore_errors=True)
    print(f"window {CASE}: all checks passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
