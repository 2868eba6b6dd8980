"""Reads the program's windows as a screen reader does, through the accessibility bus,
while working it with real key presses. Run with the system's python (python3-pyatspi).

Usage: atspi_tree.py NOTEBOOK_DIR
Exits 0 when every check passed; prints the first fault and exits 1 otherwise.
"""
import subprocess
import sys
import time

import pyatspi

STEP_TIMEOUT = 15  # seconds for any one thing to happen
CELLS = 12


class Fault(Exception):
    pass


def wait_for(what, probe, timeout=STEP_TIMEOUT):
    """Calls probe until it returns something true; returns that."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            found = probe()
            if found:
                return found
        except Exception as error:  # a window may go while it is being read
            last_error = error
        time.sleep(0.2)
    raise Fault(f"{what} within {timeout}s" + (f" (last error: {last_error})" if last_error else ""))


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name.lower() == "talvorw":
            # Read every property fresh: the test looks for changes.
            app.set_cache_mask(0)
            return app
    return None


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def page_windows():
    """The page windows on screen, by their level's word (第１面 ..)."""
    app = program()
    pages = {}
    if app is None:
        return pages
    for window in app:
        if window is not None and window.name.startswith("第") and showing(window):
            pages[window.name.split(" ")[0]] = window
    return pages


def descendants(acc, role):
    return pyatspi.utils.findAllDescendants(acc, lambda a: a is not None and a.getRole() == role)


def cells(window):
    return {c.name: c for c in descendants(window, pyatspi.ROLE_TEXT)}


def text_of(acc):
    text = acc.queryText()
    return text.getText(0, text.characterCount)


def expect_page(word, center_note, children):
    """Waits for the page `word` to show: its twelve cells named by place and note."""
    def named_right():
        window = page_windows().get(word)
        if window is None:
            return None
        names = set(cells(window))
        wanted = {f"{word} 中央 ノート {center_note}"} | {
            f"{word} {k}番目の子 ノート {children + k - 1}" for k in range(1, CELLS)}
        return window if names == wanted else None
    return wait_for(f"page {word} with note {center_note} in the center and its twelve cells named", named_right)


def focused_cell():
    for window in page_windows().values():
        for cell in descendants(window, pyatspi.ROLE_TEXT):
            if cell.getState().contains(pyatspi.STATE_FOCUSED):
                return cell.name
    return None


def expect_focus(name):
    wait_for(f"the focus on '{name}'", lambda: focused_cell() == name)


def check(condition, message):
    if not condition:
        raise Fault(message)


def first_child(note):
    return 11 * note - 9


def main():
    wait_for("the program on the accessibility bus", program, timeout=30)
    level1 = expect_page("第１面", 1, 2)

    # The level-1 window: its name, its keys, its buttons and its cells' descriptions.
    check(level1.getRole() == pyatspi.ROLE_FRAME, f"level 1 is a {level1.getRoleName()}, not a frame")
    check(level1.name == "第１面 目次", f"level 1 is named '{level1.name}'")
    check("Alt+↓" in level1.description, f"level 1 does not tell its keys: '{level1.description}'")
    buttons = {b.name for b in descendants(level1, pyatspi.ROLE_PUSH_BUTTON)}
    check({"文字を大きく", "文字を小さく"} <= buttons, f"the font buttons are named {sorted(buttons)}")
    level1_cells = cells(level1)
    plans = level1_cells["第１面 2番目の子 ノート 3"]
    check(plans.description == "予定", f"note 3 is described as '{plans.description}'")
    check(text_of(plans) == "予定\nあした", f"the text interface gives '{text_of(plans)}'")

    # Down to level 4 by keys alone: Ctrl+arrows to a child, Alt+Down to open it.
    expect_focus("第１面 中央 ノート 1")
    keys("ctrl+Up")
    expect_focus("第１面 2番目の子 ノート 3")
    keys("alt+Down")
    level2 = expect_page("第２面", 3, first_child(3))
    check(level2.name == "第２面 予定", f"level 2 is named '{level2.name}'")
    empty = cells(level2)["第２面 2番目の子 ノート 25"].description
    check(empty == "空", f"a note without a file is described as '{empty}'")
    wait_for("note 3 said to be open below",
             lambda: "最後に開いた子" in cells(page_windows()["第１面"])["第１面 2番目の子 ノート 3"].description)
    expect_focus("第２面 中央 ノート 3")
    keys("ctrl+Left")  # to the child on the center's left: the fourth, note 27
    expect_focus("第２面 4番目の子 ノート 27")
    keys("alt+Down")
    expect_page("第３面", 27, first_child(27))
    keys("ctrl+Left", "alt+Down")
    level4 = expect_page("第４面", 291, first_child(291))
    check(set(page_windows()) == {"第１面", "第２面", "第３面", "第４面"}, "not all four pages show")
    passport = cells(level4)[f"第４面 1番目の子 ノート {first_child(291)}"]
    check(text_of(passport) == "passport", f"note {first_child(291)} reads '{text_of(passport)}'")

    # Up from a child cell of level 4, then a refill of level 4 with the next note's children.
    keys("ctrl+Down")
    expect_focus("第４面 7番目の子 ノート 3198")
    keys("alt+Up")
    wait_for("level 4 gone", lambda: "第４面" not in page_windows())
    expect_focus("第３面 4番目の子 ノート 291")
    keys("ctrl+Right", "ctrl+Right", "alt+Down")
    expect_page("第４面", 292, first_child(292))

    # The search window: its field, check box and list, then a result opened by keys.
    keys("ctrl+f")
    search = wait_for("the search window", lambda: next(
        (w for w in program() if w is not None and w.name == "検索" and showing(w)), None))
    field = wait_for("the search field named", lambda: next(
        (t for t in descendants(search, pyatspi.ROLE_TEXT) if t.name == "検索する言葉"), None))
    check(field.description, "the search field has no description")
    scope = descendants(search, pyatspi.ROLE_CHECK_BOX)
    check([b.name for b in scope] == ["この面の下だけ"], f"the check boxes are {[b.name for b in scope]}")
    results = descendants(search, pyatspi.ROLE_LIST)
    check([r.name for r in results] == ["検索結果"], f"the lists are {[r.name for r in results]}")
    type_text("passport")
    wait_for("one result, said with its count",
             lambda: results[0].childCount == 1 and results[0].description == "1 件")
    keys("Return")
    expect_page("第４面", 291, first_child(291))
    expect_focus(f"第４面 1番目の子 ノート {first_child(291)}")
    found = cells(page_windows()["第４面"])[f"第４面 1番目の子 ノート {first_child(291)}"].queryText()
    check(found.getNSelections() == 1 and tuple(found.getSelection(0)) == (0, 8),
          f"the match is not selected: {[tuple(found.getSelection(i)) for i in range(found.getNSelections())]}")


if __name__ == "__main__":
    try:
        main()
    except Fault as fault:
        print(f"FAILED: {fault}", file=sys.stderr)
        sys.exit(1)
    print("accessible tree as expected")
