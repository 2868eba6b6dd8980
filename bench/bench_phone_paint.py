#!/usr/bin/python3
"""How soon a phone shows a page of a full notebook.

Usage: bench_phone_paint.py TALVORW_EXECUTABLE [ROUNDS]

Serves a notebook of 16,105 notes with `talvorw --serve` on 127.0.0.1, pairs headless
Chromium emulating a phone (as the browser test does), then loads the phone page ROUNDS
times (default 20) on level 1 and on a level-4 page, and prints the median and the slowest
time from the start of the navigation to the first contentful paint and to the grid filled
with the page's notes, as the browser's own performance timeline tells them. It prints
figures and asserts nothing.
"""
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'serve'))
import phone_browser_test as phone  # noqa: E402  (the browser test's way of starting both sides)

LEVEL_4_PAGE = 1000
NOTES = 16105


class Bench(phone.PhoneView):
    """The browser test's setup, on a full notebook, without its tests."""


def load(driver, base, page):
    driver.get('about:blank')
    driver.get(f'{base}#{page}')
    phone.WebDriverWait(driver, 30).until(
        lambda d: d.execute_script('return document.body.dataset.page') == str(page))
    return driver.execute_script("""
        const paint = performance.getEntriesByName('first-contentful-paint')[0];
        return [paint ? paint.startTime : -1, performance.now()];""")


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if phone.webdriver is None:
        print('python3-selenium is missing')
        return 1
    phone.PROGRAM = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    work = tempfile.mkdtemp(prefix='talvorw-paint-')
    phone.OUTPUT_DIR = work
    try:
        Bench.work = work
        Bench.notebook = os.path.join(work, 'notebook')
        os.mkdir(Bench.notebook)
        for note in range(1, NOTES + 1):
            Bench.write_note(note, phone.note_bytes(f'ノート {note}\n二行目の文 {note}'))
        Bench.start_program()
        Bench.start_browser()
        Bench.pair()
        print(f'{"page":>8} {"paint median":>14} {"paint max":>11} {"filled median":>15} {"filled max":>12}   (ms, {rounds} rounds)')
        for page in (1, LEVEL_4_PAGE):
            paints, filled = [], []
            for _ in range(rounds):
                paint, done = load(Bench.driver, Bench.base, page)
                paints.append(paint)
                filled.append(done)
            print(f'{page:>8} {statistics.median(paints):>14.1f} {max(paints):>11.1f} '
                  f'{statistics.median(filled):>15.1f} {max(filled):>12.1f}')
        print(f'load average: {os.getloadavg()[0]:.2f}')
    finally:
        Bench.doClassCleanups()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
