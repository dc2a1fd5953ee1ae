// The phone page: the guest's card, the songs revealed so far and the BINGO! button, following
// the round over a WebSocket. Every text from the console is set with textContent, never as
// markup. The card's secret and the marks stay in this browser's storage.
'use strict';

(() => {
  const SECRET_KEY = 'tunelot.phone.secret';
  const MARKS_KEY = 'tunelot.phone.marks';
  const FREE_SPACE = 'FREE SPACE';
  const BRAND = 'TUNELOT MUSIC BINGO';
  const byId = (id) => document.getElementById(id);

  let secret = storageGet(SECRET_KEY);
  let card = null; // {number, game, titles}
  let marks = [];
  let socket = null;
  let retries = 0;
  let reconnectTimer = null;
  let phonesOff = false;
  let replaced = false;
  let joining = false;
  let joinRetries = 0;
  let autoJoined = false;
  // The pattern as the console sends it: the name, the placements of which a card must fill
  // one (or a count of cells anywhere), the picture's frames, and the stage.
  let shape = { masks: [], anywhere: 0, frames: [] };
  let frameTimer = null;
  let frame = 0;
  const revealedTitles = new Set();

  function storageGet(key) {
    try { return window.localStorage.getItem(key); } catch (e) { return null; }
  }
  function storageSet(key, value) {
    try { window.localStorage.setItem(key, value); } catch (e) { /* private mode: kept in memory */ }
  }
  function storageRemove(key) {
    try { window.localStorage.removeItem(key); } catch (e) { /* nothing kept */ }
  }

  function setText(id, text) { byId(id).textContent = text; }
  // A status of another height moves the card: its rows follow.
  function status(text) {
    const line = byId('status');
    const before = line.offsetHeight;
    line.textContent = text;
    if (line.offsetHeight !== before) layout();
  }

  function loadMarks() {
    try {
      const saved = JSON.parse(storageGet(MARKS_KEY));
      if (saved && saved.game === card.game && saved.number === card.number
          && Array.isArray(saved.marks) && saved.marks.length === 25) {
        return saved.marks.map((m) => m === true);
      }
    } catch (e) { /* damaged: start unmarked */ }
    return new Array(25).fill(false);
  }
  function saveMarks() {
    storageSet(MARKS_KEY, JSON.stringify({ game: card.game, number: card.number, marks }));
  }

  function showCard(message) {
    const same = card && card.game === message.game && card.number === message.number;
    card = { number: message.number, game: message.game, titles: message.titles };
    if (!same) marks = loadMarks();
    setText('card-number', 'CARD #' + card.number);
    setText('game', card.game);
    const grid = byId('grid');
    const cells = card.titles.map((title, i) => makeCell(title, i));
    grid.replaceChildren(...cells);
    grid.hidden = false;
    byId('bingo').hidden = false;
    byId('new-card').hidden = true;
    layout();
    judge();
  }

  // The card fills the room the screen leaves: upright, between the header and BINGO! (and
  // the claim's answer when it shows); on its side, the screen's height, with the rest beside
  // it. Rows never grow much taller than the cells are wide, nor shrink below a finger's size.
  const MIN_ROW = 44;
  const LANDSCAPE = window.matchMedia('(orientation: landscape) and (max-height: 600px)');
  function px(value) { return parseFloat(value) || 0; }
  function outerHeight(el) {
    if (el.hidden) return 0;
    const style = getComputedStyle(el);
    return el.offsetHeight + px(style.marginTop) + px(style.marginBottom);
  }
  function layout() {
    const grid = byId('grid');
    if (grid.hidden) return;
    const root = document.documentElement.style;
    const body = getComputedStyle(document.body);
    const gap = px(getComputedStyle(grid).rowGap);
    let row;
    if (LANDSCAPE.matches) {
      const height = window.innerHeight - px(body.paddingTop) - px(body.paddingBottom);
      row = Math.max(MIN_ROW, (height - 4 * gap) / 5);
      // Cells a little wider than tall, leaving the side column room for BINGO! and the songs.
      const width = window.innerWidth - px(body.paddingLeft) - px(body.paddingRight);
      const column = Math.min(row * 1.4, (width - 10 - 240 - 4 * gap) / 5);
      root.setProperty('--card-width', Math.max(0, 5 * column + 4 * gap) + 'px');
    } else {
      root.setProperty('--card-width', '0px');
      const top = grid.getBoundingClientRect().top + window.scrollY;
      const below = outerHeight(byId('verdict')) + outerHeight(byId('bingo'))
        + outerHeight(byId('new-card')) + px(body.paddingBottom);
      const room = (window.innerHeight - top - below - 4 * gap) / 5;
      const column = (grid.clientWidth - 4 * gap) / 5;
      row = Math.max(MIN_ROW, Math.min(room, Math.max(68, column * 1.1)));
    }
    root.setProperty('--row', Math.floor(row) + 'px');
    fitCells();
  }
  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);

  // A word wider than its cell is set smaller, half a pixel at a time down to 8 px, before it
  // is broken: "Wonderwall" reads whole on a narrow phone. Only a word too long even then
  // breaks. A title of many words is set smaller, down to 10 px, until its lines fit the
  // cell's height. Words are measured as the page itself sets them, in the cell's own font.
  // Scripts written without spaces (Chinese, Japanese, Thai) break between their characters
  // anyway, and are left out of the word rule.
  const UNSPACED = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Thai}]/gu;
  const ruler = document.createElement('span');
  ruler.setAttribute('aria-hidden', 'true');
  ruler.style.cssText = 'position:absolute;left:-9999px;top:0;visibility:hidden;white-space:nowrap';
  function widestWord(words, style, size) {
    ruler.style.fontFamily = style.fontFamily;
    ruler.style.fontWeight = style.fontWeight;
    ruler.style.letterSpacing = style.letterSpacing;
    ruler.style.fontSize = size + 'px';
    let widest = 0;
    for (const word of words) {
      ruler.textContent = word;
      widest = Math.max(widest, ruler.getBoundingClientRect().width);
    }
    return widest;
  }
  function fitCell(cell) {
    const text = cell.firstElementChild;
    cell.style.fontSize = '';
    const style = getComputedStyle(cell);
    const room = cell.clientWidth - px(style.paddingLeft) - px(style.paddingRight) - 0.5;
    const height = cell.clientHeight - px(style.paddingTop) - px(style.paddingBottom);
    const words = cell.textContent.replace(UNSPACED, ' ').split(/\s+/).filter(Boolean);
    const start = px(style.fontSize);
    let size = start;
    while (size > 8 && widestWord(words, style, size) > room) size -= 0.5;
    cell.style.fontSize = size + 'px';
    while (size > 10 && text.getBoundingClientRect().height > height) {
      size -= 0.5;
      cell.style.fontSize = size + 'px';
    }
    if (size === start) cell.style.fontSize = '';
  }
  function fitCells() {
    if (!ruler.isConnected) document.body.append(ruler);
    for (const cell of byId('grid').children) fitCell(cell);
  }

  // ---- The pattern ----

  function popcount(v) {
    let n = 0;
    for (let x = v >>> 0; x; x &= x - 1) n += 1;
    return n;
  }
  function drawFrame() {
    const picture = byId('pattern-picture');
    const frames = shape.frames;
    const cells = frames.length ? frames[frame % frames.length] : 0;
    [...picture.querySelectorAll('i')].forEach((dot, i) => dot.classList.toggle('on', ((cells >>> i) & 1) === 1));
  }
  function showPattern(m) {
    setText('pattern', m.pattern);
    shape = {
      masks: Array.isArray(m.masks) ? m.masks : [],
      anywhere: Number.isInteger(m.anywhere) ? m.anywhere : 0,
      frames: Array.isArray(m.frames) ? m.frames : [],
    };
    const stage = [m.stage, m.prize ? 'PRIZE: ' + m.prize : ''].filter(Boolean).join(' · ');
    setText('stage', stage);
    setText('next-stage', m.next || '');
    const picture = byId('pattern-picture');
    const pictured = shape.frames.length > 0;
    picture.hidden = !pictured;
    picture.closest('header').classList.toggle('pictured', pictured);
    picture.setAttribute('aria-label', 'The pattern: ' + m.pattern);
    const dots = [];
    for (let i = 0; i < 25; i += 1) dots.push(document.createElement('i'));
    if (shape.anywhere > 0) {
      const count = document.createElement('b');
      count.textContent = String(shape.anywhere);
      dots.push(count);
    }
    picture.replaceChildren(...dots);
    frame = 0;
    drawFrame();
    clearInterval(frameTimer);
    frameTimer = shape.frames.length > 1 ? setInterval(() => { frame += 1; drawFrame(); }, 1000) : null;
    judge();
    layout();
  }
  // The guest's marks on the songs revealed so far (and FREE SPACE): when they fill the
  // pattern, the card and BINGO! say so. The marks are the guest's own; only the host's check
  // decides.
  function judge() {
    const grid = byId('grid');
    const buttons = [...grid.children];
    let have = 0;
    if (card) {
      card.titles.forEach((title, i) => {
        if (marks[i] && (title === FREE_SPACE || revealedTitles.has(title))) have |= 1 << i;
      });
    }
    let filled = 0;
    if (card && shape.masks.length) {
      const mask = shape.masks.find((m) => (m & ~have) === 0);
      if (mask !== undefined) filled = mask;
    } else if (card && shape.anywhere > 0 && popcount(have) >= shape.anywhere) {
      filled = have;
    }
    buttons.forEach((cell, i) => cell.classList.toggle('in-pattern', ((filled >>> i) & 1) === 1));
    grid.classList.toggle('fills', filled !== 0);
    byId('bingo').classList.toggle('ready', filled !== 0);
    grid.setAttribute('aria-label', filled ? 'Your card: it fills the pattern' : 'Your card');
  }

  function makeCell(title, i) {
    const cell = document.createElement('button');
    cell.type = 'button';
    cell.className = 'cell';
    const text = document.createElement('span');
    text.textContent = title; // the accessible name is the title itself
    cell.append(text);
    const free = title === FREE_SPACE;
    if (free) {
      marks[i] = true;
      cell.classList.add('free');
    }
    cell.setAttribute('aria-pressed', marks[i] ? 'true' : 'false');
    cell.addEventListener('click', () => {
      if (free) return;
      marks[i] = !marks[i];
      cell.setAttribute('aria-pressed', marks[i] ? 'true' : 'false');
      saveMarks();
      judge();
    });
    return cell;
  }

  function endCard(game, ended) {
    card = null;
    secret = null;
    storageRemove(SECRET_KEY);
    storageRemove(MARKS_KEY);
    byId('grid').hidden = true;
    byId('bingo').hidden = true;
    byId('verdict').hidden = true;
    document.documentElement.style.setProperty('--card-width', '0px');
    setText('card-number', 'CARD #');
    judge();
    if (game) {
      status('A new game has started: ' + game + '. Your old card has ended.');
      byId('new-card').hidden = false;
    } else {
      status(ended ? 'Your card has ended. Waiting for the host to choose a game.'
        : 'Waiting for the host to choose a game.');
    }
  }

  function showRevealed(titles) {
    revealedTitles.clear();
    titles.forEach((title) => revealedTitles.add(title));
    judge();
    const items = titles.map((title) => {
      const li = document.createElement('li');
      li.textContent = title;
      return li;
    });
    byId('revealed').replaceChildren(...items);
  }

  function addRevealed(title) {
    revealedTitles.add(title);
    judge();
    const li = document.createElement('li');
    li.textContent = title;
    byId('revealed').prepend(li);
  }

  // The answer to a claim (sent, waiting, the verdict) shows by BINGO!, where the guest looks
  // after pressing it, and the card makes room for it.
  function showAnswer(kind, title, text) {
    const box = byId('verdict');
    box.className = kind;
    setText('verdict-title', title);
    setText('verdict-text', text);
    box.hidden = false;
    status('');
    layout();
    box.scrollIntoView({ block: 'nearest' });
  }
  function hideAnswer() {
    const box = byId('verdict');
    if (box.hidden) return;
    box.hidden = true;
    layout();
  }
  function showVerdict(message) {
    showAnswer(message.win ? 'win' : 'lose', message.title, message.text);
  }

  const REFUSALS = {
    no_game: 'Waiting for the host to choose a game.',
    too_many_cards: 'Too many new cards from this phone. Try again in a minute.',
    busy: 'The host is busy. Trying again shortly…',
    no_card: 'You have no card for this game.',
    game_full: 'This game has all the phone cards it can take. Ask the host for a printed card.',
  };

  function handle(m) {
    switch (m.type) {
      case 'card': showCard(m); status(''); break;
      case 'state':
        // The venue's name where it has one; the page's own caption otherwise.
        setText('brand', typeof m.caption === 'string' && m.caption ? m.caption : BRAND);
        setText('game', m.game || 'No game yet');
        showPattern(m);
        showRevealed(m.revealed);
        break;
      case 'card_ended': endCard(m.game, true); break;
      case 'unknown_card':
        endCard('');
        if (!autoJoined) { autoJoined = true; join(); } else { byId('new-card').hidden = false; }
        break;
      case 'revealed': addRevealed(m.title); break;
      case 'pattern': showPattern(m); break;
      case 'game':
        setText('game', m.game || 'No game yet');
        showPattern(m);
        showRevealed([]);
        hideAnswer();
        // Only another game ends a card; with none chosen the card waits for the host.
        if (!m.game) status(REFUSALS.no_game);
        else if (card && card.game !== m.game) endCard(m.game);
        else if (!card) { byId('new-card').hidden = false; status('A new game: ' + m.game + '.'); }
        break;
      case 'stopped': showRevealed([]); break;
      case 'claim_waiting': showAnswer('waiting', 'Your claim is with the host.', 'Wait for the check.'); break;
      case 'verdict': showVerdict(m); break;
      case 'refused': status(REFUSALS[m.reason] || 'The host did not accept that.'); break;
      case 'phones_off': phonesOff = true; status(OFF); break;
      case 'replaced': replaced = true; status('This card is open in another window.'); break;
      default: break;
    }
  }

  const OFF = 'The host has turned phones off.';
  const RECONNECTING = 'Reconnecting…';
  // A page left open comes back by itself, but not for ever: after this many tries (about two
  // hours at the longest step) it waits for the guest to reload or to come back to the page.
  const MAX_TRIES = 240;

  function connect() {
    if (socket || replaced) return;
    clearTimeout(reconnectTimer);
    reconnectTimer = null;
    const ws = new WebSocket('ws://' + window.location.host + '/ws');
    socket = ws;
    ws.onopen = () => {
      retries = 0;
      phonesOff = false;
      const shown = byId('status').textContent;
      if (shown === OFF || shown === RECONNECTING) status('');
      ws.send(JSON.stringify(secret ? { type: 'hello', secret } : { type: 'hello' }));
    };
    ws.onmessage = (event) => {
      let message = null;
      try { message = JSON.parse(event.data); } catch (e) { return; }
      if (message && typeof message.type === 'string') handle(message);
    };
    ws.onclose = (event) => {
      if (socket === ws) socket = null;
      if (event.code === 4001) { replaced = true; status('This card is open in another window.'); return; }
      // Phones off: the page keeps trying, more and more seldom, and is back with its card
      // (and its claim, if it had one waiting) once the host turns phones on again.
      if (event.code === 1001) phonesOff = true;
      if (phonesOff) status(OFF);
      reconnectLater();
    };
  }

  // After the Wi-Fi drops, a hall of phones comes back spread out: waits double up to half a
  // minute, each drawn at random between half and the whole of its step. With phones off the
  // first wait is two seconds.
  function reconnectLater() {
    if (reconnectTimer || replaced || socket) return;
    if (retries >= MAX_TRIES) {
      status('Lost the connection to the host. Reload the page to try again.');
      return;
    }
    const step = Math.min(30000, 1000 * Math.pow(2, Math.min(retries + (phonesOff ? 1 : 0), 5)));
    retries += 1;
    if (!phonesOff) status(RECONNECTING);
    reconnectTimer = setTimeout(() => { reconnectTimer = null; connect(); }, step * (0.5 + Math.random() / 2));
  }

  async function join() {
    if (joining) return;
    joining = true;
    byId('new-card').hidden = true;
    status('Getting your card…');
    let response = null;
    let body = null;
    try {
      response = await fetch('/join', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}', cache: 'no-store',
      });
      body = await response.json();
    } catch (e) { body = null; }
    joining = false;
    if (response && response.ok && body && body.type === 'card' && typeof body.secret === 'string') {
      joinRetries = 0;
      secret = body.secret;
      storageSet(SECRET_KEY, secret);
      storageRemove(MARKS_KEY);
      marks = new Array(25).fill(false);
      card = null;
      showCard(body);
      status('');
      // A connection that said hello without this card starts again with it.
      if (socket) {
        socket.onclose = null;
        socket.close();
        socket = null;
      }
      connect();
      return;
    }
    const reason = body && body.reason;
    status(REFUSALS[reason] || 'No connection to the host.');
    // Busy: a few tries more, spread out, as the message says.
    if (reason === 'busy' && joinRetries < 5) {
      joinRetries += 1;
      setTimeout(join, 1000 * Math.pow(2, joinRetries) * (0.5 + Math.random() / 2));
    } else {
      joinRetries = 0;
      if (reason !== 'no_game' && reason !== 'game_full') byId('new-card').hidden = false;
    }
    connect();
  }

  byId('bingo').addEventListener('click', () => {
    if (!card) return;
    if (!socket || socket.readyState !== WebSocket.OPEN) {
      showAnswer('waiting', 'Not connected to the host yet.', 'Try again in a moment.');
      return;
    }
    socket.send(JSON.stringify({ type: 'claim' }));
    showAnswer('waiting', 'BINGO! sent to the host…', '');
  });
  byId('new-card').addEventListener('click', () => join());

  // Back from a locked screen or a lost Wi-Fi: reconnect at once instead of waiting out the step.
  const wake = () => { if (!socket && !replaced) { retries = 0; connect(); } };
  document.addEventListener('visibilitychange', () => { if (!document.hidden) wake(); });
  window.addEventListener('online', wake);

  if (secret) connect(); else { autoJoined = true; join(); }
})();
