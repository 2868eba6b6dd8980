#!/usr/bin/python3
"""The phone view in a real browser.

Usage: phone_browser_test.py TALVORW_EXECUTABLE [OUTPUT_DIR]

Starts `TALVORW_EXECUTABLE --serve --listen 127.0.0.1 --port PORT NOTEBOOK` over a small
notebook in a temporary folder (its own HOME and XDG folders, the offscreen platform), then
works its pages with headless Chromium emulating a phone, through Selenium: pairing by the
address the program prints, pages, the browser's back button, saving, live updates from
outside writes, conflicts, search, and note texts that look like markup. The same again with
the program's windows open on the notebook, which the serving command then has serve.
Screenshots land in OUTPUT_DIR. Exits 77 (skipped) where python3-selenium, chromium or chromedriver is missing.
"""

import glob
import hashlib
import io
import os
import queue
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
PHONE_USER_AGENT = ('Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) '
                    'Chrome/124.0.0.0 Mobile Safari/537.36')

try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None

PROGRAM = ''
OUTPUT_DIR = ''

# The notebook the tests start from, as the desktop writes it: Shift_JIS, lines ending in CR LF.
# Each test works on notes of its own.
NOTES = {
    1: '目次',
    2: '予備',
    3: '予定\nあした',
    4: '<b>見出し</b>',
    5: '<script>document.body.dataset.injected = "script"</script>\n'
       '<img src="x" onerror="document.body.dataset.injected = \'img\'">',
    6: '古い文',
    7: '隣',
    8: '元の文',
    11: '\n'.join(f'{i}行目' for i in range(1, 41)),
    12: '短い',
    26: '直す前',
    27: '旅行\n持ち物',
    291: '鞄\nパスポート',
}
CONFLICT_COPY_OF_2 = '2.conflict-20240101-000000.txt'


def note_bytes(text, encoding='cp932'):
    return (text.replace('\n', '\r\n') + '\r\n').encode(encoding)


def decoded(data):
    """A note file's text: UTF-8 where the bytes are UTF-8, else Shift_JIS."""
    try:
        return data.decode('utf-8')
    except UnicodeDecodeError:
        return data.decode('cp932')


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def private_folder(path):
    os.makedirs(path, mode=0o700, exist_ok=True)
    os.chmod(path, 0o700)
    return path


class PhoneView(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Class cleanups run even when this fails half-way: no program or browser stays behind.
        cls.work = tempfile.mkdtemp(prefix='talvorw-phone-')
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.notebook = os.path.join(cls.work, 'notebook')
        os.mkdir(cls.notebook)
        for note, text in NOTES.items():
            cls.write_note(note, note_bytes(text))
        with open(os.path.join(cls.notebook, CONFLICT_COPY_OF_2), 'wb') as f:
            f.write(note_bytes('予備（別の版）'))
        cls.start_program()
        cls.start_browser()
        cls.pair()

    @classmethod
    def stop_program(cls):
        program = cls.program
        if program.poll() is not None:
            if hasattr(cls, 'pair_address'):  # else start_program has told why already
                raise AssertionError(f'the program ended ({program.returncode}) while serving\n'
                                     + cls.program_errors())
            return
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(timeout=15)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
            raise AssertionError('the program did not end within 15 s of SIGTERM')
        if program.returncode != 0:
            raise AssertionError(f'the program ended with {program.returncode} on SIGTERM\n' + cls.program_errors())

    # ---- The program -------------------------------------------------------------------

    @classmethod
    def start_program(cls):
        home = private_folder(os.path.join(cls.work, 'home'))
        cls.runtime = private_folder(os.path.join(cls.work, 'runtime'))
        env = {
            'PATH': os.environ.get('PATH', '/usr/bin:/bin'),
            'HOME': home,
            'XDG_CONFIG_HOME': private_folder(os.path.join(home, '.config')),
            'XDG_DATA_HOME': private_folder(os.path.join(home, '.local', 'share')),
            'XDG_STATE_HOME': private_folder(os.path.join(home, '.local', 'state')),
            'XDG_RUNTIME_DIR': cls.runtime,
            'QT_QPA_PLATFORM': 'offscreen',
            'LC_ALL': 'C.UTF-8',
        }
        cls.errors_path = os.path.join(cls.work, 'program.stderr')
        port = free_port()
        serve = [PROGRAM, '--serve', '--listen', '127.0.0.1', '--port', str(port), cls.notebook]
        with open(cls.errors_path, 'wb') as errors:
            report = cls.launch(serve, env, errors)
        cls.addClassCleanup(cls.stop_program)
        cls.read_report(report, port)

    @classmethod
    def launch(cls, serve, env, errors):
        """Starts the program that serves; returns the stream its report comes on."""
        cls.program = subprocess.Popen(serve, stdout=subprocess.PIPE, stderr=errors, stdin=subprocess.DEVNULL,
                                       env=env, text=True)
        return cls.program.stdout

    @classmethod
    def read_report(cls, report, port):
        lines = queue.Queue()

        def read_lines():
            for line in report:
                lines.put(line.strip())
            lines.put(None)

        threading.Thread(target=read_lines, daemon=True).start()
        serving = []
        pair = fingerprint = None
        deadline = time.monotonic() + 30
        while pair is None:
            try:
                line = lines.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError('the program printed no pairing address within 30 s\n' + cls.program_errors())
            if line is None:
                raise AssertionError(f'the program ended ({cls.program.poll()}) before serving\n'
                                     + cls.program_errors())
            word, _, rest = line.partition(' ')
            if word == 'serving':
                serving.append(rest)
            elif word == 'fingerprint':
                fingerprint = rest
            elif word == 'pair':
                pair = rest
        cls.base = f'https://127.0.0.1:{port}/'
        assert serving == [cls.base], f'serving {serving!r}, expected {cls.base!r}'
        assert re.fullmatch(re.escape(cls.base) + r'pair#[^#\s]+', pair), f'pairing address {pair!r}'
        cls.port = port
        cls.printed_fingerprint = fingerprint
        cls.pair_address = pair

    @classmethod
    def program_errors(cls):
        try:
            with open(cls.errors_path, encoding='utf-8', errors='replace') as f:
                return '--- program stderr ---\n' + f.read()[-4000:]
        except OSError:
            return ''

    @classmethod
    def note_path(cls, note):
        return os.path.join(cls.notebook, f'{note}.txt')

    @classmethod
    def write_note(cls, note, data):
        # As another program saves: a new file renamed over the old one.
        part = cls.note_path(note) + '.part'
        with open(part, 'wb') as f:
            f.write(data)
        os.replace(part, cls.note_path(note))

    def read_note(self, note):
        try:
            with open(self.note_path(note), 'rb') as f:
                return f.read()
        except FileNotFoundError:
            return None

    def conflict_copies(self, note):
        return sorted(name for name in os.listdir(self.notebook)
                      if re.fullmatch(rf'{note}\.conflict-.+\.txt', name))

    # ---- The browser -------------------------------------------------------------------

    @classmethod
    def start_browser(cls):
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ('--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                         '--disable-background-networking', '--disable-component-update', '--disable-sync',
                         '--disable-dev-shm-usage', '--no-proxy-server', '--lang=ja-JP',
                         f'--user-data-dir={os.path.join(cls.work, "chromium")}'):
            options.add_argument(argument)
        options.add_experimental_option('mobileEmulation', {
            'deviceMetrics': {'width': 390, 'height': 844, 'pixelRatio': 3.0, 'touch': True, 'mobile': True},
            'userAgent': PHONE_USER_AGENT,
        })
        # The notebook's own self-signed certificate, as a phone accepts it after comparing
        # the fingerprint.
        options.set_capability('acceptInsecureCerts', True)
        service = Service(CHROMEDRIVER, log_path=os.path.join(OUTPUT_DIR, 'chromedriver.log'))
        cls.driver = webdriver.Chrome(service=service, options=options)
        cls.addClassCleanup(cls.driver.quit)
        cls.driver.set_page_load_timeout(30)

    @classmethod
    def pair(cls):
        driver = cls.driver
        driver.get(cls.pair_address)
        cls.shown_fingerprint = driver.find_element(By.ID, 'fingerprint').text
        cls.pair_address_after_load = driver.current_url
        driver.save_screenshot(os.path.join(OUTPUT_DIR, 'phone-pair.png'))
        driver.find_element(By.ID, 'pair').click()
        try:
            WebDriverWait(driver, 10).until(
                lambda d: urllib.parse.urlsplit(d.current_url).path == '/'
                and d.execute_script('return document.body.dataset.page') == '1')
        except TimeoutException:
            driver.save_screenshot(os.path.join(OUTPUT_DIR, 'phone-pair-failed.png'))
            raise AssertionError('pairing did not lead to the first page: '
                                 + driver.find_element(By.TAG_NAME, 'body').text)

    def setUp(self):
        self.driver = type(self).driver

    def tearDown(self):
        self.shot(self._testMethodName)
        # What a failed test left unsaved in this tab would be sent again by the next.
        if self.driver.current_url.startswith(self.base):
            self.script('sessionStorage.clear()')

    def shot(self, name):
        self.driver.save_screenshot(os.path.join(OUTPUT_DIR, f'phone-{name}.png'))

    def wait(self, condition, message, seconds=10):
        try:
            return WebDriverWait(self.driver, seconds, poll_frequency=0.05).until(lambda d: condition())
        except TimeoutException:
            self.fail(f'{message} (waited {seconds} s)')

    def script(self, code, *args):
        return self.driver.execute_script(code, *args)

    def open_page(self, page, live=False):
        """A fresh load of the page's address, as a bookmark opens it."""
        self.driver.get('about:blank')
        self.driver.get(f'{self.base}#{page}')
        self.wait_for_page(page)
        if live:
            self.wait(lambda: self.script('return document.body.dataset.live') == '1',
                      'the page did not connect to /api/events')

    def wait_for_page(self, page):
        self.wait(lambda: self.script('return document.body.dataset.page') == str(page)
                  and self.driver.find_elements(By.CSS_SELECTOR, f'.cell.center[data-note="{page}"]'),
                  f'page {page} was not shown')

    def cell(self, note):
        return self.driver.find_element(By.ID, f'cell-{note}')

    def value(self, note):
        return self.cell(note).get_property('value')

    def trail(self):
        return [step.text for step in self.driver.find_elements(By.CSS_SELECTOR, '#trail .step')]

    def type_over(self, note, text):
        area = self.cell(note)
        area.click()
        area.send_keys(Keys.CONTROL, 'a')
        area.send_keys(text)
        return area

    def leave_cell(self):
        # A tap on another cell, as a user leaves one.
        self.driver.find_element(By.CSS_SELECTOR, '.cell.center textarea').click()

    def background(self, css):
        return self.script('return getComputedStyle(arguments[0]).backgroundColor',
                           self.driver.find_element(By.CSS_SELECTOR, css))

    # ---- Tests -------------------------------------------------------------------------

    def test_pairing_shows_the_certificate_fingerprint_and_forgets_the_code(self):
        pem = ssl.get_server_certificate(('127.0.0.1', self.port))
        digest = hashlib.sha256(ssl.PEM_cert_to_DER_cert(pem)).digest()
        expected = ':'.join(f'{b:02X}' for b in digest)
        self.assertEqual(self.printed_fingerprint, expected)
        self.assertEqual(re.sub(r'\s', '', self.shown_fingerprint), expected)
        self.assertNotIn('#', self.pair_address_after_load, 'the pairing code stays in the address bar')

        # Without the device's cookie nothing of the notebook is served.
        unverified = ssl.create_default_context()
        unverified.check_hostname = False
        unverified.verify_mode = ssl.CERT_NONE
        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                             urllib.request.HTTPSHandler(context=unverified))
        for path in ('', 'api/page/1', 'api/session'):
            with self.subTest(path=path), self.assertRaises(urllib.error.HTTPError) as refused:
                direct.open(self.base + path, timeout=10)
            self.assertEqual(refused.exception.code, 401)

    def test_child_page_up_and_the_back_button(self):
        self.open_page(1)
        self.assertEqual(self.trail(), ['目次'])
        self.driver.find_element(By.CSS_SELECTOR, '.cell[data-note="3"] .open').click()
        self.wait_for_page(3)
        self.assertEqual(self.trail(), ['目次', '予定'])
        self.assertEqual(self.value(3), '予定\nあした')
        self.assertIn('level-2', self.driver.find_element(By.TAG_NAME, 'body').get_attribute('class'))
        self.assertEqual(self.script('return location.hash'), '#3')
        self.shot('level-2')

        self.driver.back()
        self.wait_for_page(1)
        opened = self.driver.find_element(By.CSS_SELECTOR, '.cell[data-note="3"]')
        self.assertIn('opened', opened.get_attribute('class'))
        self.assertEqual(self.background('.cell[data-note="3"] textarea'), 'rgb(0, 255, 255)')
        self.assertEqual(self.background('.cell[data-note="4"] textarea'), 'rgb(255, 255, 255)')
        self.shot('back-to-level-1')

        # Down two levels and up again with the center's control.
        self.driver.find_element(By.CSS_SELECTOR, '.cell[data-note="3"] .open').click()
        self.wait_for_page(3)
        self.driver.find_element(By.CSS_SELECTOR, '.cell[data-note="27"] .open').click()
        self.wait_for_page(27)
        self.assertEqual(self.trail(), ['目次', '予定', '旅行'])
        self.driver.find_element(By.ID, 'up').click()
        self.wait_for_page(3)
        self.assertIn('opened', self.driver.find_element(By.CSS_SELECTOR, '.cell[data-note="27"]')
                      .get_attribute('class'))

    def test_up_from_a_page_opened_by_its_address(self):
        self.open_page(27)
        self.assertEqual(self.trail(), ['目次', '予定', '旅行'])
        self.driver.find_element(By.ID, 'up').click()
        self.wait_for_page(3)
        self.driver.find_element(By.ID, 'up').click()
        self.wait_for_page(1)
        self.assertFalse(self.driver.find_element(By.ID, 'up').is_displayed(), 'the first page has no page above')

    def test_typed_text_reaches_the_note_file(self):
        cases = [
            # (why, page, note, typed, encoding the store writes)
            ('Shift_JIS where it holds every character', 1, 9, '買い物\nりんご　２個', 'cp932'),
            ('UTF-8 for a character Shift_JIS has no code for', 1, 10, 'ソウル 서울', 'utf-8'),
            ('an existing note is replaced, not kept aside', 3, 26, '直した', 'cp932'),
        ]
        for why, page, note, typed, encoding in cases:
            with self.subTest(why):
                self.open_page(page)
                self.type_over(note, typed)
                self.leave_cell()
                expected = note_bytes(typed, encoding)
                self.wait(lambda: self.read_note(note) == expected,
                          f'note {note} holds {self.read_note(note)!r}, expected {expected!r}')
                self.assertEqual(self.read_note(note).decode(encoding), typed.replace('\n', '\r\n') + '\r\n')
                self.assertEqual(self.value(note), typed)
                self.assertNotIn('unsaved', self.driver.find_element(
                    By.CSS_SELECTOR, f'.cell[data-note="{note}"]').get_attribute('class'))
                self.assertEqual(self.conflict_copies(note), [])

    def test_an_outside_write_shows_within_a_second(self):
        self.open_page(1, live=True)
        self.write_note(6, note_bytes('外で書いた\n二行目'))
        self.wait(lambda: self.value(6) == '外で書いた\n二行目', 'the outside write did not show', seconds=1)

    def test_a_conflict_keeps_both_texts(self):
        self.open_page(1, live=True)
        area = self.type_over(8, '電話で書いた')
        # Another program saves this note and its neighbour while the phone is typing: the
        # neighbour is refilled, the cell being edited is not.
        outside = note_bytes('外の文')
        self.write_note(8, outside)
        self.write_note(7, note_bytes('隣も変わった'))
        self.wait(lambda: self.value(7) == '隣も変わった', 'the neighbour was not refilled')
        self.assertEqual(self.value(8), '電話で書いた')
        self.assertEqual(self.script('return document.activeElement.id'), 'cell-8')
        self.shot('editing-over-an-outside-write')

        self.leave_cell()
        self.wait(lambda: self.conflict_copies(8), 'no conflict copy of note 8 was made')
        copies = self.conflict_copies(8)
        self.assertEqual(len(copies), 1, copies)
        with open(os.path.join(self.notebook, copies[0]), 'rb') as f:
            kept = decoded(f.read()).replace('\r\n', '\n')
        self.assertEqual(kept.removesuffix('\n'), '電話で書いた')
        self.assertEqual(self.read_note(8), outside)

        self.wait(lambda: self.value(8) == '外の文', 'the cell did not show the note as it now stands')
        # The mark follows once the notebook has listed the new copy, as on the desktop.
        self.wait(lambda: self.driver.find_element(By.CSS_SELECTOR, '.cell[data-note="8"] .conflict-mark').is_displayed(),
                  'the cell shows no conflict mark', seconds=1)
        status = self.driver.find_element(By.ID, 'status')
        self.assertTrue(status.is_displayed())
        self.assertIn(copies[0], status.text)
        # The same element all along: the page was refilled, never reloaded.
        self.assertEqual(area.get_property('id'), 'cell-8')
        self.assertEqual(self.read_note(8), outside, 'the note changed after the conflict')

    def test_a_refused_save_keeps_the_text_in_the_cell(self):
        self.open_page(3)
        area = self.cell(25)
        area.click()
        # Over the server's bound for a request body: refused, nothing written.
        too_long = '長' * 400_000
        self.script('arguments[0].value = arguments[1]', area, too_long)
        self.leave_cell()
        status = self.driver.find_element(By.ID, 'status')
        self.wait(lambda: status.is_displayed() and 'ノート 25' in status.text, 'no message about the refused save')
        self.shot('refused-save')
        self.assertEqual(self.value(25), too_long)
        self.assertIn('unsaved', self.driver.find_element(By.CSS_SELECTOR, '.cell[data-note="25"]').get_attribute('class'))
        self.assertIsNone(self.read_note(25))

        # Shortened, it is saved when the cell is left again.
        self.type_over(25, '短くした')
        self.leave_cell()
        self.wait(lambda: self.read_note(25) == note_bytes('短くした'), 'the shortened text was not saved')
        self.wait(lambda: 'unsaved' not in self.driver.find_element(
            By.CSS_SELECTOR, '.cell[data-note="25"]').get_attribute('class'), 'the cell still shows an unsaved mark')

    def test_marks_for_other_versions_and_hidden_text(self):
        self.open_page(1)
        cases = [
            # (css of the mark, shown, colour)
            ('.cell[data-note="2"] .conflict-mark', True, 'rgb(255, 128, 0)'),
            ('.cell[data-note="3"] .conflict-mark', False, None),
            ('.cell[data-note="11"] .overflow-mark', True, 'rgb(40, 90, 200)'),
            ('.cell[data-note="12"] .overflow-mark', False, None),
        ]
        for css, shown, colour in cases:
            with self.subTest(css):
                mark = self.driver.find_element(By.CSS_SELECTOR, css)
                self.assertEqual(mark.is_displayed(), shown)
                if shown:
                    self.assertEqual(self.background(css), colour)

    def test_markup_in_notes_stays_text(self):
        self.open_page(1)
        self.assertEqual(self.value(5), NOTES[5])
        self.assertEqual(self.value(4), NOTES[4])
        for tag in ('script', 'img', 'b'):
            self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, f'#grid {tag}, #trail {tag}'), tag)

        self.driver.find_element(By.CSS_SELECTOR, '.cell[data-note="4"] .open').click()
        self.wait_for_page(4)
        self.assertEqual(self.trail(), ['目次', '<b>見出し</b>'])
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, '#trail b'))

        search = self.driver.find_element(By.ID, 'search')
        search.send_keys('onerror')
        self.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, '#results a.hit[data-note="5"]'),
                  'no search hit for note 5')
        hit = self.driver.find_element(By.CSS_SELECTOR, '#results a.hit[data-note="5"]')
        self.assertIn('<img src="x" onerror=', hit.text)
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, '#results img, #results script'))
        self.shot('markup-search')
        self.assertIsNone(self.script('return document.body.dataset.injected'))

    def test_search_opens_the_page_with_the_hit_focused(self):
        self.open_page(1)
        search = self.driver.find_element(By.ID, 'search')
        search.send_keys('パスポート')
        self.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, '#results a.hit[data-note="291"]'),
                  'no search hit for note 291')
        self.shot('search-results')
        self.driver.find_element(By.CSS_SELECTOR, '#results a.hit[data-note="291"]').click()
        self.wait_for_page(27)
        self.assertFalse(self.driver.find_element(By.ID, 'results').is_displayed())
        self.assertEqual(self.script('return document.activeElement.id'), 'cell-291')
        self.assertEqual(self.script('const a = document.activeElement;'
                                     'return a.value.slice(a.selectionStart, a.selectionEnd)'), 'パスポート')
        self.shot('search-hit-focused')
        # Back where the search started.
        self.driver.back()
        self.wait_for_page(1)


class PhoneViewOfTheWindows(PhoneView):
    """The same phone against the program with its windows open on the notebook: the
    serving command hands over to it, and it serves (as its phone window does)."""

    @classmethod
    def launch(cls, serve, env, errors):
        cls.program = subprocess.Popen([PROGRAM, cls.notebook], stdout=subprocess.DEVNULL, stderr=errors,
                                       stdin=subprocess.DEVNULL, env=env)
        # The program listens on its socket once it holds the notebook; a serving command
        # started before that would serve the notebook itself.
        deadline = time.monotonic() + 30
        while not glob.glob(os.path.join(cls.runtime, 'talvorw-*.socket')):
            if cls.program.poll() is not None or time.monotonic() > deadline:
                raise AssertionError('the program did not open the notebook\n' + cls.program_errors())
            time.sleep(0.05)
        handed = subprocess.run(serve, capture_output=True, env=env, text=True, timeout=60)
        if handed.returncode != 0:
            raise AssertionError(f'the serving command ended with {handed.returncode}: {handed.stderr}')
        return io.StringIO(handed.stdout)

    def shot(self, name):
        super().shot('windows-' + name)


def main():
    global PROGRAM, OUTPUT_DIR
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    PROGRAM = os.path.abspath(sys.argv[1])
    OUTPUT_DIR = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else tempfile.mkdtemp(prefix='phone-shots-')
    os.makedirs(OUTPUT_DIR, exist_ok=True)
    if not os.access(PROGRAM, os.X_OK):
        print(f'FAILED: {PROGRAM} is not an executable', file=sys.stderr)
        return 1
    if webdriver is None:
        print(f'SKIPPED: {sys.executable} has no selenium (Debian package: python3-selenium)')
        return 77
    for path, package in ((CHROMIUM, 'chromium'), (CHROMEDRIVER, 'chromium-driver')):
        if not os.access(path, os.X_OK):
            print(f'SKIPPED: {path} is missing (Debian package: {package})')
            return 77
    # Everything here is on 127.0.0.1: a proxy from the environment must not see it.
    for name in ('http_proxy', 'https_proxy', 'all_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'ALL_PROXY'):
        os.environ.pop(name, None)
    print(f'screenshots: {OUTPUT_DIR}')
    result = unittest.main(argv=[sys.argv[0], '-v'], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
