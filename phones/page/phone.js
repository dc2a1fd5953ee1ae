// The phone page: the guest's card, the songs revealed so far and the BINGO! button, following
// the round over a WebSocket. Every text from the console is set with textContent, never as
// markup. The card's secret and the marks stay in this browser's storage.
'use strict';

(() => {
  const SECRET_KEY = 'tunelot.phone.secret';
  const MARKS_KEY = 'tunelot.phone.marks';
  const FREE_SPACE = 'FREE SPACE';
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
  let autoJoined = false;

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
  function status(text) { setText('status', text); }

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
    fitCells();
    byId('bingo').hidden = false;
    byId('new-card').hidden = true;
  }

  // A word wider than its cell is set smaller, half a pixel at a time down to 8 px, before it
  // is broken: "Rhapsody" reads whole on a narrow phone. Only a word too long even then
  // breaks. Scripts written without spaces (Chinese, Japanese, Thai) break between their
  // characters anyway, and are left as they are.
  const ruler = document.createElement('canvas').getContext('2d');
  const UNSPACED = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Thai}]/gu;
  function widestWord(words, style, size) {
    ruler.font = style.fontWeight + ' ' + size + 'px ' + style.fontFamily;
    return Math.max(0, ...words.map((w) => ruler.measureText(w).width));
  }
  function fitCells() {
    for (const cell of byId('grid').children) {
      cell.style.fontSize = '';
      const style = getComputedStyle(cell);
      const room = cell.clientWidth - parseFloat(style.paddingLeft)
        - parseFloat(style.paddingRight) - 1;
      const words = cell.textContent.replace(UNSPACED, ' ').split(/\s+/).filter(Boolean);
      const start = parseFloat(style.fontSize);
      let size = start;
      while (size > 8 && widestWord(words, style, size) > room) size -= 0.5;
      if (size !== start) cell.style.fontSize = size + 'px';
    }
  }
  window.addEventListener('resize', () => { if (!byId('grid').hidden) fitCells(); });

  function makeCell(title, i) {
    const cell = document.createElement('button');
    cell.type = 'button';
    cell.className = 'cell';
    cell.textContent = title; // the accessible name is the title itself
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
    });
    return cell;
  }

  function endCard(game) {
    card = null;
    secret = null;
    storageRemove(SECRET_KEY);
    storageRemove(MARKS_KEY);
    byId('grid').hidden = true;
    byId('bingo').hidden = true;
    byId('verdict').hidden = true;
    setText('card-number', 'CARD #');
    if (game) {
      status('A new game has started: ' + game + '. Your old card has ended.');
      byId('new-card').hidden = false;
    } else {
      status('Waiting for the host to choose a game.');
    }
  }

  function showRevealed(titles) {
    const items = titles.map((title) => {
      const li = document.createElement('li');
      li.textContent = title;
      return li;
    });
    byId('revealed').replaceChildren(...items);
  }

  function addRevealed(title) {
    const li = document.createElement('li');
    li.textContent = title;
    byId('revealed').prepend(li);
  }

  function showVerdict(message) {
    const box = byId('verdict');
    box.className = message.win ? 'win' : 'lose';
    setText('verdict-title', message.title);
    setText('verdict-text', message.text);
    box.hidden = false;
    status('');
  }

  const REFUSALS = {
    no_game: 'Waiting for the host to choose a game.',
    too_many_cards: 'Too many new cards from this phone. Try again in a minute.',
    busy: 'The host is busy. Trying again shortly…',
    no_card: 'You have no card for this game.',
  };

  function handle(m) {
    switch (m.type) {
      case 'card': showCard(m); status(''); break;
      case 'state':
        setText('game', m.game || 'No game yet');
        setText('pattern', m.pattern);
        showRevealed(m.revealed);
        break;
      case 'card_ended': endCard(m.game); break;
      case 'unknown_card':
        endCard('');
        if (!autoJoined) { autoJoined = true; join(); } else { byId('new-card').hidden = false; }
        break;
      case 'revealed': addRevealed(m.title); break;
      case 'pattern': setText('pattern', m.pattern); break;
      case 'game':
        setText('game', m.game || 'No game yet');
        setText('pattern', m.pattern);
        showRevealed([]);
        byId('verdict').hidden = true;
        // Only another game ends a card; with none chosen the card waits for the host.
        if (!m.game) status(REFUSALS.no_game);
        else if (card && card.game !== m.game) endCard(m.game);
        else if (!card) { byId('new-card').hidden = false; status('A new game: ' + m.game + '.'); }
        break;
      case 'stopped': showRevealed([]); break;
      case 'claim_waiting':
        byId('verdict').hidden = true;
        status('Your claim is with the host. Wait for the check.');
        break;
      case 'verdict': showVerdict(m); break;
      case 'refused': status(REFUSALS[m.reason] || 'The host did not accept that.'); break;
      case 'phones_off': phonesOff = true; status('The host has turned phones off.'); break;
      case 'replaced': replaced = true; status('This card is open in another window.'); break;
      default: break;
    }
  }

  function connect() {
    if (socket || phonesOff || replaced) return;
    clearTimeout(reconnectTimer);
    reconnectTimer = null;
    const ws = new WebSocket('ws://' + window.location.host + '/ws');
    socket = ws;
    ws.onopen = () => {
      retries = 0;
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
      if (phonesOff || event.code === 1001) { phonesOff = true; status('The host has turned phones off.'); return; }
      reconnectLater();
    };
  }

  // After the Wi-Fi drops, a hall of phones comes back spread out: waits double up to half a
  // minute, each drawn at random between half and the whole of its step.
  function reconnectLater() {
    if (reconnectTimer) return;
    const step = Math.min(30000, 1000 * Math.pow(2, Math.min(retries, 5)));
    retries += 1;
    status('Reconnecting…');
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
    if (reason !== 'no_game') byId('new-card').hidden = false;
    connect();
  }

  byId('bingo').addEventListener('click', () => {
    if (!card) return;
    if (!socket || socket.readyState !== WebSocket.OPEN) { status('Not connected to the host yet. Try again.'); return; }
    socket.send(JSON.stringify({ type: 'claim' }));
    status('BINGO! sent to the host…');
  });
  byId('new-card').addEventListener('click', () => join());

  // Back from a locked screen or a lost Wi-Fi: reconnect at once instead of waiting out the step.
  const wake = () => { if (!socket && !phonesOff && !replaced) { retries = 0; connect(); } };
  document.addEventListener('visibilitychange', () => { if (!document.hidden) wake(); });
  window.addEventListener('online', wake);

  if (secret) connect(); else { autoJoined = true; join(); }
})();
