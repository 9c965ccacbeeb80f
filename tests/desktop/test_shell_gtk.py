"""The GTK shell on a real X desktop, driven through the probe program.

Needs SHELL_PROBE (the probe's path); CTest sets it.
"""

import http.server
import json
import os
import threading
import unittest

from harness import (close_to, colour_of, desktop_session, desktop_test_case, geometry,
                     harness_error, private_network, wait_until)

PROBE = os.environ.get("SHELL_PROBE", "")
TITLE = "Shell probe"
ROOT_COLOUR = "#2080ff"
CARD_COLOUR = (240, 236, 224)
START_TIMEOUT = 60


def reports(probe):
    """The page's reports so far, by name: the arguments of its "report" commands."""
    found = {}
    for line in probe.stdout_lines():
        if line.startswith("command report "):
            message = json.loads(line[len("command report "):])
            found[message["what"]] = message["value"]
    return found


# A page of another origin that tries the shell's channel: it has no invoke key to give, so
# it sends the five window commands with none, and tells its own server what it found.
FOREIGN_PAGE = b"""<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>Shell probe</title></head>
<body style="background: rgb(200, 40, 40)">
<script>
"use strict";
const handlers = window.webkit && window.webkit.messageHandlers;
const channel = handlers && handlers.shell_ipc;
const found = { bridge: typeof window.__shell_ipc, host: typeof window.nativeHost, answers: [] };
const commands = [["start_drag", {}], ["set_height", { height: 100 }], ["close_window", {}],
                  ["resize_window", { isConcise: true }], ["toggle_always_on_top", { isPinned: false }]];
async function tryAll() {
  for (const [cmd, args] of commands) {
    const timer = new Promise((resolve) => setTimeout(() => resolve("unanswered"), 500));
    const sent = channel ? channel.postMessage(JSON.stringify({ cmd, args })) : Promise.resolve("no channel");
    found.answers.push(String(await Promise.race([sent, timer])));
  }
  await fetch("/report", { method: "POST", body: JSON.stringify(found) });
}
tryAll();
</script></body></html>
"""


class loopback_page_server:
    """An http server on 127.0.0.1 port 80, the one a page at http://solvane.localhost reaches,
    in a private network of its own: the machine's port 80 may be anyone's. Programs that are
    to reach it are launched with network=server.network."""

    def __init__(self):
        self.network = private_network()
        self.requests = []
        self.reports = []
        self._changed = threading.Condition()
        owner = self

        class handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                owner._record(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(FOREIGN_PAGE)))
                self.end_headers()
                self.wfile.write(FOREIGN_PAGE)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                owner._record(self.path, json.loads(body))
                self.send_response(204)
                self.end_headers()

            def log_message(self, *arguments):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 80), handler,
                                                       bind_and_activate=False)
        self._server.socket.close()
        self._server.socket = self.network.listening_socket("127.0.0.1", 80)
        self._server.server_name, self._server.server_port = "127.0.0.1", 80
        self._server.server_activate()
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def _record(self, path, report=None):
        with self._changed:
            self.requests.append(path)
            if report is not None:
                self.reports.append(report)
            self._changed.notify_all()

    def wait_for_report(self, timeout=START_TIMEOUT):
        with self._changed:
            if not self._changed.wait_for(lambda: self.reports, timeout):
                raise harness_error("the foreign page sent no report")
            return self.reports[0]

    def stop(self):
        self._server.shutdown()
        self._server.server_close()
        self.network.close()


class probe_test(desktop_test_case):
    """One desktop per test class; a fresh home and probe per test."""

    program = PROBE
    root_colour = ROOT_COLOUR
    scale = 1

    def start_probe(self, home=None, extra=None, network=None):
        extra = dict(extra or {})
        if self.scale != 1:
            extra["GDK_SCALE"] = str(self.scale)
        probe = self.launch([PROBE], home, extra_env=extra, network=network)
        probe.wait_for_line(r'"what":"ready"', timeout=START_TIMEOUT)
        window = self.session.find_window(title=TITLE, pid=probe.pid)
        return probe, window

    def control(self, probe, line):
        """Sends a control line and waits for the probe to have carried it out."""
        count = probe.line_count()
        probe.send(line)
        verb = line.split()[0]
        return probe.wait_for_line(rf"^control {verb} (done|failed.*)$", after=count).group(1)

    def query_state(self, probe):
        """The probe's answer to "state". It comes once the program has handled everything
        that reached it before."""
        count = probe.line_count()
        probe.send("state")
        return json.loads(probe.wait_for_line(r"^state (.*)$", after=count).group(1))

    def wait_for_card(self, window):
        """A screenshot once the page has painted the card."""
        shape = self.session.geometry(window)
        centre = (shape.x + shape.width // 2, shape.y + shape.height // 2)
        return wait_until(
            lambda: (lambda image: image if close_to(image.pixel(*centre), CARD_COLOUR) else None)(
                self.session.screenshot()),
            START_TIMEOUT, interval=0.3, message="the card to be painted")


class window_tests(probe_test):

    def test_window_has_the_configured_size_without_decorations_above_others(self):
        probe, window = self.start_probe()
        shape = self.session.geometry(window)
        self.assertEqual((shape.width, shape.height), (350, 420))
        self.assertFalse(self.session.is_decorated(window))
        state = self.session.wm_state(window)
        self.assertIn("_NET_WM_STATE_ABOVE", state)
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        self.assertEqual(self.session.window_title(window), TITLE)
        self.assertIn("_NET_WM_ICON(CARDINAL)", self.session.property_text(window, "_NET_WM_ICON"))
        wait_until(lambda: self.session.active_window() == window, message="the card focused")

    def test_user_cannot_resize_the_window(self):
        probe, window = self.start_probe()
        hints = self.session.property_text(window, "WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: 350 by 420", hints)
        self.assertIn("program specified maximum size: 350 by 420", hints)

    def test_desktop_shows_where_the_page_paints_nothing(self):
        probe, window = self.start_probe()
        image = self.wait_for_card(window)
        shape = self.session.geometry(window)
        # The page leaves a 10 px margin and rounds the card's corners.
        for x, y in ((shape.x + 2, shape.y + 2), (shape.x + shape.width - 3, shape.y + 2),
                     (shape.x + 12, shape.y + 12), (shape.x + 2, shape.y + shape.height - 3)):
            self.assertTrue(close_to(image.pixel(x, y), colour_of(ROOT_COLOUR)),
                            f"pixel at ({x}, {y}) is {image.pixel(x, y)}")
        self.assertTrue(close_to(image.pixel(shape.x + 175, shape.y + 300), CARD_COLOUR))

    def test_page_commands_reach_the_handler_and_answers_come_back_as_plain_values(self):
        probe, window = self.start_probe()
        found = reports(probe)
        self.assertEqual(found["echo"], {"resolved": True, "value": {"number": 7, "text": "héllo"}})
        self.assertEqual(found["fail"],
                         {"resolved": False, "type": "string", "value": "the probe refuses this"})
        self.assertEqual(found["unknown"], {"resolved": False, "type": "string",
                                            "value": "Command no_such_command not found"})
        self.assertEqual(found["origin"], "solvane://localhost")
        self.assertIn('command echo {"number":7,"text":"héllo"}', probe.stdout_lines())
        self.assertEqual(found["later"], {"resolved": True, "value": {"text": "from a worker"}})

    def test_a_message_without_the_invoke_key_gets_no_answer(self):
        probe, window = self.start_probe()
        # The shell releases the reply unanswered; WebKit then settles the sender's promise with
        # no value at all, so nothing of the command's answer reaches it.
        self.assertEqual(reports(probe)["forged"], "answered undefined")
        self.assertIn("shell: dropped a command request from solvane://localhost without the "
                      "invoke key", probe.stderr_lines())
        self.assertEqual(sum(line.startswith("command echo ") for line in probe.stdout_lines()), 1)

    def test_the_page_origin_s_own_files_carry_their_content_type(self):
        probe, window = self.start_probe()
        self.assertEqual(reports(probe)["fetched"], {"type": "text/css", "blob": "text/css"})

    def serve_foreign_page(self):
        if os.geteuid() != 0:
            self.skipTest("a private network with its own port 80 needs root")
        server = loopback_page_server()
        self.addCleanup(server.stop)
        return server

    def test_the_page_cannot_take_the_window_to_another_origin(self):
        server = self.serve_foreign_page()
        probe, window = self.start_probe(extra={"SHELL_PROBE_LEAVE_TO": "http://solvane.localhost/"},
                                         network=server.network)
        probe.wait_for_line(r'"what":"stayed"', timeout=START_TIMEOUT)
        self.assertEqual(reports(probe)["stayed"], "solvane://localhost/index.html")
        self.assertIn("shell: refused a navigation to http://solvane.localhost/",
                      probe.stderr_lines())
        self.assertEqual(server.requests, [])

    def test_a_start_page_of_another_origin_gets_no_bridge_and_no_commands(self):
        # The plain-http form of the page origin is a loopback address that anything may serve.
        server = self.serve_foreign_page()
        probe = self.launch([PROBE], extra_env={"SHELL_PROBE_URL": "http://solvane.localhost/"},
                            network=server.network)
        window = self.session.find_window(title=TITLE, pid=probe.pid, timeout=START_TIMEOUT)
        found = server.wait_for_report()
        self.assertEqual(found["bridge"], "undefined")
        self.assertEqual(found["host"], "undefined")
        self.assertEqual(found["answers"], ["undefined"] * 5)
        dropped = ("shell: dropped a command request from http://solvane.localhost without the "
                   "invoke key")
        # The page gives up on an answer after a while; the shell's line may come after that.
        wait_until(lambda: probe.stderr_lines().count(dropped) >= 5, START_TIMEOUT,
                   message="the shell's five lines on the dropped requests")
        self.assertEqual(probe.stderr_lines().count(dropped), 5)
        self.assertFalse(any(line.startswith("command ") for line in probe.stdout_lines()))
        shape = self.session.geometry(window)
        self.assertEqual((shape.width, shape.height), (350, 420))
        self.assertIn("_NET_WM_STATE_ABOVE", self.session.wm_state(window))
        self.assertTrue(probe.running())

    def test_shell_window_commands_are_refused_to_the_page(self):
        probe, window = self.start_probe()
        self.assertEqual(reports(probe)["acl"], {
            "resolved": False, "type": "string",
            "value": "Command plugin:window|set_size not allowed by ACL"})
        self.assertFalse(any("set_size" in line for line in probe.stdout_lines()
                             if line.startswith("command plugin")))
        shape = self.session.geometry(window)
        self.assertEqual((shape.width, shape.height), (350, 420))

    def test_local_storage_survives_a_restart(self):
        probe, window = self.start_probe()
        self.assertIsNone(reports(probe)["stored"])
        self.assertEqual(self.control(probe, "close"), "done")
        self.assertEqual(probe.wait(), 0)
        second, window = self.start_probe()
        stored = reports(second)["stored"]
        self.assertIsInstance(stored, str)
        self.assertTrue(stored.startswith("kept "), stored)
        # The web view's data lives in a folder named by the identifier in the user's data folder.
        self.assertTrue(os.path.isdir(os.path.join(
            self.home, "data", "com.kestrovin.shellprobe", "localstorage")))

    def test_size_position_and_stacking_from_another_thread(self):
        probe, window = self.start_probe()
        self.assertEqual(self.control(probe, "position 100 50"), "done")
        self.session.wait_for_geometry(window, lambda shape: (shape.x, shape.y) == (100, 50),
                                       message="the window at (100, 50)")
        self.assertEqual(self.control(probe, "size 320 200"), "done")
        self.session.wait_for_geometry(
            window, lambda shape: (shape.x, shape.y, shape.width, shape.height) == (100, 50, 320, 200),
            message="320 x 200 with the top-left corner kept")
        self.assertEqual(self.control(probe, "size 500 600"), "done")
        self.session.wait_for_geometry(window, lambda shape: (shape.width, shape.height) == (500, 600),
                                       message="500 x 600")
        self.assertEqual(self.control(probe, "topmost 0"), "done")
        wait_until(lambda: "_NET_WM_STATE_ABOVE" not in self.session.wm_state(window),
                   message="the window out of the always-on-top band")
        # Setting, not flipping: the same value twice leaves the window on top.
        self.control(probe, "topmost 1")
        self.control(probe, "topmost 1")
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.session.wm_state(window),
                   message="the window back on top")
        # The window manager handles requests in order: once a later move is done, so is the
        # second request.
        self.control(probe, "position 110 60")
        self.session.wait_for_geometry(window, lambda shape: (shape.x, shape.y) == (110, 60),
                                       message="the window at (110, 60)")
        self.assertIn("_NET_WM_STATE_ABOVE", self.session.wm_state(window))

    def test_queries_answer_from_another_thread(self):
        probe, window = self.start_probe()
        state = self.query_state(probe)
        self.assertEqual(state["size"], [350 * self.scale, 420 * self.scale])
        self.assertEqual(state["scale"], float(self.scale))
        self.assertTrue(state["visible"])
        self.assertEqual(state["monitor"]["size"], [self.session.width, self.session.height])
        self.assertEqual(state["monitor"]["scale"], float(self.scale))

    def test_width_read_right_after_it_was_set(self):
        # The page sends its two size commands back to back; the second keeps the first's width.
        probe, window = self.start_probe()
        self.wait_for_card(window)
        before = self.session.geometry(window)
        count = probe.line_count()
        self.session.click(before.x + 60, before.y + 50)
        probe.wait_for_line(r'"what":"resized"', after=count)
        self.assertEqual(reports(probe)["resized"], True)
        self.session.wait_for_geometry(
            window, lambda shape: (shape.x, shape.y, shape.width, shape.height)
            == (before.x, before.y, 320, 300), message="320 x 300 at the same corner")

    def test_a_huge_size_gives_the_largest_window_x_holds_and_the_card_comes_back(self):
        probe, window = self.start_probe()
        self.control(probe, "position 200 120")
        self.session.wait_for_geometry(window, lambda shape: (shape.x, shape.y) == (200, 120))
        # X's 16-bit lengths would wrap 1e6 and 70000 into sizes that put the card off the screen.
        # The window manager may push so tall a window up; a normal height brings it back.
        for height in (1e6, 70000, 1000):
            self.control(probe, f"size 350 {height}")
            self.session.wait_for_geometry(
                window, lambda shape: (shape.x, shape.width, shape.height) == (
                    200, 350, min(height, 32767)),
                message=f"the window {height} high, or the tallest that X holds")
            self.control(probe, "size 350 300")
            self.session.wait_for_geometry(
                window, lambda shape: shape == geometry(200, 120, 350, 300),
                message="the card 300 high where it was")
        self.wait_for_card(window)

    def test_hidden_window_comes_back_where_it_was(self):
        probe, window = self.start_probe()
        self.control(probe, "position 200 120")
        self.session.wait_for_geometry(window, lambda shape: (shape.x, shape.y) == (200, 120))
        self.control(probe, "hide")
        wait_until(lambda: not self.session.window_exists(window), message="the window hidden")
        self.assertTrue(probe.running())
        self.control(probe, "show")
        wait_until(lambda: self.session.window_exists(window), message="the window shown")
        self.session.wait_for_geometry(window, lambda shape: (shape.x, shape.y) == (200, 120))
        self.assertIn("_NET_WM_STATE_ABOVE", self.session.wm_state(window))
        self.control(probe, "focus")
        wait_until(lambda: self.session.active_window() == window, message="the card focused")

    def test_pressing_and_dragging_the_card_moves_the_window(self):
        probe, window = self.start_probe()
        self.wait_for_card(window)
        # Each press of a drag reaches the page as a pointer press, also right after a move that
        # the window manager ended.
        for drag, offset in enumerate(((200, 100), (-150, 50), (100, -120), (-150, -30)), 1):
            before = self.session.geometry(window)
            start = (before.x + 175, before.y + 250)
            self.session.drag(start, (start[0] + offset[0], start[1] + offset[1]), window)
            self.session.wait_for_geometry(
                window, lambda shape: (shape.x, shape.y) == (before.x + offset[0],
                                                             before.y + offset[1]),
                message=f"the window moved by {offset} with the pointer")
            self.assertEqual(sum(line.startswith("command start_drag")
                                 for line in probe.stdout_lines()), drag)

    def test_a_quick_click_leaves_the_window_where_it_is(self):
        probe, window = self.start_probe()
        self.wait_for_card(window)
        before = self.session.geometry(window)
        count = probe.line_count()
        self.session.click(before.x + 175, before.y + 250)
        probe.wait_for_line(r"^command start_drag", after=count)
        self.query_state(probe)

        def settle():
            # Asked for after the pointer's motions, so handled after them.
            self.assertEqual(self.control(probe, "topmost 0"), "done")
            wait_until(lambda: "_NET_WM_STATE_ABOVE" not in self.session.wm_state(window),
                       message="the window out of the always-on-top band")

        self.assert_pointer_does_not_carry(
            window, before, [(before.x + 400, before.y + 350), (before.x + 450, before.y + 380)],
            settle)

    def test_closing_the_window_ends_the_program_and_removes_the_tray_icon(self):
        probe, window = self.start_probe()
        self.session.wait_for_tray_icons(1)
        self.wait_for_card(window)
        shape = self.session.geometry(window)
        self.session.click(shape.x + 160, shape.y + 50)
        self.session.wait_for_tray_icons(0)
        self.assertNotIn("exit 0", probe.stdout_lines(), "the tray icon stayed until the loop ended")
        self.assertEqual(probe.wait(), 0)
        self.assertIn("exit 0", probe.stdout_lines())


class tray_tests(probe_test):

    def tray_icon(self):
        icons = self.session.wait_for_tray_icons(1)
        icon = icons[0]
        return icon.x + icon.width // 2, icon.y + icon.height // 2

    def test_left_click_gives_press_then_release_toggles_and_opens_the_menu(self):
        probe, window = self.start_probe()
        x, y = self.tray_icon()
        popups = self.session.popup_windows()
        count = probe.line_count()
        self.session.click(x, y, button=1)
        probe.wait_for_line(r"^tray click left up", after=count)
        events = [line for line in probe.stdout_lines()[count:] if line.startswith("tray ")]
        self.assertTrue(events[0].startswith("tray click left down at "), events)
        self.assertTrue(events[1].startswith("tray click left up at "), events)
        wait_until(lambda: not self.session.window_exists(window), message="the card hidden")
        menu = self.session.wait_for_popup(popups)
        # Choose the second entry, "Quit".
        self.session.click(menu.x + menu.width // 2, menu.y + menu.height * 3 // 4)
        probe.wait_for_line(r"^menu quit$", after=count)
        self.assertEqual(probe.wait(), 0)
        self.session.wait_for_tray_icons(0)

    def test_right_click_opens_the_menu_without_toggling(self):
        probe, window = self.start_probe()
        x, y = self.tray_icon()
        popups = self.session.popup_windows()
        count = probe.line_count()
        self.session.click(x, y, button=3)
        probe.wait_for_line(r"^tray click right up", after=count)
        events = [line for line in probe.stdout_lines()[count:] if line.startswith("tray ")]
        self.assertTrue(events[0].startswith("tray click right down"), events)
        menu = self.session.wait_for_popup(popups)
        self.assertTrue(self.session.window_exists(window))
        # The first entry, "Show/Hide Widget", hides the card.
        self.session.click(menu.x + menu.width // 2, menu.y + menu.height // 4)
        probe.wait_for_line(r"^menu show$", after=count)
        wait_until(lambda: not self.session.window_exists(window), message="the card hidden")

    def test_double_click_is_reported(self):
        # The menu would take the pointer after the first release, so it stays off the left button.
        probe, window = self.start_probe(extra={"SHELL_PROBE_LEFT_MENU": "0"})
        x, y = self.tray_icon()
        popups = self.session.popup_windows()
        count = probe.line_count()
        self.session.click(x, y, button=1, repeat=2)
        probe.wait_for_line(r"^tray double_click left", after=count)
        events = [line.split(" at ")[0] for line in probe.stdout_lines()[count:]
                  if line.startswith("tray ")]
        self.assertEqual(events, ["tray click left down", "tray click left up",
                                  "tray click left down", "tray double_click left none",
                                  "tray click left up"])
        self.assertEqual(self.session.popup_windows().keys(), popups.keys())


class scaled_window_tests(probe_test):
    scale = 2

    def test_window_has_twice_the_configured_size_in_device_pixels(self):
        probe, window = self.start_probe()
        shape = self.session.geometry(window)
        self.assertEqual((shape.width, shape.height), (700, 840))
        self.control(probe, "position 100 50")
        self.session.wait_for_geometry(window, lambda shape: (shape.x, shape.y) == (200, 100),
                                       message="the window at (200, 100) device pixels")
        self.control(probe, "size 320 200")
        self.session.wait_for_geometry(window, lambda shape: (shape.width, shape.height) == (640, 400),
                                       message="640 x 400 device pixels")

    def test_queries_answer_in_device_pixels(self):
        window_tests.test_queries_answer_from_another_thread(self)

    def test_transparent_corners_at_scale_two(self):
        probe, window = self.start_probe()
        image = self.wait_for_card(window)
        shape = self.session.geometry(window)
        self.assertTrue(close_to(image.pixel(shape.x + 4, shape.y + 4), colour_of(ROOT_COLOUR)))
        self.assertTrue(close_to(image.pixel(shape.x + 350, shape.y + 600), CARD_COLOUR))


class no_display_tests(unittest.TestCase):

    def test_without_a_display_the_program_ends_with_status_101(self):
        if not PROBE or not os.access(PROBE, os.X_OK):
            self.skipTest("SHELL_PROBE does not name the probe program")
        session = desktop_session(window_manager=False, compositor=False, tray_host=False)
        # No X server is started: the session only provides the isolated home and environment.
        try:
            home = session.make_home()
            # The backend's text inside the shell's debug form, its inner quotes escaped.
            rows = ((None, 'Runtime(CreateEventLoop("cannot open the X display: DISPLAY is not '
                           'set"))'),
                    (":987", 'Runtime(CreateEventLoop("cannot open the X display \\":987\\": '
                             'the display is unreachable"))'),
                    # Bytes that are not UTF-8, an 8-bit control sequence introducer and an
                    # overlong quote among them, are written by their values.
                    ("\udc9b31mX\udcc0\udca2", 'Runtime(CreateEventLoop("cannot open the X '
                     'display \\"\\x9b31mX\\xc0\\xa2\\": the display is unreachable"))'))
            for display, message in rows:
                with self.subTest(display=display):
                    extra = {"DISPLAY": display} if display else None
                    probe = session.launch([PROBE], home, display=False, extra_env=extra)
                    self.assertEqual(probe.wait(), 101)
                    self.assertIn(message, probe.stderr_text())
                    self.assertNotIn("\ufffd", probe.stderr_text(), "not UTF-8")
                    self.assertNotIn("setup done", probe.stdout_lines())
        finally:
            session.stop()


if __name__ == "__main__":
    unittest.main()
