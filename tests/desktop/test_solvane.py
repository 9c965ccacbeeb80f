"""The real program on an X desktop: placement, the card's controls, the tray, and its ways out.

Needs SOLVANE_PROGRAM (the program's path); CTest sets it.
"""

import os
import socket
import threading
import unittest

from harness import close_to, colour_of, desktop_test_case, geometry, wait_until

PROGRAM = os.environ.get("SOLVANE_PROGRAM", "")
TITLE = "Solvane"
ROOT_COLOUR = "#20c040"
CARD_COLOUR = colour_of("#f4f1e8")
DARK_CARD_COLOUR = colour_of("#1a1a1a")
START_TIMEOUT = 60

# Places on the card in CSS pixels from the window's top-left corner (the page's own layout).
PIN_TOGGLE = (185, 48)
THEME_TOGGLE = (257, 48)
DOTS = (301, 48)
SIZE_DOT = (294, 48)
CLOSE_DOT = (308, 48)
CONCISE_DOTS = (275, 42)
CONCISE_SIZE_DOT = (268, 42)
ROW_LABEL = (60, 225)
ADD_EVENT = (125, 292)
CANCEL = (151, 394)
ABOVE = "_NET_WM_STATE_ABOVE"
# The header's last line, "of the year.", lies in these rows; set in Crimson Pro it ends near
# x = 190, in the generic serif face near 258.
HEADER_LAST_LINE_ROWS = range(145, 190)
HEADER_COLOUR = colour_of("#7b7167")


class loopback_proxy:
    """A loopback port that takes every connection and counts it. It closes each one at once (a
    proxy through which every request fails), or, silent, holds it open and never says a word (a
    firewall that drops packets, a captive portal, a proxy that hangs)."""

    def __init__(self, silent=False):
        self._socket = socket.create_server(("127.0.0.1", 0))
        self._socket.settimeout(0.2)
        self.url = f"http://127.0.0.1:{self._socket.getsockname()[1]}"
        self._silent = silent
        self._held = []
        self._lock = threading.Lock()
        self._connections = 0
        self._stopping = False
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stopping:
            try:
                connection, _ = self._socket.accept()
            except OSError:
                continue
            if self._silent:
                self._held.append(connection)
            else:
                connection.close()
            with self._lock:
                self._connections += 1

    def connections(self):
        with self._lock:
            return self._connections

    def stop(self):
        self._stopping = True
        self._thread.join(5)
        for connection in self._held:
            connection.close()
        self._socket.close()


def every_proxy_variable(url):
    names = ("HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY")
    variables = {name: url for name in names + tuple(name.lower() for name in names)}
    variables.update({"NO_PROXY": "", "no_proxy": ""})
    return variables


class solvane_test(desktop_test_case):
    """One desktop per test class; a fresh home and program per test."""

    program = PROGRAM
    root_colour = ROOT_COLOUR
    scale = 1

    def start(self, home=None, extra=None, size=(350, 345), card=CARD_COLOUR, command=None):
        """Starts the card and waits until the page's first commands have sized it."""
        extra = dict(extra or {})
        if self.scale != 1:
            extra["GDK_SCALE"] = str(self.scale)
        program = self.launch(command or [PROGRAM], home, extra_env=extra)
        window = self.session.find_window(title=TITLE, pid=program.pid, timeout=START_TIMEOUT)
        shape = self.wait_for_size(window, size)
        self.session.wait_for_tray_icons(1)
        # Presses reach the page only once it has painted the card.
        # Inside the card's left padding, where nothing but its background is drawn.
        inside = (shape.x + self.device(25), shape.y + shape.height // 2)
        wait_until(lambda: close_to(self.session.screenshot().pixel(*inside), card),
                   START_TIMEOUT, interval=0.3, message="the card to be painted")
        return program, window

    def device(self, length):
        return round(length * self.scale)

    def wait_for_size(self, window, size):
        width, height = (self.device(length) for length in size)
        return self.session.wait_for_geometry(
            window, lambda shape: (shape.width, shape.height) == (width, height),
            timeout=START_TIMEOUT, message=f"a {width} x {height} window")

    def on_card(self, window, place):
        shape = self.session.geometry(window)
        return shape.x + self.device(place[0]), shape.y + self.device(place[1])

    def click_dot(self, window, dots, dot):
        """The coloured dots show only while the pointer is over the grey ones."""
        self.session.move_pointer(*self.on_card(window, dots))
        self.session.click(*self.on_card(window, dot))

    def tray_icon(self):
        icon = self.session.wait_for_tray_icons(1)[0]
        return icon.x + icon.width // 2, icon.y + icon.height // 2

    def choose_from_tray_menu(self, position):
        """Opens the tray menu with the right button and clicks an entry (0, 1 or 2 from the top)."""
        popups = self.session.popup_windows()
        self.session.click(*self.tray_icon(), button=3)
        menu = self.session.wait_for_popup(popups)
        self.session.click(menu.x + menu.width // 2, menu.y + menu.height * (2 * position + 1) // 6)
        return menu

    def wait_for_menu_closed(self, menu):
        # Until the menu has gone it holds the pointer, and a click meant for the card closes it.
        wait_until(lambda: menu not in self.session.popup_windows().values(),
                   message="the tray menu closed")

    def drag_by(self, window, offset):
        """Drags the card by its row label; the card's geometry once it has moved by offset."""
        before = self.session.geometry(window)
        start = self.on_card(window, ROW_LABEL)
        self.session.drag(start, (start[0] + offset[0], start[1] + offset[1]), window)
        return self.session.wait_for_geometry(
            window, lambda shape: (shape.x, shape.y) == (before.x + offset[0],
                                                         before.y + offset[1]),
            message=f"the card moved by {offset} with the pointer")

    def drag_four_times_in_a_row(self, window):
        # The window manager takes the release that ends a move; every drag must still start one.
        for offset in ((-300, 150), (-200, 100), (250, -100), (200, -150)):
            self.drag_by(window, offset)

    def toggle_pin_and_wait(self, window):
        """Unpins the card through its toggle. The window manager handles requests in order, so
        once the card has left the top band, every move the program asked for before is done,
        and the pointer's motions before the click too. While a move of the card goes on, the
        window manager takes the click, and the card stays pinned."""
        self.session.click(*self.on_card(window, PIN_TOGGLE))
        wait_until(lambda: ABOVE not in self.session.wm_state(window), message="the card unpinned")

    def wait_for_exit(self, program):
        # The icon goes as soon as the exit begins; the program itself stays a second longer, for
        # the page's storage to be written.
        self.session.wait_for_tray_icons(0)
        self.assertTrue(program.running(), "the tray icon stayed until the program had ended")
        return program.wait(START_TIMEOUT)


class card_tests(solvane_test):

    def test_the_card_sits_at_the_top_right_undecorated_above_others_and_transparent(self):
        program, window = self.start()
        shape = self.session.geometry(window)
        self.assertEqual((shape.x, shape.y), (1920 - 370, 20))
        self.assertIn(ABOVE, self.session.wm_state(window))
        self.assertFalse(self.session.is_decorated(window))

        def painted():
            image = self.session.screenshot()
            corner = image.pixel(shape.x + 3, shape.y + 3)
            card = image.pixel(shape.x + 175, shape.y + 300)
            return close_to(corner, colour_of(ROOT_COLOUR)) and close_to(card, CARD_COLOUR)

        wait_until(painted, START_TIMEOUT, interval=0.3,
                   message="the desktop in the margin and the card inside it")

    def test_the_size_dot_switches_the_concise_layout_and_back(self):
        program, window = self.start()
        before = self.session.geometry(window)
        self.click_dot(window, DOTS, SIZE_DOT)
        concise = self.wait_for_size(window, (320, 135))
        self.assertEqual((concise.x, concise.y), (before.x, before.y))
        self.click_dot(window, CONCISE_DOTS, CONCISE_SIZE_DOT)
        self.wait_for_size(window, (350, 345))

    def test_the_pin_toggle_takes_the_card_out_of_the_top_band_and_back(self):
        program, window = self.start()
        self.session.click(*self.on_card(window, PIN_TOGGLE))
        wait_until(lambda: ABOVE not in self.session.wm_state(window), message="the card unpinned")
        self.session.click(*self.on_card(window, PIN_TOGGLE))
        wait_until(lambda: ABOVE in self.session.wm_state(window), message="the card pinned again")

    def test_dragging_the_card_moves_the_window(self):
        program, window = self.start()
        self.drag_four_times_in_a_row(window)

    def open_the_form_of_a_low_card(self, window):
        """Drags the card so low that its open event form does not fit below its top, then
        opens the form; the card's geometry before it opened."""
        low = self.drag_by(window, (-400, 660))
        self.session.click(*self.on_card(window, ADD_EVENT))
        self.session.wait_for_geometry(
            window, lambda shape: shape.height == 460 and shape.y < low.y
            and shape.y + shape.height <= self.session.height,
            message="the open card pushed up onto the screen by the window manager")
        return low

    def test_a_drag_of_the_card_pushed_up_by_its_open_form_is_where_it_stays(self):
        program, window = self.start()
        self.open_the_form_of_a_low_card(window)
        dragged = self.drag_by(window, (200, -250))
        self.session.click(*self.on_card(window, CANCEL))
        self.wait_for_size(window, (350, 345))
        self.toggle_pin_and_wait(window)
        self.assertEqual(self.session.geometry(window), geometry(dragged.x, dragged.y, 350, 345))

    def test_the_card_pushed_up_by_its_open_form_comes_back_when_it_closes(self):
        program, window = self.start()
        low = self.open_the_form_of_a_low_card(window)
        # A click on the card starts no move of it.
        self.session.click(*self.on_card(window, ROW_LABEL))
        self.session.click(*self.on_card(window, CANCEL))
        self.session.wait_for_geometry(window, lambda shape: shape == low,
                                       message=f"the card back at {low}")

    def test_a_quick_click_on_the_card_leaves_it_in_place(self):
        program, window = self.start()
        self.drag_four_times_in_a_row(window)
        before = self.session.geometry(window)
        self.session.click(*self.on_card(window, ROW_LABEL))
        self.assert_pointer_does_not_carry(
            window, before, [(before.x + 10, before.y + 400), (before.x + 40, before.y + 450)],
            lambda: self.toggle_pin_and_wait(window))

    def test_a_left_click_on_the_tray_icon_hides_and_shows_the_card(self):
        program, window = self.start()
        self.session.click(*self.tray_icon())
        wait_until(lambda: not self.session.window_exists(window), message="the card hidden")
        # The same release opened the menu; it goes away with the escape key.
        self.session.key("Escape")
        self.session.click(*self.tray_icon())
        wait_until(lambda: self.session.window_exists(window), message="the card shown again")
        self.session.key("Escape")
        self.assertTrue(program.running())

    def test_quit_in_the_tray_menu_ends_with_0_and_removes_the_icon(self):
        program, window = self.start()
        self.choose_from_tray_menu(2)
        self.assertEqual(self.wait_for_exit(program), 0)

    def test_the_tray_does_nothing_in_the_second_the_exit_takes(self):
        # A check for updates through a proxy where nothing listens writes a line at once.
        extra = {"HTTPS_PROXY": "http://127.0.0.1:9", "NO_PROXY": ""}
        program, window = self.start(extra=extra)
        self.session.click(*self.on_card(window, THEME_TOGGLE))
        icon = self.tray_icon()
        self.choose_from_tray_menu(2)
        self.session.wait_for_tray_icons(0)
        # A live icon would hide the card and open its menu on this click, and the keys would
        # choose "Check for Updates" in it.
        self.session.click(*icon)
        self.session.key("Down", "Down", "Return")
        self.assertTrue(program.running(), "the clicks came after the program had ended")
        self.assertEqual(program.wait(START_TIMEOUT), 0)
        self.assertFalse(any("check for updates" in line for line in program.stderr_lines()),
                         program.stderr_text())
        # The theme changed just before quitting was written all the same.
        self.start(extra=extra, card=DARK_CARD_COLOUR)

    def test_the_close_dot_ends_with_0(self):
        program, window = self.start()
        self.click_dot(window, DOTS, CLOSE_DOT)
        self.assertEqual(self.wait_for_exit(program), 0)

    def test_concise_and_unpinned_settings_survive_a_restart(self):
        program, window = self.start()
        self.session.click(*self.on_card(window, PIN_TOGGLE))
        wait_until(lambda: ABOVE not in self.session.wm_state(window), message="the card unpinned")
        self.click_dot(window, DOTS, SIZE_DOT)
        self.wait_for_size(window, (320, 135))
        self.choose_from_tray_menu(2)
        self.assertEqual(self.wait_for_exit(program), 0)

        program, window = self.start(size=(320, 135))
        wait_until(lambda: ABOVE not in self.session.wm_state(window), message="the card unpinned")

    def test_a_theme_changed_just_before_closing_is_there_at_the_next_start(self):
        # The theme toggle sends no command: only the page's storage remembers it.
        program, window = self.start()
        self.session.click(*self.on_card(window, THEME_TOGGLE))
        self.click_dot(window, DOTS, CLOSE_DOT)
        self.assertEqual(self.wait_for_exit(program), 0)
        self.start(card=DARK_CARD_COLOUR)

    def header_last_line_end(self, window):
        """The right-most column of the header's last line, in CSS pixels, or None."""
        shape = self.session.geometry(window)
        image = self.session.screenshot()
        columns = [x for y in HEADER_LAST_LINE_ROWS for x in range(40, 330)
                   if close_to(image.pixel(shape.x + x, shape.y + y), HEADER_COLOUR, 40)]
        return max(columns, default=None)

    def test_behind_a_proxy_that_never_answers_the_card_draws_at_once_and_moves(self):
        # The page needs nothing from the network, its font included: the proxy is never asked.
        proxy = loopback_proxy(silent=True)
        self.addCleanup(proxy.stop)
        program, window = self.start(extra=every_proxy_variable(proxy.url))

        def set_in_crimson_pro():
            end = self.header_last_line_end(window)
            return end is not None and end < 225

        wait_until(set_in_crimson_pro, START_TIMEOUT, interval=0.3,
                   message="the header's last line set in Crimson Pro")
        self.drag_by(window, (-300, 150))
        self.assertEqual(proxy.connections(), 0)

    def test_check_for_updates_reports_its_outcome_on_standard_error(self):
        # The request goes to a proxy on a loopback port where nothing listens, so it never leaves
        # the machine and fails the way an unreachable server does.
        program, window = self.start(extra={"HTTPS_PROXY": "http://127.0.0.1:9", "NO_PROXY": ""})
        self.choose_from_tray_menu(1)
        program.wait_for_line(
            r"^Failed to check for updates: error sending request for url \(https://[^)]*/latest\.json\)$",
            stream="stderr", timeout=START_TIMEOUT)
        self.assertTrue(self.session.window_exists(window))
        self.assertTrue(program.running())

    def test_a_failing_check_with_a_stream_closed_leaves_the_card_and_the_tray_working(self):
        # A launcher may start the program without its standard error or output. The X
        # connection must not take the stream's number, or the check's line lands in it.
        for stream in (2, 1):
            with self.subTest(closed=stream):
                proxy = loopback_proxy()
                self.addCleanup(proxy.stop)
                command = ["/bin/sh", "-c", f'exec "$0" {stream}>&-', PROGRAM]
                program, window = self.start(
                    extra={"HTTPS_PROXY": proxy.url, "NO_PROXY": ""}, command=command)
                self.assertEqual(os.readlink(f"/proc/{program.pid}/fd/{stream}"), "/dev/null")
                self.choose_from_tray_menu(1)
                wait_until(lambda: proxy.connections() > 0, START_TIMEOUT,
                           message="the check's request at the proxy")
                if stream == 1:
                    program.wait_for_line(
                        r"^Failed to check for updates: error sending request for url ",
                        stream="stderr", timeout=START_TIMEOUT)
                # The menu opens again, its entries work, and the card answers the pointer.
                self.choose_from_tray_menu(0)
                wait_until(lambda: not self.session.window_exists(window),
                           message="the card hidden from the menu")
                menu = self.choose_from_tray_menu(0)
                wait_until(lambda: self.session.window_exists(window),
                           message="the card shown from the menu")
                self.wait_for_menu_closed(menu)
                self.session.click(*self.on_card(window, PIN_TOGGLE))
                wait_until(lambda: ABOVE not in self.session.wm_state(window),
                           message="the card unpinned")
                self.assertTrue(program.running())
                program.stop()
                self.session.wait_for_tray_icons(0)

    def test_ten_starts_in_a_row_print_no_critical_warning(self):
        for start in range(10):
            with self.subTest(start=start):
                program, window = self.start()
                program.stop()
                self.session.wait_for_tray_icons(0)
                self.assertEqual(program.critical_warnings(), [])

    def test_without_a_display_it_ends_with_101_and_says_why(self):
        program = self.launch([PROGRAM], display=False)
        self.assertEqual(program.wait(START_TIMEOUT), 101)
        self.assertRegex(program.stderr_text(), r"(?i)display")


class scaled_card_tests(solvane_test):
    scale = 2

    def test_dragging_the_card_moves_the_window(self):
        program, window = self.start()
        self.drag_four_times_in_a_row(window)

    def test_the_card_is_placed_and_sized_in_logical_pixels(self):
        program, window = self.start()
        shape = self.session.geometry(window)
        self.assertEqual((shape.x, shape.y), (2 * (1920 // 2 - 370), 40))
        self.click_dot(window, DOTS, SIZE_DOT)
        self.wait_for_size(window, (320, 135))


class two_monitor_card_tests(solvane_test):
    # The X server's primary output is the right one; the desktop's origin is on the left one.
    session_options = {"monitors": [(1366, 768, 0, 0), (1366, 768, 1366, 0)], "primary": 1}

    def test_the_card_goes_to_the_monitor_at_the_desktop_origin(self):
        self.assertIn("Monitors: 2", self.session.monitor_list)
        program, window = self.start()
        shape = self.session.geometry(window)
        self.assertEqual((shape.x, shape.y), (1366 - 370, 20))


if __name__ == "__main__":
    unittest.main()
