"""A desktop for tests: Xvfb, a window manager, a compositor over a coloured root, a tray host.

Everything here is standard Debian tooling driven from Python's standard library. Every wait is
bounded; everything started is stopped again, also when a test fails.

    session = desktop_session(root_colour="#2080ff").start()
    try:
        home = session.make_home()
        program = session.launch([path], home)
        program.wait_for_line(r"^ready$")
        window = session.find_window(title="Solvane", pid=program.pid)
        print(session.geometry(window), session.wm_state(window))
        image = session.screenshot("/tmp/screen.png")
        print(image.pixel(10, 10))
    finally:
        session.stop()

A session has its own X display (picked by Xvfb), openbox, xcompmgr over `hsetroot -solid`,
trayer at the bottom-right edge and a session bus. Programs get a fresh HOME with XDG folders,
NO_AT_BRIDGE=1, GSETTINGS_BACKEND=memory, GTK_IM_MODULE=none and LC_ALL=C.UTF-8.
"""

import ctypes
import ctypes.util
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
from dataclasses import dataclass

DEFAULT_TIMEOUT = 20.0
# ImageMagick's worker threads wait for one another at each step: on a machine busy with other
# work, a screenshot taken by a thread for each core could take longer than a tool may.
_IMAGE_TOOL_ENVIRONMENT = {"MAGICK_THREAD_LIMIT": "1"}


class harness_error(AssertionError):
    """A wait ran out, or a tool of the desktop failed."""


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, interval=0.1, message="condition"):
    """Polls predicate until it returns something true; returns that, or fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise harness_error(f"timed out after {timeout:.0f} s waiting for {message}")
        time.sleep(interval)


@dataclass(frozen=True)
class geometry:
    """A window's outer rectangle on the root window, in device pixels."""
    x: int
    y: int
    width: int
    height: int


class running_program:
    """A started program whose standard output and error are captured line by line.

    prefix: a command that runs the program in its place (it must exec it), such as the
    entry into a private network."""

    def __init__(self, args, env, stdin=True, prefix=()):
        self.args = list(args)
        self.process = subprocess.Popen(
            list(prefix) + self.args, env=env, stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        self.pid = self.process.pid
        self._lines = {"stdout": [], "stderr": []}
        self._changed = threading.Condition()
        self._readers = [
            threading.Thread(target=self._read, args=(self.process.stdout, "stdout"), daemon=True),
            threading.Thread(target=self._read, args=(self.process.stderr, "stderr"), daemon=True),
        ]
        for reader in self._readers:
            reader.start()

    def _read(self, stream, name):
        for raw in iter(stream.readline, b""):
            with self._changed:
                self._lines[name].append(raw.decode("utf-8", "replace").rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            self._changed.notify_all()

    def stdout_lines(self):
        with self._changed:
            return list(self._lines["stdout"])

    def stderr_lines(self):
        with self._changed:
            return list(self._lines["stderr"])

    def critical_warnings(self):
        """GLib's critical warnings of the program's own process, "(name:pid): Gdk-CRITICAL **: ...".
        WebKit's helper processes, ended with the program's group, are not counted."""
        own = f"({os.path.basename(self.args[0])}:{self.pid}): "
        return [line for line in self.stderr_lines()
                if line.startswith(own) and "-CRITICAL **" in line]

    def stdout_text(self):
        return "\n".join(self.stdout_lines())

    def stderr_text(self):
        return "\n".join(self.stderr_lines())

    def wait_for_line(self, pattern, timeout=DEFAULT_TIMEOUT, stream="stdout", after=0):
        """The first match of the regular expression in a line at index >= after of the stream."""
        expression = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for line in self._lines[stream][after:]:
                    found = expression.search(line)
                    if found:
                        return found
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise harness_error(
                        f"timed out after {timeout:.0f} s waiting for /{pattern}/ on {stream}; "
                        f"stdout was:\n{self._stdout_text_locked()}\nstderr was:\n"
                        f"{self._stderr_text_locked()}")
                self._changed.wait(min(remaining, 0.5))

    def _stdout_text_locked(self):
        return "\n".join(self._lines["stdout"])

    def _stderr_text_locked(self):
        return "\n".join(self._lines["stderr"])

    def line_count(self, stream="stdout"):
        with self._changed:
            return len(self._lines[stream])

    def send(self, line):
        """Writes one line to the program's standard input."""
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """The exit status; fails when the program is still running after timeout."""
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise harness_error(f"{self.args[0]} still runs after {timeout:.0f} s") from None
        for reader in self._readers:
            reader.join(5)
        return status

    def running(self):
        return self.process.poll() is None

    def stop(self, timeout=5.0):
        """Ends the program and everything it started, politely first."""
        if self.process.stdin and not self.process.stdin.closed:
            try:
                self.process.stdin.close()
            except OSError:
                pass
        if self.process.poll() is None:
            _signal_group(self.process, signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                _signal_group(self.process, signal.SIGKILL)
                self.process.wait(timeout)
        else:
            # The program is gone, but helpers it started (web processes) may linger.
            _signal_group(self.process, signal.SIGKILL)
        for reader in self._readers:
            reader.join(5)
        for stream in (self.process.stdout, self.process.stderr):
            stream.close()


def _signal_group(process, number):
    try:
        os.killpg(process.pid, number)
    except (ProcessLookupError, PermissionError):
        pass


_CLONE_NEWNET = 0x40000000


class private_network:
    """A network namespace of its own with only its loopback up: every port of 127.0.0.1 is
    free there, and nothing listening on the machine's own loopback is met or touched. Needs
    root. Sockets are bound in it with listening_socket(); launch(..., network=it) starts a
    program in it. The X server and the session bus stay reachable through their socket files,
    which all namespaces share: the X server's abstract socket belongs to the namespace that
    made it, and X clients fall back to the file when they meet none."""

    def __init__(self):
        self._libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
        self._namespace = None
        self._namespace = self._in_thread(self._make)

    def _make(self):
        # A namespace is a thread's: one of our own is made in a thread of its own, and the
        # process, with its other threads, stays where it was.
        if self._libc.unshare(_CLONE_NEWNET) != 0:
            number = ctypes.get_errno()
            raise harness_error(f"cannot make a private network: {os.strerror(number)}")
        # A forked child starts in its parent thread's namespaces.
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True, capture_output=True,
                       timeout=DEFAULT_TIMEOUT)
        return os.open("/proc/thread-self/ns/net", os.O_RDONLY | os.O_CLOEXEC)

    def _in_thread(self, work):
        """work() in a new thread that starts in this namespace (once it has one)."""
        outcome = {}

        def run():
            try:
                if self._namespace is not None and self._libc.setns(
                        self._namespace, _CLONE_NEWNET) != 0:
                    number = ctypes.get_errno()
                    raise harness_error(f"cannot enter the private network: "
                                        f"{os.strerror(number)}")
                outcome["value"] = work()
            except BaseException as failure:
                outcome["failure"] = failure

        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
        if "failure" in outcome:
            raise outcome["failure"]
        return outcome["value"]

    def listening_socket(self, host, port):
        """A TCP socket bound to (host, port) in this namespace, not yet listening. The socket
        stays in the namespace whichever thread uses it."""
        def bind():
            made = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            made.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            made.bind((host, port))
            return made

        return self._in_thread(bind)

    def command_prefix(self):
        """The command that runs a program in this namespace: nsenter, which execs it."""
        return ["nsenter", f"--net=/proc/{os.getpid()}/fd/{self._namespace}", "--"]

    def close(self):
        # The namespace goes with the last process and socket in it.
        if self._namespace is not None:
            os.close(self._namespace)
            self._namespace = None


class _xlib:
    """The few Xlib calls that no command-line tool offers: selection owners."""

    def __init__(self, display_name):
        library = ctypes.util.find_library("X11") or "libX11.so.6"
        self._x = ctypes.CDLL(library)
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XInternAtom.restype = ctypes.c_ulong
        self._x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self._x.XGetSelectionOwner.restype = ctypes.c_ulong
        self._x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._display = self._x.XOpenDisplay(display_name.encode())
        if not self._display:
            raise harness_error(f"cannot open display {display_name}")

    def selection_owner(self, name):
        atom = self._x.XInternAtom(self._display, name.encode(), 0)
        return self._x.XGetSelectionOwner(self._display, atom)

    def close(self):
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None


class desktop_session:
    """One X display with openbox, xcompmgr over a solid root colour, trayer and a session bus.

    root_colour: the desktop behind every window, e.g. "#2080ff".
    """

    def __init__(self, width=1920, height=1080, root_colour="#2080ff", compositor=True,
                 tray_host=True, window_manager=True, monitors=None, primary=0):
        # monitors: [(width, height, x, y), ...] for a desktop of several monitors, each a RandR
        # output of its own (which Xvfb cannot give, so Xorg's dummy driver serves them);
        # primary: the index of the one the X server calls primary.
        self.monitors = list(monitors or [])
        self.primary = primary
        if self.monitors:
            width = max(x + w for w, h, x, y in self.monitors)
            height = max(y + h for w, h, x, y in self.monitors)
        self.width = width
        self.height = height
        self.root_colour = root_colour
        self._want_compositor = compositor
        self._want_tray = tray_host
        self._want_window_manager = window_manager
        self.display = None
        self.bus_address = None
        self._processes = []
        self._scratch = tempfile.mkdtemp(prefix="desktop-session-")
        self._homes = []
        self._programs = []
        self._xlib = None

    # Start and stop.

    def start(self, timeout=DEFAULT_TIMEOUT):
        try:
            self._start_server(timeout)
            self._start_session_bus(timeout)
            self._xlib = _xlib(self.display)
            self._run_tool(["hsetroot", "-solid", self.root_colour])
            if self._want_window_manager:
                self._spawn(["openbox", "--sm-disable"])
                wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self._tool_output(
                    ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), timeout,
                    message="openbox to manage the screen")
            if self._want_compositor:
                self._spawn(["xcompmgr", "-n"])
                wait_until(lambda: self._xlib.selection_owner("_NET_WM_CM_S0"), timeout,
                           message="xcompmgr to own the compositing selection")
            if self._want_tray:
                self._spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                             "request", "--height", "32", "--SetDockType", "true",
                             "--SetPartialStrut", "true", "--transparent", "false",
                             "--tint", "0x404040", "--expand", "true"])
                wait_until(lambda: self._xlib.selection_owner("_NET_SYSTEM_TRAY_S0"), timeout,
                           message="trayer to own the system tray selection")
        except BaseException:
            self.stop()
            raise
        return self

    def _start_server(self, timeout):
        if self.monitors:
            self._start_monitors_server(timeout)
            return
        number = self._start_reporting(
            "Xvfb", lambda fd: ["Xvfb", "-displayfd", str(fd), "-screen", "0",
                                f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-noreset",
                                "+extension", "Composite", "+extension", "RANDR"], timeout)
        self.display = ":" + number

    def _start_monitors_server(self, timeout):
        """Xorg with the dummy video driver, one connected RandR output per monitor."""
        config = os.path.join(self._scratch, "xorg.conf")
        with open(config, "w") as file:
            file.write(_XORG_DUMMY_CONFIG.format(width=self.width, height=self.height))
        empty = os.path.join(self._scratch, "xorg.conf.d")
        os.makedirs(empty, exist_ok=True)
        number = self._start_reporting(
            "Xorg", lambda fd: ["Xorg", "-displayfd", str(fd), "-config", config,
                                "-configdir", empty, "-logfile",
                                os.path.join(self._scratch, "Xorg.log"), "-noreset",
                                "-nolisten", "tcp", "-novtswitch", "-sharevts",
                                "+extension", "Composite", "+extension", "RANDR"], timeout)
        self.display = ":" + number
        arguments = ["xrandr"]
        made = set()
        for index, (width, height, x, y) in enumerate(self.monitors):
            mode = f"test{width}x{height}"
            if mode not in made:
                clock = round(width * height * 60 / 1e6, 2)
                self._run_tool(["xrandr", "--newmode", mode, str(clock), str(width),
                                str(width + 8), str(width + 16), str(width + 24), str(height),
                                str(height + 1), str(height + 2), str(height + 3)])
                made.add(mode)
            self._run_tool(["xrandr", "--addmode", f"DUMMY{index}", mode])
            arguments += ["--output", f"DUMMY{index}", "--mode", mode, "--pos", f"{x}x{y}"]
            if index == self.primary:
                arguments.append("--primary")
        self._run_tool(arguments)
        listed = wait_until(lambda: (lambda text: text if text.startswith(
            f"Monitors: {len(self.monitors)}") else None)(
                self._tool_output(["xrandr", "--listmonitors"])), timeout,
            message=f"{len(self.monitors)} RandR monitors")
        self.monitor_list = listed

    def _start_session_bus(self, timeout):
        # A bus of the session's own: without one, GLib would autolaunch a bus per program that
        # outlives it, and the accessibility bus that the web view asks for with it.
        self.bus_address = self._start_reporting(
            "dbus-daemon", lambda fd: ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                       f"--print-address={fd}"], timeout)

    def _start_reporting(self, name, command, timeout):
        """Starts a program that writes one line to a given descriptor when ready; the line."""
        read_end, write_end = os.pipe()
        log_path = os.path.join(self._scratch, f"{name}.log")
        try:
            with open(log_path, "wb") as log:
                process = subprocess.Popen(
                    command(write_end), pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                    stderr=log, start_new_session=True, env=self._tool_environment())
            self._processes.append(process)
            os.close(write_end)
            write_end = None
            line = b""
            deadline = time.monotonic() + timeout
            while not line.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(remaining, 0))
                if not ready:
                    raise harness_error(f"{name} did not report in time")
                chunk = os.read(read_end, 256)
                if not chunk:
                    with open(log_path, "rb") as log:
                        raise harness_error(f"{name} ended before it reported: "
                                            + log.read().decode(errors="replace"))
                line += chunk
            return line.decode().strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def _tool_environment(self):
        return {key: value for key, value in os.environ.items() if key in ("PATH", "LANG")}

    def stop(self):
        """Ends every program launched here, then the desktop, in reverse order of starting."""
        for program in reversed(self._programs):
            program.stop()
        self._programs.clear()
        if self._xlib:
            self._xlib.close()
            self._xlib = None
        for process in reversed(self._processes):
            _signal_group(process, signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                pass
            # Whatever the program started in its group (a bus's activated services) goes too.
            _signal_group(process, signal.SIGKILL)
            process.wait(5)
        self._processes.clear()
        shutil.rmtree(self._scratch, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exception):
        self.stop()

    # Programs.

    def make_home(self):
        """A fresh HOME with its XDG folders, removed with the session."""
        home = tempfile.mkdtemp(prefix="home-", dir=self._scratch)
        for folder in ("data", "config", "cache", "runtime", "tmp"):
            os.makedirs(os.path.join(home, folder), mode=0o700, exist_ok=True)
        return home

    def environment(self, home, display=True, extra=None):
        """The environment a program under test gets: this display (or none), isolated home."""
        env = {key: value for key, value in os.environ.items()
               if key in ("PATH", "LANG", "TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")}
        env.update({
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "TMPDIR": os.path.join(home, "tmp"),
            "NO_AT_BRIDGE": "1",
            "GSETTINGS_BACKEND": "memory",
            "GTK_IM_MODULE": "none",
            "LC_ALL": "C.UTF-8",
        })
        if display and self.display:
            env["DISPLAY"] = self.display
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        if extra:
            env.update(extra)
        return env

    def launch(self, args, home, display=True, extra_env=None, stdin=True, network=None):
        """Starts a program with captured output, in a private_network when one is given; it
        is stopped with the session at the latest."""
        program = running_program(args, self.environment(home, display, extra_env), stdin,
                                  network.command_prefix() if network else ())
        self._programs.append(program)
        return program

    # Windows.

    def find_window(self, title=None, pid=None, timeout=DEFAULT_TIMEOUT, visible=True):
        """The id of the one mapped window with this exact title and/or process id."""
        if title is None and pid is None:
            raise ValueError("find_window needs a title or a pid")

        def search():
            # Without --all xdotool takes a window that meets any one condition: another
            # instance's window of the same title.
            args = ["xdotool", "search", "--all"]
            if visible:
                args.append("--onlyvisible")
            if pid is not None:
                args += ["--pid", str(pid)]
            if title is not None:
                args += ["--name", "^" + re.escape(title) + "$"]
            elif pid is not None:
                args += ["--name", ""]
            found = [int(line) for line in self._tool_output(args, check=False).split()]
            if title is not None:
                found = [window for window in found if self.window_title(window) == title]
            return found[0] if found else None

        return wait_until(search, timeout, message=f"a window titled {title!r} of pid {pid}")

    def window_exists(self, window, visible=True):
        output = self._tool_output(["xwininfo", "-id", str(window)], check=False)
        if "Map State:" not in output:
            return False
        return not visible or "IsViewable" in output

    def active_window(self):
        """The window the window manager says has the focus (_NET_ACTIVE_WINDOW), or None."""
        text = self.property_text_of_root("_NET_ACTIVE_WINDOW")
        found = re.search(r"window id # (0x[0-9a-f]+)", text)
        return int(found.group(1), 16) if found and int(found.group(1), 16) else None

    def property_text_of_root(self, name):
        return self._tool_output(["xprop", "-root", name], check=False).strip()

    def window_title(self, window):
        output = self._tool_output(["xprop", "-id", str(window), "_NET_WM_NAME"], check=False)
        found = re.search(r'= "(.*)"$', output.strip())
        return found.group(1) if found else None

    def geometry(self, window):
        """The window's rectangle on the root window, from xwininfo, in device pixels."""
        output = self._tool_output(["xwininfo", "-id", str(window)])
        values = {}
        for key, pattern in (("x", r"Absolute upper-left X:\s+(-?\d+)"),
                             ("y", r"Absolute upper-left Y:\s+(-?\d+)"),
                             ("width", r"Width:\s+(\d+)"), ("height", r"Height:\s+(\d+)")):
            found = re.search(pattern, output)
            if not found:
                raise harness_error(f"xwininfo gave no {key} for window {window}:\n{output}")
            values[key] = int(found.group(1))
        return geometry(**values)

    def _geometry_if_there(self, window):
        """The window's geometry, or None when it went away a moment ago."""
        try:
            return self.geometry(window)
        except harness_error:
            if self.window_exists(window, visible=False):
                raise
            return None

    def wait_for_geometry(self, window, predicate, timeout=DEFAULT_TIMEOUT, message="geometry"):
        """Waits until predicate(geometry) holds; returns that geometry."""
        last = []

        def check():
            current = self.geometry(window)
            last[:] = [current]
            return current if predicate(current) else None

        try:
            return wait_until(check, timeout, message=message)
        except harness_error as failure:
            raise harness_error(f"{failure}; last geometry {last[0] if last else None}") from None

    def property_text(self, window, name):
        """xprop's line for one property of the window, e.g. '_NET_WM_STATE(ATOM) = ...'."""
        return self._tool_output(["xprop", "-id", str(window), name], check=False).strip()

    def wm_state(self, window):
        """The atoms of the window's _NET_WM_STATE, e.g. {'_NET_WM_STATE_ABOVE'}."""
        text = self.property_text(window, "_NET_WM_STATE")
        if "=" not in text:
            return set()
        return {atom.strip() for atom in text.split("=", 1)[1].split(",") if atom.strip()}

    def motif_hints(self, window):
        """_MOTIF_WM_HINTS as (flags, functions, decorations, input mode, status), or None."""
        text = self.property_text(window, "_MOTIF_WM_HINTS")
        if "=" not in text:
            return None
        return tuple(int(value, 0) for value in text.split("=", 1)[1].split(","))

    def is_decorated(self, window):
        """False when the window asks the window manager for no decorations."""
        hints = self.motif_hints(window)
        return not (hints and hints[0] & 2 and hints[2] == 0)

    def _window_tree_text(self, children_only=False):
        """xwininfo's tree of the root window. A window that goes away while xwininfo walks the
        tree fails the walk; the next walk no longer meets it."""
        args = ["xwininfo", "-root", "-children" if children_only else "-tree", "-int"]
        for attempt in range(10):
            completed = subprocess.run(args, env=self.environment(self._scratch),
                                       capture_output=True, timeout=DEFAULT_TIMEOUT)
            if completed.returncode == 0:
                return completed.stdout.decode(errors="replace")
            time.sleep(0.05)
        raise harness_error(f"{' '.join(args)} failed ({completed.returncode}): "
                            f"{completed.stderr.decode(errors='replace')}")

    def popup_windows(self):
        """Mapped override-redirect windows (menus, tooltips) as {window: geometry}."""
        popups = {}
        tree = _window_tree(self._window_tree_text(children_only=True))
        for node in tree.children:
            info = self._tool_output(["xwininfo", "-id", str(node.window)], check=False)
            if "IsViewable" in info and "Override Redirect State: yes" in info:
                shape = self._geometry_if_there(node.window)
                if not shape:
                    continue
                # GTK keeps small helper windows mapped off the screen (at -100, -100).
                on_screen = (shape.x + shape.width > 0 and shape.y + shape.height > 0
                             and shape.x < self.width and shape.y < self.height)
                if shape.width > 1 and shape.height > 1 and on_screen:
                    popups[node.window] = shape
        return popups

    def wait_for_popup(self, before=(), timeout=DEFAULT_TIMEOUT):
        """The geometry of a popup window that was not among before (a dict or ids)."""
        def check():
            fresh = [shape for window, shape in self.popup_windows().items() if window not in before]
            return fresh[0] if fresh else None

        return wait_until(check, timeout, message="a popup window (a menu)")

    # Tray.

    def tray_host_window(self):
        """The window that owns the system tray selection (trayer's)."""
        owner = self._xlib.selection_owner("_NET_SYSTEM_TRAY_S0")
        if not owner:
            raise harness_error("no tray host owns the system tray selection")
        return owner

    def tray_icons(self):
        """The geometries of the icons embedded in the tray host, in device pixels."""
        found = []
        for window in self.tray_icon_windows():
            if self.window_exists(window):
                shape = self._geometry_if_there(window)
                if shape:
                    found.append(shape)
        return found

    def tray_icon_windows(self):
        """The icon windows that trayer has embedded, in the panel's order."""
        tree = _window_tree(self._window_tree_text())
        panels = [node for node in tree.walk() if node.name == "panel" and node.class_name == "trayer"]
        icons = []
        for panel in panels:
            # trayer puts a socket of its own around each embedded icon.
            for socket in panel.children:
                icons += [icon.window for icon in socket.children]
        return icons

    def wait_for_tray_icons(self, count, timeout=DEFAULT_TIMEOUT):
        """Waits until exactly count icons are shown in the tray; returns their geometries."""
        found = []

        def check():
            found[:] = self.tray_icons()
            return len(found) == count

        wait_until(check, timeout, message=f"{count} tray icon(s)")
        return list(found)

    # Pointer and screen.

    def move_pointer(self, x, y):
        self._run_tool(["xdotool", "mousemove", str(x), str(y)])

    def click(self, x, y, button=1, repeat=1):
        self._run_tool(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat),
                        "--delay", "80", str(button)])

    def press(self, x, y, button=1):
        self._run_tool(["xdotool", "mousemove", str(x), str(y), "mousedown", str(button)])

    def release(self, button=1):
        self._run_tool(["xdotool", "mouseup", str(button)])

    def drag(self, start, end, window, button=1, steps=10, timeout=DEFAULT_TIMEOUT):
        """Presses at start, moves to end in steps, releases there. The button stays held at
        the first step until the window follows the pointer: the program begins the window
        manager's move when its page has seen the press, which on a busy machine may be a good
        while later, and only while the button is held."""
        before = self.geometry(window)
        points = [(start[0] + (end[0] - start[0]) * step // steps,
                   start[1] + (end[1] - start[1]) * step // steps) for step in range(1, steps + 1)]
        self.press(start[0], start[1], button)
        nudges = iter(range(1 << 30))

        def followed():
            # A move follows motions only: the pointer goes to and fro by a pixel meanwhile.
            self.move_pointer(points[0][0] + next(nudges) % 2, points[0][1])
            return self.geometry(window) != before

        try:
            wait_until(followed, timeout, interval=0.05, message="the window to follow the pointer")
        finally:
            for point in points:
                self.move_pointer(*point)
            self.release(button)

    def key(self, *names):
        """Sends key presses and releases one after another, e.g. "Escape"."""
        self._run_tool(["xdotool", "key", *names])

    def pointer(self):
        output = self._tool_output(["xdotool", "getmouselocation", "--shell"])
        values = dict(line.split("=", 1) for line in output.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def screenshot(self, path=None):
        """The whole screen as a screen_image; saved as PNG at path when one is given."""
        target = path or os.path.join(self._scratch, f"screen-{time.monotonic_ns()}.png")
        self._run_tool(["import", "-window", "root", target], extra_env=_IMAGE_TOOL_ENVIRONMENT)
        return screen_image.load(target)

    # Tools.

    def _spawn(self, args):
        process = subprocess.Popen(args, env=self.environment(self._scratch), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        self._processes.append(process)
        return process

    def _run_tool(self, args, timeout=DEFAULT_TIMEOUT, extra_env=None):
        completed = subprocess.run(args, env=self.environment(self._scratch, extra=extra_env),
                                   capture_output=True, timeout=timeout)
        if completed.returncode != 0:
            raise harness_error(f"{' '.join(args)} failed ({completed.returncode}): "
                                f"{completed.stderr.decode(errors='replace')}")
        return completed.stdout.decode(errors="replace")

    def _tool_output(self, args, check=True, timeout=DEFAULT_TIMEOUT):
        completed = subprocess.run(args, env=self.environment(self._scratch), capture_output=True,
                                   timeout=timeout)
        if check and completed.returncode != 0:
            raise harness_error(f"{' '.join(args)} failed ({completed.returncode}): "
                                f"{completed.stderr.decode(errors='replace')}")
        return completed.stdout.decode(errors="replace")


_XORG_DUMMY_CONFIG = """\
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual {width} {height}
    EndSubSection
EndSection
"""


class _window_tree:
    """xwininfo's -tree output as nested nodes."""

    _line = re.compile(r'^(\s*)(\d+) (?:"(.*?)"|\(has no name\)): \((?:"(.*?)" "(.*?)")?\)')

    def __init__(self, text):
        self.window, self.name, self.class_name, self.children = 0, None, None, []
        stack = [(-1, self)]
        for line in text.splitlines():
            found = self._line.match(line)
            if not found:
                continue
            node = _window_tree.__new__(_window_tree)
            node.window = int(found.group(2))
            node.name = found.group(3)
            node.class_name = found.group(5)
            node.children = []
            depth = len(found.group(1))
            while stack[-1][0] >= depth:
                stack.pop()
            stack[-1][1].children.append(node)
            stack.append((depth, node))

    def walk(self):
        for child in self.children:
            yield child
            yield from child.walk()


class screen_image:
    """A screenshot's pixels, read through ImageMagick into plain RGB."""

    def __init__(self, path, width, height, pixels):
        self.path = path
        self.width = width
        self.height = height
        self._pixels = pixels

    @classmethod
    def load(cls, path):
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                              env=dict(os.environ, **_IMAGE_TOOL_ENVIRONMENT), check=True,
                              timeout=DEFAULT_TIMEOUT).stdout
        fields = []
        position = 0
        # A binary PPM: "P6", width, height, maximum, each separated by white space.
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        position += 1
        if fields[0] != b"P6":
            raise harness_error(f"{path} did not convert to a binary PPM")
        width, height = int(fields[1]), int(fields[2])
        return cls(path, width, height, data[position:position + width * height * 3])

    def pixel(self, x, y):
        """(red, green, blue) at the device pixel (x, y)."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"({x}, {y}) lies outside the {self.width} x {self.height} screen")
        offset = (y * self.width + x) * 3
        return tuple(self._pixels[offset:offset + 3])


def colour_of(text):
    """'#2080ff' as (32, 128, 255)."""
    text = text.lstrip("#")
    return tuple(int(text[index:index + 2], 16) for index in (0, 2, 4))


def close_to(colour, expected, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class desktop_test_case(unittest.TestCase):
    """One desktop per test class; a fresh home per test, and every program started through
    launch() stopped after it. The next test starts with an empty tray."""

    root_colour = "#2080ff"
    # Set by subclasses to the program's path; without it the class is skipped.
    program = ""
    # More of desktop_session's settings, such as monitors.
    session_options = {}

    @classmethod
    def setUpClass(cls):
        if not cls.program or not os.access(cls.program, os.X_OK):
            raise unittest.SkipTest(f"{cls.__name__} has no program to run")
        cls.session = desktop_session(root_colour=cls.root_colour, **cls.session_options).start()

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def setUp(self):
        self.home = self.session.make_home()
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()
        self.session.wait_for_tray_icons(0)
        # GLib's critical warnings name a misuse of GTK somewhere; a normal run prints none.
        for program in self.programs:
            self.assertEqual(program.critical_warnings(), [],
                             f"{program.args[0]} printed critical warnings")

    def launch(self, args, home=None, **options):
        program = self.session.launch(args, home or self.home, **options)
        self.programs.append(program)
        return program

    def assert_pointer_does_not_carry(self, window, before, places, settle):
        """After a click: with no button held, the pointer moving on over the places must not
        carry the window along from where it was (before).

        settle(): returns once the program has handled the click and the window manager the
        pointer's motions, or fails; a request made through the program after the motions
        serves, as the window manager handles requests in order."""
        for place in places:
            self.session.move_pointer(*place)
        settle()
        self.assertEqual(self.session.geometry(window), before)
