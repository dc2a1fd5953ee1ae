// The TV page: the guest screen for any screen in the room, following the round over the phones'
// WebSocket. It holds no card and sends one message, its "watch"; everything it shows comes
// from the console and is set with textContent, never as markup. Laid out in the proportions
// of the console's own columns layout (guest/columns_geometry.cpp), a pixel of 1920 x 1080 as
// the unit, so that every part lies where the console's TV puts it.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const BRAND = 'TUNELOT MUSIC BINGO';
  const OFF = 'The host has turned phones off.';
  const LINE = 1.15; // the line height, as tv.css sets it
  const TITLE_PITCH = 1.3;
  const WIDE_COLUMN_EMS = 14;
  const MIN_COLUMN_EMS = 9;
  const MAX_TRIES = 240;

  let state = null;
  let socket = null;
  let retries = 0;
  let reconnectTimer = null;
  let phonesOff = false;
  let step = 0;

  // ---- Where each part goes: the console's columns geometry ----
  function rect(x, y, w, h) { return { x, y, w, h, right: x + w, bottom: y + h }; }
  function geometry(width, height, stageLines) {
    const w = Math.max(width, 1);
    const h = Math.max(height, 1);
    const u = Math.min(w / 1920, h / 1080);
    const margin = 24 * u;
    const g = { unit: u };
    g.header = rect(0, 0, w, 132 * u);
    g.logo = rect(margin, 16 * u, 100 * u, 100 * u);
    const panelW = 440 * u;
    const panelLeft = w - margin - panelW;
    g.panel = rect(panelLeft, g.header.bottom + margin, panelW,
      Math.max(0, h - g.header.bottom - 2 * margin));
    g.caption = rect(panelLeft, 16 * u, panelW, 100 * u);
    const nameLeft = g.logo.right + margin;
    g.game = rect(nameLeft, 16 * u, Math.max(0, panelLeft - margin - nameLeft), 100 * u);
    g.main = rect(margin, g.panel.y, Math.max(0, panelLeft - 2 * margin), g.panel.h);
    g.reveal = rect(g.main.x, g.main.y, g.main.w, Math.min(200 * u, g.main.h));
    const titlesTop = g.reveal.bottom + margin;
    g.titles = rect(g.main.x, titlesTop, g.main.w, Math.max(0, g.main.bottom - titlesTop));
    g.patternName = rect(g.panel.x, g.panel.y, panelW, 100 * u);
    // A round of stages or prizes makes room for the stage's lines under a smaller picture.
    const grid = Math.min(panelW, (stageLines ? 180 : 300) * u);
    g.patternGrid = rect(g.panel.x + (panelW - grid) / 2, g.patternName.bottom + 12 * u, grid, grid);
    g.join = rect(g.panel.x, g.panel.bottom - 44 * u, panelW, 44 * u);
    const code = Math.min(panelW, 320 * u);
    g.qr = rect(g.panel.x + (panelW - code) / 2, g.join.y - 8 * u - code, code, code);
    g.scan = rect(g.panel.x, g.qr.y - 8 * u - 56 * u, panelW, 56 * u);
    if (stageLines) {
      const top = g.patternGrid.bottom + 12 * u;
      g.stageLines = rect(g.panel.x, top, panelW, Math.max(0, g.scan.y - 12 * u - top));
    }
    return g;
  }
  function px(units, unit, floor) {
    return Math.max(floor === undefined ? 8 : floor, Math.round(units * unit));
  }
  function inset(r, l, t, rr, b) { return rect(r.x + l, r.y + t, r.w - l - rr, r.h - t - b); }
  function place(el, r) {
    el.style.left = r.x + 'px';
    el.style.top = r.y + 'px';
    el.style.width = Math.max(0, r.w) + 'px';
    el.style.height = Math.max(0, r.h) + 'px';
  }

  // A text as large as its box allows, from maxPx down to minPx, on at most `lines` lines; what
  // still does not fit at minPx is cut with "…".
  function fit(el, text, maxPx, minPx, lines) {
    el.textContent = '';
    const span = document.createElement('span');
    span.className = 'lines';
    span.textContent = text;
    el.appendChild(span);
    minPx = Math.min(minPx, maxPx);
    for (let size = maxPx; ; size = Math.max(minPx, size - Math.max(1, Math.floor(size / 16)))) {
      el.style.fontSize = size + 'px';
      span.style.display = 'block';
      span.style.webkitLineClamp = '';
      span.style.overflowWrap = 'normal';
      const line = size * LINE;
      const room = Math.max(1, Math.min(lines, Math.floor(el.clientHeight / line)));
      const fits = span.scrollWidth <= el.clientWidth + 0.5
        && Math.round(span.scrollHeight / line) <= room;
      if (fits) return;
      if (size === minPx) {
        span.style.display = '-webkit-box';
        span.style.webkitBoxOrient = 'vertical';
        span.style.webkitLineClamp = String(room);
        span.style.overflowWrap = 'anywhere';
        span.style.maxHeight = (room * line) + 'px';
        return;
      }
    }
  }

  function measure() {
    let probe = byId('probe');
    if (!probe) {
      probe = document.createElement('span');
      probe.id = 'probe';
      probe.style.position = 'absolute';
      probe.style.visibility = 'hidden';
      probe.style.whiteSpace = 'nowrap';
      probe.style.left = '-10000px';
      byId('screen').appendChild(probe);
    }
    return (text, size) => {
      probe.style.fontSize = size + 'px';
      probe.textContent = text;
      return probe.getBoundingClientRect().width;
    };
  }

  // ---- The played titles in numbered columns, oldest first ----
  function titleColumns(g, played) {
    const area = inset(g.titles, 16 * g.unit, 12 * g.unit, 16 * g.unit, 12 * g.unit);
    const box = byId('titles');
    box.textContent = '';
    const count = played.length;
    if (count === 0 || area.w < 1 || area.h < 1) return;
    const u = g.unit;
    const maxPx = px(40, u, 12);
    const minPx = px(24, u, 12);
    const gap = 28 * u;
    const lineHeight = (size) => Math.ceil(size * LINE);
    let size = minPx;
    let ems = MIN_COLUMN_EMS;
    let found = false;
    for (const wanted of [WIDE_COLUMN_EMS, MIN_COLUMN_EMS]) {
      for (let candidate = maxPx; candidate >= minPx && !found; --candidate) {
        const pitch = Math.ceil(lineHeight(candidate) * TITLE_PITCH);
        const rows = Math.max(1, Math.floor(area.h / pitch));
        const columns = Math.ceil(count / rows);
        const width = (area.w - (columns - 1) * gap) / columns;
        if (width >= wanted * candidate) { size = candidate; ems = wanted; found = true; }
      }
      if (found) break;
    }
    const line = lineHeight(size);
    const pitch = Math.ceil(line * TITLE_PITCH);
    const rows = Math.max(1, Math.floor(area.h / pitch));
    const most = Math.max(1, Math.floor((area.w + gap) / (ems * size + gap)));
    const columns = Math.min(most, Math.ceil(count / rows));
    const columnW = (area.w - (columns - 1) * gap) / columns;
    const places = rows * columns;
    const hidden = count > places ? count - places + 1 : 0;
    const width = measure();
    const numberW = Math.ceil(width('+' + Math.max(count, 99), size));
    const titleLeft = numberW + 10 * u;
    const titleW = Math.max(0, columnW - titleLeft);
    const at = (slot) => ({
      x: area.x - g.titles.x + Math.floor(slot / rows) * (columnW + gap),
      y: area.y - g.titles.y + (slot % rows) * pitch + (pitch - line) / 2,
    });
    const add = (cls, text, x, y, w, colour) => {
      const el = document.createElement('div');
      el.className = cls;
      el.textContent = text;
      el.style.left = x + 'px';
      el.style.top = y + 'px';
      el.style.width = w + 'px';
      el.style.height = line + 'px';
      el.style.fontSize = size + 'px';
      if (colour) el.style.color = colour;
      box.appendChild(el);
      return el;
    };
    let slot = 0;
    if (hidden > 0) {
      const p = at(slot++);
      add('n more', '+' + hidden, p.x, p.y, numberW);
    }
    for (let i = count - 1 - hidden; i >= 0; --i, ++slot) {
      const p = at(slot);
      add('n', String(played[i].number), p.x, p.y, numberW);
      const title = add('t', played[i].title, p.x + titleLeft, p.y, titleW,
        i === 0 ? state.accent : '');
      title.setAttribute('role', 'listitem');
    }
  }

  // ---- The card under check, in the titles' place ----
  function winnerCheck(g, check) {
    const u = g.unit;
    const area = g.main;
    const box = byId('check');
    place(box, area);
    // An outline drawn inside the box, as the console's is, that moves nothing in it.
    box.style.boxShadow = 'inset 0 0 0 ' + px(2, u, 1) + 'px #fff';
    const heading = byId('check-heading');
    const headingBox = rect(16 * u, 8 * u, area.w - 32 * u, 72 * u);
    place(heading, headingBox);
    heading.style.color = state.accent;
    fit(heading, 'WINNER CHECK: CARD #' + check.card, px(48, u), px(28, u), 1);
    const grid = rect(16 * u, headingBox.bottom + 8 * u, area.w - 32 * u,
      area.h - headingBox.bottom - 24 * u);
    const cells = byId('check-grid');
    place(cells, grid);
    cells.textContent = '';
    const cellW = grid.w / 5;
    const cellH = grid.h / 5;
    for (let i = 0; i < 25; ++i) {
      const cell = document.createElement('div');
      cell.className = 'cell' + (check.marked[i] ? ' marked' : '');
      place(cell, rect((i % 5) * cellW, Math.floor(i / 5) * cellH, cellW, cellH));
      cells.appendChild(cell);
      if (i < check.titles.length) {
        const text = document.createElement('p');
        text.className = 'fit';
        text.style.position = 'absolute';
        text.style.margin = '0';
        place(text, rect(8 * u, 6 * u, cellW - 16 * u, cellH - 12 * u));
        cell.appendChild(text);
        fit(text, check.titles[i], px(30, u), px(14, u, 10), 4);
        cell.setAttribute('aria-label', check.titles[i]);
      }
    }
  }

  // ---- The pattern: its name, and its cells one frame after another ----
  function pattern(g) {
    const u = g.unit;
    const name = byId('pattern-name');
    place(name, g.patternName);
    name.style.color = state.accent;
    fit(name, state.pattern, px(40, u), px(24, u), 2);
    const grid = byId('pattern-grid');
    place(grid, g.patternGrid);
    const frames = state.pattern_frames;
    const mask = frames.length ? frames[step % frames.length] : 0;
    grid.dataset.step = String(frames.length ? step % frames.length : 0);
    const gap = 6 * u;
    const cell = (g.patternGrid.w - 4 * gap) / 5;
    if (grid.children.length !== 25) {
      grid.textContent = '';
      for (let i = 0; i < 25; ++i) {
        const square = document.createElement('div');
        square.className = 'square';
        grid.appendChild(square);
      }
    }
    for (let i = 0; i < 25; ++i) {
      const square = grid.children[i];
      place(square, rect((i % 5) * (cell + gap), Math.floor(i / 5) * (cell + gap), cell, cell));
      const filled = (mask & (1 << i)) !== 0;
      square.classList.toggle('filled', filled);
      square.style.background = filled ? state.accent : '';
      square.style.borderColor = filled ? 'transparent' : '';
    }
    const count = byId('pattern-count');
    count.hidden = !(state.cells_anywhere > 0);
    if (!count.hidden) {
      place(count, g.patternGrid);
      fit(count, String(state.cells_anywhere), px(160, u), px(40, u), 1);
    }
  }

  // ---- The stage, its prize and what comes next, one line each under the picture ----
  function hasStageLines() { return !!(state.stage || state.prize || state.next); }
  function stageLines(g) {
    const u = g.unit;
    const lines = [['stage', state.stage || ''], ['prize', state.prize || ''],
      ['next-stage', state.next || '']];
    const shown = lines.filter(([, text]) => text).length;
    let top = g.stageLines ? g.stageLines.y : 0;
    const lineH = shown > 0 && g.stageLines ? g.stageLines.h / shown : 0;
    for (const [id, text] of lines) {
      const el = byId(id);
      el.hidden = !text || !g.stageLines;
      if (el.hidden) continue;
      place(el, rect(g.stageLines.x, top, g.stageLines.w, lineH));
      fit(el, text, px(36, u), px(20, u), 1);
      top += lineH;
    }
  }

  // ---- The phones' join code ----
  function joinCode(g) {
    const u = g.unit;
    const rows = state.join_qr;
    const shown = rows.length > 0;
    for (const id of ['scan', 'qr-box', 'join']) byId(id).hidden = !shown;
    if (!shown) return;
    place(byId('qr-box'), inset(g.qr, -6 * u, -6 * u, -6 * u, -6 * u));
    const canvas = byId('qr');
    place(canvas, rect(6 * u, 6 * u, g.qr.w, g.qr.h));
    // Whole device pixels a module, with the four-module quiet zone of the standard.
    const side = Math.max(1, Math.floor(g.qr.w * (window.devicePixelRatio || 1)));
    canvas.width = side;
    canvas.height = side;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, side, side);
    const modules = rows.length;
    const module = Math.max(1, Math.floor(side / (modules + 8)));
    const origin = Math.floor((side - modules * module) / 2);
    ctx.fillStyle = '#000';
    rows.forEach((row, y) => {
      for (let x = 0; x < row.length; ++x)
        if (row[x] === '1') ctx.fillRect(origin + x * module, origin + y * module, module, module);
    });
    const scan = byId('scan');
    place(scan, g.scan);
    fit(scan, 'SCAN TO PLAY', px(44, u), px(24, u), 1);
    const join = byId('join');
    place(join, g.join);
    join.hidden = !state.join;
    fit(join, state.join, px(28, u), px(16, u), 1);
  }

  function layout() {
    if (!state) return;
    const g = geometry(window.innerWidth, window.innerHeight, hasStageLines());
    const u = g.unit;
    place(byId('header'), g.header);
    place(byId('panel'), g.panel);
    const game = byId('game');
    place(game, g.game);
    game.hidden = !state.game;
    fit(game, state.game, px(64, u), px(28, u), 1);
    const caption = byId('caption');
    place(caption, g.caption);
    fit(caption, state.caption || BRAND, px(34, u), px(20, u), 2);
    const checking = !!state.check;
    byId('check').hidden = !checking;
    byId('titles').hidden = checking;
    byId('reveal').hidden = checking || state.revealed === null;
    if (checking) {
      winnerCheck(g, state.check);
    } else {
      place(byId('titles'), g.titles);
      titleColumns(g, state.played);
      if (state.revealed !== null) {
        const reveal = byId('reveal');
        place(reveal, g.reveal);
        reveal.style.boxShadow = 'inset 0 0 0 ' + px(3, u, 1) + 'px #fff';
        const title = byId('reveal-title');
        place(title, rect(24 * u, 12 * u, g.reveal.w - 48 * u, g.reveal.h - 24 * u));
        title.style.color = state.accent;
        fit(title, state.revealed, px(80, u), px(40, u), 2);
      }
    }
    pattern(g);
    stageLines(g);
    joinCode(g);
    document.title = (state.caption || BRAND) + ' TV';
  }

  function status(text) { byId('status').textContent = text; }

  function handle(m) {
    if (m.type === 'tv') {
      state = m;
      status('');
      layout();
    } else if (m.type === 'phones_off') {
      phonesOff = true;
      status(OFF);
    }
  }

  function connect() {
    if (socket) return;
    clearTimeout(reconnectTimer);
    reconnectTimer = null;
    const ws = new WebSocket('ws://' + window.location.host + '/ws');
    socket = ws;
    ws.onopen = () => {
      retries = 0;
      phonesOff = false;
      ws.send(JSON.stringify({ type: 'watch' }));
    };
    ws.onmessage = (event) => {
      let message = null;
      try { message = JSON.parse(event.data); } catch (e) { return; }
      if (message && typeof message.type === 'string') handle(message);
    };
    ws.onclose = (event) => {
      if (socket === ws) socket = null;
      if (event.code === 1001) phonesOff = true;
      status(phonesOff ? OFF : 'Reconnecting…');
      reconnectLater();
    };
  }

  // As the phones do: the waits double up to half a minute, spread out at random.
  function reconnectLater() {
    if (reconnectTimer || socket) return;
    if (retries >= MAX_TRIES) {
      status('Lost the connection to the host. Reload the page to try again.');
      return;
    }
    const wait = Math.min(30000, 1000 * Math.pow(2, Math.min(retries + (phonesOff ? 1 : 0), 5)));
    retries += 1;
    reconnectTimer = setTimeout(() => { reconnectTimer = null; connect(); }, wait * (0.5 + Math.random() / 2));
  }

  window.addEventListener('resize', layout);
  // The pattern's frames in turn, one a second (the lines of SINGLE BINGO one after another).
  setInterval(() => {
    if (!state || state.pattern_frames.length < 2) return;
    step += 1;
    pattern(geometry(window.innerWidth, window.innerHeight, hasStageLines()));
  }, 1000);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && !socket) { retries = 0; connect(); }
  });
  connect();
})();
