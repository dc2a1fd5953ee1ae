#!/usr/bin/env python3
"""The TV page ("/tv") in Debian's headless chromium at 1920 x 1080, driven through
chromium-driver.

Run by test_tv_browser, which is the whole console: each request to it is one JSON line on
stdout, its answer one JSON line on stdin. Every wait is for a condition, bounded in time.
Usage: tv_browser.py SCENARIO PROFILE_FOLDER [SCREENSHOT_FOLDER]
"""
import json
import os
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

WAIT = 20  # seconds, the most any one condition may take
PAGES = 3  # TV pages open at once
TOLERANCE = 1.01  # px: the page lays out in fractions of a pixel as the console does


def console(cmd, **args):
    """Asks the console (the test program) and returns its answer."""
    args["cmd"] = cmd
    print(json.dumps(args), flush=True)
    line = sys.stdin.readline()
    if not line:
        raise RuntimeError("the console went away")
    answer = json.loads(line)
    if not answer.get("ok"):
        raise AssertionError(f"console refused {cmd}: {answer}")
    return answer


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                 "--hide-scrollbars", "--force-device-scale-factor=1",
                 "--window-size=1920,1080", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(WAIT)
    return driver


def until(driver, condition, what):
    return WebDriverWait(driver, WAIT, poll_frequency=0.05).until(
        lambda d: condition(d), message=what)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def text(driver, element_id):
    return driver.execute_script(
        "const e = document.getElementById(arguments[0]); return e ? e.textContent : null;",
        element_id)


def shown(driver, element_id):
    return driver.execute_script(
        "const e = document.getElementById(arguments[0]); return !!e && !e.hidden"
        " && e.getClientRects().length > 0;", element_id)


def box(driver, selector):
    return driver.execute_script(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [r.x, r.y, r.width, r.height];", selector)


def boxes(driver, selector):
    return driver.execute_script(
        "return [...document.querySelectorAll(arguments[0])].map(e => {"
        "const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; });",
        selector)


def titles(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#titles .t')].map(e => e.textContent);")


def same_box(a, b):
    return all(abs(x - y) <= TOLERANCE for x, y in zip(a, b))


def open_page(driver, url):
    """The page at 1920 x 1080, as a full-HD TV shows it."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 1920, "height": 1080, "deviceScaleFactor": 1,
                            "mobile": False})
    driver.get(url)


def open_pages(driver, url):
    """PAGES tabs of the TV page in one chromium, each with its own WebSocket."""
    handles = []
    for i in range(PAGES):
        if i > 0:
            driver.switch_to.new_window("tab")
        open_page(driver, url)
        handles.append(driver.current_window_handle)
    for handle in handles:
        driver.switch_to.window(handle)
        until(driver, lambda d: text(d, "status") == "", "the page's first state")
    return handles


def on_every_page(driver, handles, condition, what):
    for handle in handles:
        driver.switch_to.window(handle)
        until(driver, condition, what)


def compare_with_frame(driver):
    """The page's parts, box for box, against the console's own guest frame of this state."""
    check(driver.execute_script("return [window.innerWidth, window.innerHeight];") == [1920, 1080],
          "the page is 1920 x 1080")
    step = int(driver.execute_script(
        "return document.getElementById('pattern-grid').dataset.step || '0';"))
    frame = console("frame", step=step)
    g = frame["geometry"]
    regions = {"#header": "header", "#panel": "panel", "#game": "game_name",
               "#caption": "caption", "#pattern-name": "pattern_name",
               "#pattern-grid": "pattern_grid", "#qr": "qr", "#scan": "scan_text",
               "#join": "join_text"}
    checking = frame["checking"]
    if checking:
        regions["#check"] = "main"
    else:
        regions["#titles"] = "titles"
        if frame["revealed"] is not None:
            regions["#reveal"] = "reveal"
    for selector, name in regions.items():
        check(same_box(box(driver, selector), g[name]),
              f"{selector} at {box(driver, selector)}, the console's {name} at {g[name]}")
    # The pattern's 25 cells at the console's places, filled as its frame fills them.
    squares = boxes(driver, "#pattern-grid .square")
    filled = driver.execute_script(
        "return [...document.querySelectorAll('#pattern-grid .square')]"
        ".map(e => e.classList.contains('filled'));")
    check(len(squares) == 25, "25 pattern cells")
    for i, (mine, theirs) in enumerate(zip(squares, frame["pattern_cells"])):
        check(same_box(mine, theirs["box"]), f"pattern cell {i}: {mine} != {theirs['box']}")
        check(filled[i] == theirs["filled"], f"pattern cell {i} filled {filled[i]}")
    texts = {"caption": text(driver, "caption"), "game": text(driver, "game"),
             "pattern": text(driver, "pattern-name")}
    for name, value in texts.items():
        check(value == frame["texts"][name], f"{name}: {value!r} != {frame['texts'][name]!r}")
    # The stage's lines, where the console's frame lays them, with its texts: the console's text
    # (its box that of the fitted text) inside the page's line, centred on it.
    lines = [(sel, text(driver, sel[1:])) for sel in ("#stage", "#prize", "#next-stage")
             if shown(driver, sel[1:])]
    check(len(lines) == len(frame["stage_lines"]),
          f"stage lines {lines} != {frame['stage_lines']}")
    for (selector, value), theirs in zip(lines, frame["stage_lines"]):
        (x, y, w, h), (tx, ty, tw, th) = box(driver, selector), theirs["box"]
        inside = (tx >= x - 1 and ty >= y - 1 and tx + tw <= x + w + 1 and ty + th <= y + h + 1)
        centred = abs((x + w / 2) - (tx + tw / 2)) <= 2 and abs((y + h / 2) - (ty + th / 2)) <= 2
        check(inside and centred,
              f"{selector} at {[x, y, w, h]}, the console's text at {theirs['box']}")
        check(value == theirs["text"], f"{selector}: {value!r} != {theirs['text']!r}")
    if checking:
        cells = boxes(driver, "#check-grid .cell")
        marked = driver.execute_script(
            "return [...document.querySelectorAll('#check-grid .cell')]"
            ".map(e => e.classList.contains('marked'));")
        check(len(cells) == 25, "25 cells of the card under check")
        for i, (mine, theirs) in enumerate(zip(cells, frame["check_cells"])):
            check(same_box(mine, theirs["box"]), f"check cell {i}: {mine} != {theirs['box']}")
            check(marked[i] == theirs["marked"], f"check cell {i} marked {marked[i]}")
        check(text(driver, "check-heading") == frame["texts"]["heading"], "the check's heading")
        return
    # The titles: the console's, in its order (oldest first, down each column), each inside the
    # titles' band and none over another.
    check(titles(driver) == frame["titles"], f"titles {titles(driver)} != {frame['titles']}")
    band = box(driver, "#titles")
    placed = boxes(driver, "#titles .n, #titles .t")
    for i, (x, y, w, h) in enumerate(placed):
        check(x >= band[0] - 0.5 and y >= band[1] - 0.5 and x + w <= band[0] + band[2] + 0.5
              and y + h <= band[1] + band[3] + 0.5, f"title box {i} leaves the band")
        for j in range(i + 1, len(placed)):
            a, b = placed[i], placed[j]
            apart = (a[0] + a[2] <= b[0] + 0.5 or b[0] + b[2] <= a[0] + 0.5
                     or a[1] + a[3] <= b[1] + 0.5 or b[1] + b[3] <= a[1] + 0.5)
            check(apart, f"title boxes {i} and {j} overlap: {a} {b}")
    if frame["revealed"] is not None:
        check(text(driver, "reveal-title") == frame["revealed"], "the revealed title")


def scenario_follow(driver, url, profile):
    handles = open_pages(driver, url)
    start = console("round")
    on_every_page(driver, handles, lambda d: text(d, "caption") == start["caption"], "the caption")
    on_every_page(driver, handles, lambda d: text(d, "join") == start["join"]
                  and shown(d, "scan") and text(d, "scan") == "SCAN TO PLAY", "the join code")
    compare_with_frame(driver)

    # Reveals: every page shows the title large and in its list, newest in the accent.
    for _ in range(3):
        song = console("reveal")
        on_every_page(driver, handles, lambda d: text(d, "reveal-title") == song["title"]
                      and titles(d)[-1:] == [song["title"]], f"the reveal of {song['title']}")
    compare_with_frame(driver)
    accent = driver.execute_script(
        "const t = [...document.querySelectorAll('#titles .t')]; "
        "return getComputedStyle(t[t.length - 1]).color;")
    check(accent == start["accent_rgb"], f"the newest title in {accent}, not {start['accent_rgb']}")

    # The pattern: its name, its cells one frame after another.
    console("pattern", mode="DOUBLE BINGO")
    on_every_page(driver, handles, lambda d: text(d, "pattern-name") == "DOUBLE BINGO",
                  "the new pattern")
    steps = set()
    until(driver, lambda d: steps.add(d.execute_script(
        "return document.getElementById('pattern-grid').dataset.step;")) or len(steps) >= 2,
          "the pattern's frames in turn")
    compare_with_frame(driver)

    # Stages with prizes: the stage, its prize and what comes next under a smaller picture.
    stages = console("stages")
    on_every_page(driver, handles, lambda d: text(d, "stage") == stages["stage"]
                  and text(d, "prize") == "PRIZE: a drink" and text(d, "next-stage") == stages["next"]
                  and text(d, "pattern-name") == "FIVE ANYWHERE", "the stage's lines")
    compare_with_frame(driver)

    # The winner check takes the titles' place, its cells marked as the console marks them.
    card = console("check")
    on_every_page(driver, handles, lambda d: shown(d, "check")
                  and text(d, "check-heading") == f"WINNER CHECK: CARD #{card['number']}",
                  "the winner check")
    compare_with_frame(driver)
    console("clear_check")
    on_every_page(driver, handles, lambda d: not shown(d, "check") and shown(d, "titles"),
                  "the check cleared")

    # Stop: the list empties on every page.
    console("stop")
    on_every_page(driver, handles, lambda d: titles(d) == [] and not shown(d, "reveal"),
                  "the list emptied by Stop")


def scenario_traffic(driver, url, profile):
    open_page(driver, url)
    until(driver, lambda d: text(d, "status") == "", "the page's first state")
    console("reveal")
    before = console("round")
    # From the page's own origin: a socket that watches, then sends what a phone would. Each is
    # refused by closing it, and nothing of the round changes.
    script = """
      const done = arguments[arguments.length - 1];
      const tries = [
        [{type: 'watch'}, {type: 'claim'}],
        [{type: 'watch'}, {type: 'hello'}],
        [{type: 'watch'}, {type: 'watch'}],
        [{type: 'watch'}, 'not json'],
        [{type: 'claim'}],
      ];
      const codes = [];
      let left = tries.length;
      tries.forEach((messages, i) => {
        const ws = new WebSocket('ws://' + location.host + '/ws');
        ws.onopen = () => messages.forEach(m => ws.send(typeof m === 'string' ? m : JSON.stringify(m)));
        ws.onclose = (e) => { codes[i] = e.code; if (--left === 0) done(codes); };
      });
      setTimeout(() => done(codes), 8000);
    """
    driver.set_script_timeout(WAIT)
    codes = driver.execute_async_script(script)
    check(codes == [1008] * 5, f"every socket refused with 1008, not {codes}")
    after = console("round")
    for key in ("game", "history", "pattern", "claims", "cards", "checking", "held"):
        check(after[key] == before[key], f"{key} changed: {before[key]} -> {after[key]}")
    # The page itself still follows the round.
    song = console("reveal")
    until(driver, lambda d: text(d, "reveal-title") == song["title"], "the page still follows")


def scenario_screenshot(driver, url, profile, folder):
    for _ in range(12):
        console("reveal")
    open_page(driver, url)
    until(driver, lambda d: text(d, "status") == "" and len(titles(d)) >= 12, "the page")
    driver.save_screenshot(os.path.join(folder, "tv_page.png"))
    card = console("check")
    until(driver, lambda d: shown(d, "check"), "the winner check")
    driver.save_screenshot(os.path.join(folder, "tv_page_check.png"))
    console("clear_check")
    console("stages")
    until(driver, lambda d: shown(d, "stage") and not shown(d, "check"), "the stage's lines")
    driver.save_screenshot(os.path.join(folder, "tv_page_stages.png"))


SCENARIOS = {
    "follow": scenario_follow,
    "traffic": scenario_traffic,
    "screenshot": scenario_screenshot,
}


def main():
    name, profile = sys.argv[1], sys.argv[2]
    driver = browser(os.path.join(profile, "tv"))
    try:
        url = console("url")["url"]
        SCENARIOS[name](driver, url, profile, *sys.argv[3:])
    except Exception as error:  # reported to the test, which fails
        print(f"{name}: {error}", file=sys.stderr)
        sys.exit(1)
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
