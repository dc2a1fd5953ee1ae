#!/usr/bin/env python3
"""The phone page in Debian's headless chromium, driven through chromium-driver.

Run by test_phone_browser, which plays the console: each request to it is one JSON line on
stdout, its answer one JSON line on stdin. Every wait is for a condition, bounded in time.
Usage: phone_browser.py SCENARIO PROFILE_FOLDER [SCREENSHOT_FOLDER]
"""
import json
import os
import re
import sys

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException, StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

WAIT = 20  # seconds, the most any one condition may take


def console(cmd, **args):
    """Asks the console (the driver program) and returns its answer."""
    args["cmd"] = cmd
    print(json.dumps(args), flush=True)
    line = sys.stdin.readline()
    if not line:
        raise RuntimeError("the console went away")
    answer = json.loads(line)
    if not answer.get("ok"):
        raise AssertionError(f"console refused {cmd}: {answer}")
    return answer


def browser(profile, width=390, height=844):
    """A fresh chromium with a profile of its own, the size of a phone (portrait by default)."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                 f"--window-size={width},{height}", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    options.add_experimental_option(
        "mobileEmulation",
        {"deviceMetrics": {"width": width, "height": height, "pixelRatio": 1.0}})
    service = Service("/usr/bin/chromedriver")
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(WAIT)
    return driver


def until(driver, condition, what):
    # The page draws its card afresh at each card message (every hello, so every reconnect):
    # a cell found just before that is gone when read, and is read again at the next poll.
    return WebDriverWait(driver, WAIT, poll_frequency=0.05,
                         ignored_exceptions=[StaleElementReferenceException]).until(
        lambda d: condition(d), message=what)


def read(driver, what, description):
    """What `what` reads from the page, read again should the card be drawn afresh meanwhile."""
    return until(driver, lambda d: (what(d),), description)[0]


def click_cell(driver, i):
    read(driver, lambda d: cells(d)[i].click(), f"a click on cell {i}")


def cells(driver):
    return driver.find_elements(By.CSS_SELECTOR, "#grid button.cell")


def card_number(driver):
    m = re.fullmatch(r"CARD #(\d+)", driver.find_element(By.ID, "card-number").text)
    return int(m.group(1)) if m else None


def open_card(driver, url):
    driver.get(url)
    until(driver, lambda d: len(cells(d)) == 25 and card_number(d), "the card")
    return card_number(driver)


def accessible_titles(driver):
    # A cell's accessible name is its text; chromium reports it as the computed label. Read as
    # the card stands between two of its drawings.
    return until(driver, lambda d: [c.accessible_name for c in cells(d)], "the cells' names")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def scenario_join(driver, url, profile):
    number = open_card(driver, url)
    stored = console("cards")
    titles = stored["cards"].get(str(number))
    check(titles is not None, f"card {number} is not in the cards file")
    check(number >= 3, f"card {number} reuses a printed number")
    shown = read(driver, lambda d: [c.text for c in cells(d)], "the cells' texts")
    names = accessible_titles(driver)
    check(names == titles, f"names {names} != {titles}")
    check(len(shown) == 25, "25 cells")
    check(driver.find_element(By.ID, "game").text == stored["game"], "the game's name")
    check(driver.find_element(By.ID, "pattern").text == "SINGLE BINGO", "the pattern")
    check(driver.find_element(By.ID, "bingo").accessible_name == "BINGO!", "the BINGO! button")
    marks = read(driver, lambda d: [c.get_attribute("aria-pressed") for c in cells(d)], "the marks")
    for pressed, title in zip(marks, titles):
        check(pressed == ("true" if title == "FREE SPACE" else "false"), f"{title}: {pressed}")


def scenario_reload(driver, url, profile):
    number = open_card(driver, url)
    titles = accessible_titles(driver)
    chosen = [i for i, t in enumerate(titles) if t != "FREE SPACE"][:3]
    for i in chosen:
        click_cell(driver, i)
    until(driver, lambda d: all(cells(d)[i].get_attribute("aria-pressed") == "true" for i in chosen),
          "the marks")
    driver.refresh()
    again = open_card(driver, url)
    check(again == number, f"card {again} after the reload, not {number}")
    check(accessible_titles(driver) == titles, "the same titles")
    until(driver, lambda d: all(cells(d)[i].get_attribute("aria-pressed") == "true" for i in chosen),
          "the marks after the reload")
    unmarked = read(driver, lambda d: [c.get_attribute("aria-pressed") for i, c in enumerate(cells(d))
                                       if i not in chosen and c.text != "FREE SPACE"], "the other marks")
    check(all(pressed == "false" for pressed in unmarked), "only those marks")
    # The join itself was not repeated: the cards file holds one card for this phone.
    check(str(number + 1) not in console("cards")["cards"], "a second card was issued")


def revealed(driver):
    return [li.text for li in driver.find_elements(By.CSS_SELECTOR, "#revealed li")]


def in_play_order(titles):
    """The titles in the order the console will play them, where it says (a console that plays
    songs to reveal one reveals those queued before it on the way); else as they are."""
    queue = console("queue")["titles"]
    return sorted(titles, key=lambda t: queue.index(t) if t in queue else len(queue))


def scenario_reveal(driver, url, profile):
    open_card(driver, url)
    titles = in_play_order([t for t in accessible_titles(driver) if t != "FREE SPACE"])
    first = titles[0]
    console("reveal", title=first)
    until(driver, lambda d: revealed(d)[:1] == [first], "the first reveal")
    # The second is one not shown yet (the first queued of them, so that a round that plays
    # in order is not played to its end first), and the list shows it first, above the first.
    second = next(t for t in in_play_order(titles) if t not in revealed(driver))
    console("reveal", title=second)
    until(driver, lambda d: revealed(d)[:1] == [second] and first in revealed(d)[1:],
          "newest first")


def verdict(driver):
    box = driver.find_element(By.ID, "verdict")
    if not box.is_displayed():
        return None
    return driver.find_element(By.ID, "verdict-title").text, driver.find_element(By.ID, "verdict-text").text


def scenario_claim(driver, url, profile):
    number = open_card(driver, url)
    driver.find_element(By.ID, "bingo").click()
    claim = console("wait_claim")
    check(claim["number"] == number, f"claim for {claim['number']}, the phone holds {number}")
    check(re.fullmatch(rf"CLAIM #{number}  \d\d:\d\d:\d\d", claim["text"]), claim["text"])
    console("judge", number=number)
    until(driver, lambda d: verdict(d) == ("No Win", "Card found, but does not match current pattern."),
          "the no-win verdict")
    console("reveal_card", number=number)
    driver.find_element(By.ID, "bingo").click()
    console("wait_claim")
    console("judge", number=number)
    until(driver, lambda d: verdict(d) == ("BINGO! VALID WIN", f"CARD #{number} IS A SINGLE BINGO WINNER!"),
          "the winning verdict")


def scenario_second_profile(driver, url, profile):
    first = open_card(driver, url)
    secret = driver.execute_script("return localStorage.getItem('tunelot.phone.secret')")
    check(re.fullmatch(r"[0-9a-f]{64}", secret or ""), "a secret of 256 bits in the page's storage")
    other = browser(os.path.join(profile, "second"))
    try:
        second = open_card(other, url)
        check(second != first, "the second profile got the first card")
        check(other.execute_script("return localStorage.getItem('tunelot.phone.secret')") != secret,
              "the second profile holds the first secret")
        # Reaching the first card by its number: nothing serves it, and the page opened with
        # the number shows the second profile's own card.
        first_titles = [t for t in accessible_titles(driver) if t != "FREE SPACE"]
        for path in (f"card/{first}", "cards"):
            other.get(url + path)
            body = other.find_element(By.TAG_NAME, "body").text
            check(all(t not in body for t in first_titles), f"/{path} shows the first card")
        other.get(url + f"?card={first}")
        until(other, lambda d: len(cells(d)) == 25, "the page opened with a number")
        check(card_number(other) == second, f"?card={first} opened card {card_number(other)}")
        # A claim naming the first card's number is a claim for the second card.
        other.execute_script(
            "const ws = new WebSocket('ws://' + location.host + '/ws');"
            "ws.onopen = () => { ws.send(JSON.stringify({type: 'hello', secret: '0'.repeat(64)}));"
            f" ws.send(JSON.stringify({{type: 'claim', number: {first}}})); }};")
        other.find_element(By.ID, "bingo").click()
        claim = console("wait_claim")
        check(claim["number"] == second, f"claimed {claim['number']} from the second profile")
        check(console("claims")["numbers"] == [second], "only the second card's claim")
    finally:
        other.quit()


def scenario_hostile(driver, url, profile):
    driver.get(url)
    until(driver, lambda d: len(cells(d)) == 25, "the card")
    hostile = "<img src=x onerror=alert(1)>"
    script = "<script>window.pwned=1</script>"
    names = accessible_titles(driver)
    check(hostile in names and script in names, f"the titles as text: {names}")
    console("reveal", title=hostile)
    console("reveal", title=script)
    until(driver, lambda d: script in revealed(d) and hostile in revealed(d), "the reveals as text")
    check(driver.find_elements(By.CSS_SELECTOR, "#grid img, #revealed img, #grid script, #revealed script") == [],
          "markup was made of a title")
    check(driver.execute_script("return window.pwned === undefined"), "a title's script ran")
    try:
        alert = driver.switch_to.alert
        raise AssertionError(f"an alert opened: {alert.text}")
    except NoAlertPresentException:
        pass


def scenario_new_game(driver, url, profile):
    open_card(driver, url)
    console("game", name="Pub Night")
    until(driver, lambda d: d.find_element(By.ID, "new-card").is_displayed(), "the offer of a new card")
    check(not driver.find_element(By.ID, "grid").is_displayed(), "the old card still shows")
    driver.find_element(By.ID, "new-card").click()
    until(driver, lambda d: len(cells(d)) == 25 and card_number(d) == 1, "card 1 of the new game")
    check(driver.find_element(By.ID, "game").text == "Pub Night", "the new game's name")
    titles = console("cards")["cards"]["1"]
    check(accessible_titles(driver) == titles, "the new card's titles")


def scenario_screenshot(driver, url, profile, folder):
    open_card(driver, url)
    titles = accessible_titles(driver)
    for t in (titles[2], titles[11], titles[19]):
        console("reveal", title=t)
    until(driver, lambda d: len(revealed(d)) == 3, "the reveals")
    for i in (2, 11, 19):
        click_cell(driver, i)
    driver.save_screenshot(os.path.join(folder, "phone_page.png"))


# What the page shows at the size it has, measured from the DOM: where the card, BINGO! and
# the claim's answer are, and for each cell its title, its size, whether a word of it is broken
# across lines, whether its widest word would fit the cell at 10 px and at 8 px, and whether its
# lines fit the cell's height.
MEASURE = """
const rect = (id) => { const r = document.getElementById(id).getBoundingClientRect();
  return {top: r.top, bottom: r.bottom, left: r.left, right: r.right}; };
const ruler = document.createElement('span');
ruler.style.cssText = 'position:absolute;visibility:hidden;white-space:nowrap';
document.body.append(ruler);
const unspaced = /[\\p{Script=Han}\\p{Script=Hiragana}\\p{Script=Katakana}\\p{Script=Thai}]/u;
const cells = [...document.querySelectorAll('#grid .cell')].map((cell) => {
  const style = getComputedStyle(cell);
  const room = cell.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const node = cell.firstElementChild.firstChild;
  const text = node.textContent;
  let broken = false, widest10 = 0, widest8 = 0;
  for (const m of text.matchAll(/\\S+/g)) {
    if (unspaced.test(m[0])) continue;
    const range = document.createRange();
    range.setStart(node, m.index);
    range.setEnd(node, m.index + m[0].length);
    const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
    broken = broken || tops.size > 1;
    ruler.style.font = style.fontWeight + ' 10px ' + style.fontFamily;
    ruler.textContent = m[0];
    widest10 = Math.max(widest10, ruler.getBoundingClientRect().width);
    ruler.style.font = style.fontWeight + ' 8px ' + style.fontFamily;
    widest8 = Math.max(widest8, ruler.getBoundingClientRect().width);
  }
  const inner = cell.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
  // A pixel of slack at 10 px: the page keeps a little room for the rounding of its lines.
  return {title: text, size: parseFloat(style.fontSize), broken: broken,
          fits10: widest10 <= room - 1, fits8: widest8 <= room,
          tall: cell.firstElementChild.getBoundingClientRect().height > inner + 1};
});
ruler.remove();
return {width: window.innerWidth, height: window.innerHeight, scroll: window.scrollY,
        grid: rect('grid'), bingo: rect('bingo'), answer: rect('verdict'), cells: cells};
"""


def visible(box, page):
    return box["top"] >= -0.5 and box["bottom"] <= page["height"] + 0.5 \
        and box["left"] >= -0.5 and box["right"] <= page["width"] + 0.5


def answer(driver):
    return verdict(driver) or ("", "")


def check_layout(page, size, when):
    where = f"at {size[0]} x {size[1]} {when}"
    check(visible(page["grid"], page), f"the card is not all in view {where}: {page['grid']}")
    check(visible(page["bingo"], page), f"BINGO! is not in view {where}: {page['bingo']}")
    for cell in page["cells"]:
        what = f"{cell['title']!r} {where} ({cell['size']} px)"
        # At least 10 px; less only for a word 10 px cannot hold, and never below 8 px.
        check(cell["size"] >= 10 or (cell["size"] >= 8 and not cell["fits10"]), f"too small: {what}")
        # A word broken only when even 8 px cannot hold it.
        check(not cell["broken"] or not cell["fits8"], f"a word is broken: {what}")
        check(not cell["tall"], f"the title overflows its cell: {what}")


def scenario_layout(driver, url, profile):
    """The page on a small phone upright and a phone on its side, as a guest sees it."""
    console("game", name="Hall Hits")
    shots = os.environ.get("TUNELOT_LAYOUT_SHOTS")
    for n, size in enumerate(((320, 568), (844, 390))):
        phone = browser(os.path.join(profile, f"size{n}"), *size)
        try:
            number = open_card(phone, url)
            page = phone.execute_script(MEASURE)
            check(page["width"] == size[0] and page["height"] == size[1], f"the size {page}")
            check(len(page["cells"]) == 25, "25 cells")
            check_layout(page, size, "on opening")
            if size[0] == 320:
                wonderwall = [c for c in page["cells"] if c["title"] == "Wonderwall"]
                check(wonderwall and not wonderwall[0]["broken"], f"Wonderwall: {wonderwall}")
            if shots:
                phone.save_screenshot(os.path.join(shots, f"phone_{size[0]}x{size[1]}.png"))
                with open(os.path.join(shots, f"phone_{size[0]}x{size[1]}.json"), "w") as out:
                    json.dump(page, out, indent=1)
            # The claim's answer comes into view, beside the card and BINGO!.
            phone.find_element(By.ID, "bingo").click()
            until(phone, lambda d: answer(d)[0] == "Your claim is with the host.", "the claim's answer")
            page = phone.execute_script(MEASURE)
            check(visible(page["answer"], page), f"the claim's answer is out of view at {size}")
            check_layout(page, size, "with the claim waiting")
            claim = console("wait_claim")
            check(claim["number"] == number, f"the claim of card {claim['number']}")
            console("judge", number=number)
            until(phone, lambda d: answer(d)[0] == "No Win", "the verdict")
            page = phone.execute_script(MEASURE)
            check(visible(page["answer"], page), f"the verdict is out of view at {size}")
            check_layout(page, size, "with the verdict")
            if shots:
                phone.save_screenshot(os.path.join(shots, f"phone_{size[0]}x{size[1]}_verdict.png"))
        finally:
            phone.quit()


def status_text(driver):
    return driver.find_element(By.ID, "status").text


def scenario_phones_off_and_on(driver, url, profile):
    """Phones off and on: the open page comes back by itself, its claim still waiting."""
    number = open_card(driver, url)
    driver.find_element(By.ID, "bingo").click()
    until(driver, lambda d: answer(d)[0] == "Your claim is with the host.", "the claim's answer")
    console("wait_claim")
    console("phones_off")
    until(driver, lambda d: status_text(d) == "The host has turned phones off.", "phones off")
    shots = os.environ.get("TUNELOT_LAYOUT_SHOTS")
    if shots:
        driver.save_screenshot(os.path.join(shots, "phone_phones_off.png"))
    console("phones_on")
    # Back by itself, with its card, its claim still waiting, and the round's news.
    first = accessible_titles(driver)[0]
    console("reveal", title=first)
    until(driver, lambda d: revealed(d)[:1] == [first], "a reveal after phones came back")
    check(status_text(driver) == "", f"the status after phones came back: {status_text(driver)!r}")
    check(answer(driver)[0] == "Your claim is with the host.", f"the claim's answer: {answer(driver)}")
    check(card_number(driver) == number, "the same card")
    check(console("claims")["numbers"] == [number], "the claim is still in the console's list")
    console("judge", number=number)
    until(driver, lambda d: answer(d)[0] == "No Win", "the verdict after phones came back")
    # The game has all the phone cards it takes: a new phone is told so, plainly.
    other = browser(os.path.join(profile, "second"))
    try:
        other.get(url)
        full = "This game has all the phone cards it can take. Ask the host for a printed card."
        until(other, lambda d: status_text(d) == full, "the refusal of a full game")
        if shots:
            other.save_screenshot(os.path.join(shots, "phone_game_full.png"))
        check(not other.find_element(By.ID, "new-card").is_displayed(), "a card offered all the same")
    finally:
        other.quit()


def picture(driver):
    """The phone's picture of the pattern: the 25 cells filled now, as a 25-bit mask."""
    return driver.execute_script(
        "return [...document.querySelectorAll('#pattern-picture i')]"
        ".reduce((m, dot, i) => dot.classList.contains('on') ? m | (1 << i) : m, 0)")


def text_of(driver, element_id):
    return driver.find_element(By.ID, element_id).text


def mask_of(cells):
    mask = 0
    for cell in cells:
        mask |= 1 << cell
    return mask


def scenario_stages(driver, url, profile):
    """The stages the host lists: the phone shows the stage's pattern, its picture and prize,
    and what comes next; NEXT STAGE on the console moves the phone on."""
    open_card(driver, url)
    check(text_of(driver, "pattern") == "SINGLE BINGO", "the described pattern first")
    check(not driver.find_element(By.ID, "stage").is_displayed(), "a stage line in a round of one")
    stages = console("stages")
    first, second = stages["masks"]
    until(driver, lambda d: text_of(d, "pattern") == "FOUR CORNERS", "the first stage's pattern")
    until(driver, lambda d: text_of(d, "stage") == "STAGE 1 OF 2 · PRIZE: a drink", "the stage and its prize")
    check(text_of(driver, "next-stage") == "NEXT: Big T — pizza", f"next: {text_of(driver, 'next-stage')!r}")
    check(driver.find_element(By.ID, "pattern-picture").is_displayed(), "the picture")
    check(picture(driver) == first, f"the picture {picture(driver):b} of the four corners")
    shots = os.environ.get("TUNELOT_LAYOUT_SHOTS")
    if shots:
        # The corners' songs revealed and marked: the card shows that it fills the pattern.
        titles = accessible_titles(driver)
        for i in (0, 4, 20, 24):
            console("reveal", title=titles[i])
            cells(driver)[i].click()
        until(driver, lambda d: "fills" in d.find_element(By.ID, "grid").get_attribute("class"),
              "the card marked as filling")
        driver.save_screenshot(os.path.join(shots, "phone_stages.png"))
    console("next_stage")
    until(driver, lambda d: text_of(d, "pattern") == "Big T", "the second stage's pattern")
    until(driver, lambda d: text_of(d, "stage") == "STAGE 2 OF 2 · PRIZE: pizza", "the second stage")
    check(not driver.find_element(By.ID, "next-stage").is_displayed(), "a next stage after the last")
    check(picture(driver) == second, f"the picture {picture(driver):b} of the T")


def scenario_drawn_claim(driver, url, profile):
    """A pattern the host drew: the phone marks the card once the guest's marks on songs
    revealed fill it, and the console judges the claim by it."""
    number = open_card(driver, url)
    tee = [0, 1, 2, 3, 4, 7, 12, 17, 22]
    console("draw", name="Big T", cells=tee)
    until(driver, lambda d: text_of(d, "pattern") == "Big T", "the drawn pattern on the phone")
    check(picture(driver) == mask_of(tee), f"the picture {picture(driver):b}")
    titles = accessible_titles(driver)
    order = console("song_order")["titles"]
    # The T's cells in the order the console plays their songs; all but the last revealed.
    cells_in_order = sorted((c for c in tee if titles[c] != "FREE SPACE"), key=lambda c: order.index(titles[c]))
    for c in cells_in_order[:-1]:
        console("reveal", title=titles[c])
    for c in tee:
        if titles[c] != "FREE SPACE":
            cells(driver)[c].click()
    until(driver, lambda d: all(cells(d)[c].get_attribute("aria-pressed") == "true" for c in tee), "the marks")
    grid = driver.find_element(By.ID, "grid")
    check("fills" not in grid.get_attribute("class"), "the card fills the T before its last song")
    driver.find_element(By.ID, "bingo").click()
    console("wait_claim")
    console("judge", number=number)
    until(driver, lambda d: verdict(d) == ("No Win", "Card found, but does not match current pattern."),
          "the no-win verdict")
    console("reveal", title=titles[cells_in_order[-1]])
    until(driver, lambda d: "fills" in d.find_element(By.ID, "grid").get_attribute("class"), "the card marked as filling")
    ringed = [i for i, c in enumerate(cells(driver)) if "in-pattern" in c.get_attribute("class")]
    check(ringed == tee, f"the ringed cells {ringed}")
    check("ready" in driver.find_element(By.ID, "bingo").get_attribute("class"), "BINGO! calling")
    driver.find_element(By.ID, "bingo").click()
    console("wait_claim")
    console("judge", number=number)
    until(driver, lambda d: verdict(d) == ("BINGO! VALID WIN", f"CARD #{number} IS A Big T WINNER!"),
          "the winning verdict")


SCENARIOS = {
    "stages": scenario_stages,
    "drawn_claim": scenario_drawn_claim,
    "layout": scenario_layout,
    "phones_off_and_on": scenario_phones_off_and_on,
    "join": scenario_join,
    "reload": scenario_reload,
    "reveal": scenario_reveal,
    "claim": scenario_claim,
    "second_profile": scenario_second_profile,
    "hostile": scenario_hostile,
    "new_game": scenario_new_game,
    "screenshot": scenario_screenshot,
}


# Scenarios that open browsers of their own sizes.
OWN_BROWSERS = {"layout"}


def main():
    name, profile = sys.argv[1], sys.argv[2]
    url = console("url")["url"]
    driver = None if name in OWN_BROWSERS else browser(os.path.join(profile, "first"))
    try:
        SCENARIOS[name](driver, url, profile, *sys.argv[3:])
    finally:
        if driver:
            driver.quit()


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # reported through the console, and as the exit status
        print(f"{type(error).__name__}: {error}", file=sys.stderr, flush=True)
        sys.exit(1)
