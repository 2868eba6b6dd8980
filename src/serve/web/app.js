// The notebook on a phone: one page at a time, its center and eleven children placed as
// the desktop places them. A cell is saved when it is left, against the hash of the text
// it was filled with, so the notebook can tell an edit from an edit over someone else's.
// Typing that could not be saved stays in its cell (and in this tab's session storage)
// until a save succeeds. The server pushes which notes changed; the page is then fetched
// again and every cell refilled except one being edited. Note texts reach the page only
// through .value and .textContent.
'use strict';

(() => {
  const LAST_PAGE = 1464; // notes after it have no children, so no page of their own
  const PAGE_WORDS = ['', '第１面', '第２面', '第３面', '第４面'];
  const FULL_WIDTH_DIGITS = '０１２３４';
  // Grid row and column of the center and of the eleven children in child order: the
  // desktop's Text1 .. Text12.
  const PLACES = [[1, 1], [0, 0], [0, 1], [0, 2], [1, 0], [1, 2], [2, 0], [2, 1], [2, 2], [3, 0], [3, 1], [3, 2]];
  const MOST_HITS = 200;
  const NOT_PAIRED = 'この端末はつながっていません。パソコンの TALVORW で QR コードを表示し、読み取ってつなぎ直してください。';
  const UNREACHABLE = 'TALVORW に届きません。パソコンで TALVORW が動いているか確かめてください。';
  const KEPT_IN_CELL = '入力した内容はこのセルに残っています。セルを離れると、もう一度保存します。';
  const KEPT_ON_PHONE = '入力した内容はこの端末に残してあり、そのノートのセルに戻ります。';

  const grid = document.getElementById('grid');
  const trail = document.getElementById('trail');
  const statusLine = document.getElementById('status');
  const searchForm = document.getElementById('search-form');
  const searchBox = document.getElementById('search');
  const resultsPanel = document.getElementById('results-panel');
  const results = document.getElementById('results');
  const resultsCount = document.getElementById('results-count');
  const resultsClose = document.getElementById('results-close');

  const parentOf = (note) => Math.floor((note + 9) / 11);

  // ---- Remembered in this tab ----------------------------------------------------------

  function loadStored(key, fallback) {
    try {
      const stored = sessionStorage.getItem(key);
      return stored ? JSON.parse(stored) : fallback;
    } catch (_) {
      return fallback;
    }
  }

  function store(key, value) {
    try {
      sessionStorage.setItem(key, JSON.stringify(value));
    } catch (_) {
      // Private browsing may refuse: the typing still stays in its cell.
    }
  }

  // note -> {text, base}: typing not yet saved (in flight, or refused).
  const unsaved = new Map(loadStored('talvorw.unsaved', []));
  const keepUnsaved = () => store('talvorw.unsaved', [...unsaved]);
  // page -> the child whose page was opened last from it.
  const lastOpened = loadStored('talvorw.opened', {});

  // ---- Messages ------------------------------------------------------------------------

  let statusKey = '';
  let statusTimer = 0;

  // `key` names what the message is about, so that it can be taken back when that is over
  // without taking away a newer message about something else.
  function say(text, kind, key) {
    clearTimeout(statusTimer);
    statusKey = key || '';
    statusLine.textContent = text;
    statusLine.className = 'status ' + kind;
    statusLine.hidden = false;
    if (kind === 'info')
      statusTimer = setTimeout(() => unsay(key), 4000);
  }

  function unsay(key) {
    if (key && key !== statusKey)
      return;
    clearTimeout(statusTimer);
    statusLine.hidden = true;
    statusLine.textContent = '';
    statusKey = '';
  }

  statusLine.addEventListener('click', () => unsay());

  class HttpError extends Error {
    constructor(status, body) {
      super(body && body.error ? body.error : `HTTP ${status}`);
      this.status = status;
      this.body = body || {};
    }
  }

  function describeFailure(error) {
    if (error instanceof HttpError)
      return error.status === 401 ? NOT_PAIRED : error.message;
    return UNREACHABLE;
  }

  async function getJSON(url) {
    const response = await fetch(url, { cache: 'no-store', credentials: 'same-origin' });
    const body = await response.json().catch(() => ({}));
    if (!response.ok)
      throw new HttpError(response.status, body);
    return body;
  }

  // ---- The grid ------------------------------------------------------------------------

  let session = null; // {csrf, fingerprint, title}
  let view = null;    // the page shown: {page, level, parent, trail}
  let navigation = 0; // counts page loads: an answer for a page left meanwhile is dropped

  const slots = PLACES.map((place, index) => makeSlot(index, place));
  const slotOf = (note) => slots.find((slot) => slot.note === note);

  function element(tag, className, text) {
    const made = document.createElement(tag);
    if (className)
      made.className = className;
    if (text !== undefined)
      made.textContent = text;
    return made;
  }

  function makeSlot(index, [row, column]) {
    const center = index === 0;
    const slot = {
      index, center, note: 0, hash: '', filled: '', problem: '', conflicts: 0, overflows: false,
      stale: false, // a refill was held back while the cell was being edited
    };
    slot.el = element('div', `cell row-${row} col-${column}` + (center ? ' center' : ''));
    const strip = element('div', 'strip');
    if (center) {
      slot.control = element('button', 'up', '↑ 上の面へ');
      slot.control.id = 'up';
      slot.control.addEventListener('click', goUp);
      slot.pageWord = element('span', 'page-word');
      strip.append(slot.pageWord, slot.control);
    } else {
      slot.control = element('button', 'open', '下の面へ');
      slot.control.addEventListener('click', () => openChild(slot.note));
      strip.append(slot.control);
    }
    slot.control.type = 'button';
    const box = element('div', 'text');
    slot.textarea = element('textarea');
    slot.textarea.spellcheck = false;
    slot.conflictMark = element('span', 'mark conflict-mark');
    slot.overflowMark = element('span', 'mark overflow-mark');
    slot.conflictMark.hidden = slot.overflowMark.hidden = true;
    slot.words = element('span', 'visually-hidden');
    slot.words.id = `marks-${index}`;
    slot.textarea.setAttribute('aria-describedby', slot.words.id);
    box.append(slot.textarea, slot.conflictMark, slot.overflowMark);
    slot.el.append(strip, box, slot.words);
    grid.append(slot.el);

    slot.textarea.addEventListener('blur', () => leave(slot));
    slot.textarea.addEventListener('input', () => showOverflow(slot));
    slot.textarea.addEventListener('keydown', (event) => pageKey(slot, event));
    return slot;
  }

  // The desktop's keys, for a phone with a keyboard or a desktop browser.
  function pageKey(slot, event) {
    if (event.altKey && event.key === 'ArrowUp') {
      event.preventDefault();
      goUp();
    } else if (!slot.center && ((event.altKey && event.key === 'ArrowDown')
                                || (event.ctrlKey && event.key === 'Enter'))) {
      event.preventDefault();
      openChild(slot.note);
    }
  }

  const isBusy = (slot) => document.activeElement === slot.textarea || unsaved.has(slot.note)
    || saveChains.has(slot.note);

  function fillSlot(slot, cell) {
    const moved = slot.note !== cell.note;
    slot.note = cell.note;
    slot.el.dataset.note = String(cell.note);
    slot.textarea.id = `cell-${cell.note}`;
    slot.textarea.setAttribute('aria-label', `${PAGE_WORDS[view.level]} ${slot.center ? '中央' : `${slot.index}番目の子`} ノート ${cell.note}`);
    if (slot.center) {
      slot.control.hidden = !view.parent;
      slot.pageWord.hidden = Boolean(view.parent);
      slot.pageWord.textContent = PAGE_WORDS[view.level];
    } else {
      const hasPage = cell.note <= LAST_PAGE;
      slot.el.classList.toggle('no-page', !hasPage);
      slot.control.disabled = !hasPage;
      slot.control.classList.toggle('has-children', hasPage && cell.hasChildren);
      slot.control.setAttribute('aria-label', cell.hasChildren ? '下の面へ（下にノートがあります）' : '下の面へ');
      slot.el.classList.toggle('opened', lastOpened[view.page] === cell.note);
    }
    slot.conflicts = cell.conflicts || 0;
    slot.conflictMark.hidden = !slot.conflicts;
    slot.conflictMark.title = slot.conflicts ? `このノートには別の版があります（${slot.conflicts} 件）` : '';
    slot.el.classList.toggle('conflict', slot.conflicts > 0);
    slot.stale = !moved && isBusy(slot);
    if (!slot.stale)
      fillText(slot, cell);
    describe(slot);
  }

  function fillText(slot, cell) {
    const entry = cell.problem ? null : unsaved.get(cell.note);
    slot.problem = cell.problem || '';
    slot.hash = entry ? entry.base : cell.hash;
    slot.filled = slot.problem || cell.text;
    const text = entry ? entry.text : slot.filled;
    if (slot.textarea.value !== text)
      slot.textarea.value = text;
    // The centers below the first page only show their note, as on the desktop: it is
    // edited on the page above, where it is a child.
    slot.textarea.readOnly = Boolean(slot.problem) || (slot.center && view.level > 1);
    slot.el.classList.toggle('problem', Boolean(slot.problem));
    slot.el.classList.toggle('unsaved', Boolean(entry) && !saveChains.has(cell.note));
    showOverflow(slot);
  }

  function showOverflow(slot) {
    const area = slot.textarea;
    const overflows = area.scrollHeight > area.clientHeight + 1;
    if (overflows === slot.overflows)
      return;
    slot.overflows = overflows;
    slot.overflowMark.hidden = !overflows;
    slot.el.classList.toggle('overflows', overflows);
    describe(slot);
  }

  // The marks in words for a screen reader, as the desktop says them.
  function describe(slot) {
    const words = [];
    if (slot.conflicts)
      words.push('別の版があります');
    if (slot.el.classList.contains('opened'))
      words.push('最後に開いた子');
    if (slot.overflows)
      words.push('続きがあります');
    slot.words.textContent = words.join('、');
  }

  function caption(level, title) {
    if (level === 1)
      return title || 'Talvor';
    return title ? `第${FULL_WIDTH_DIGITS[level]}面:${title}` : `TALVOR第${level}面`;
  }

  function showTrail(steps) {
    trail.replaceChildren();
    steps.forEach((step, i) => {
      if (i)
        trail.append(element('span', 'separator', '›'));
      const here = i === steps.length - 1;
      const line = step.line.trim();
      const item = element(here ? 'span' : 'a', 'step' + (line ? '' : ' empty'), line || '空');
      item.dataset.note = String(step.note);
      if (here) {
        item.setAttribute('aria-current', 'page');
      } else {
        item.href = `#${step.note}`;
        item.addEventListener('click', (event) => {
          event.preventDefault();
          goToAncestor(step.note, steps.length - 1 - i);
        });
      }
      trail.append(item);
    });
    trail.scrollLeft = trail.scrollWidth;
  }

  function showPage(data) {
    view = { page: data.center.note, level: data.level, parent: data.parent, trail: data.trail || [] };
    for (let level = 1; level < PAGE_WORDS.length; ++level)
      document.body.classList.toggle(`level-${level}`, level === view.level);
    // Whichever way a page was reached, each page above it last opened the one below.
    for (let i = 0; i + 1 < view.trail.length; ++i)
      lastOpened[view.trail[i].note] = view.trail[i + 1].note;
    store('talvorw.opened', lastOpened);
    fillSlot(slots[0], data.center);
    data.children.forEach((cell, i) => fillSlot(slots[i + 1], cell));
    showTrail(view.trail);
    const title = view.trail.length ? view.trail[0].line.trim() : (session && session.title) || '';
    document.title = caption(view.level, title);
    document.body.dataset.page = String(view.page);
    grid.setAttribute('aria-busy', 'false');
  }

  // ---- Going between pages -------------------------------------------------------------
  // Each page is an entry of the browser's history, so its back button goes up. An entry's
  // `chain` counts the entries before it that are its ancestors in order: going up (or to
  // a page of the trail) within the chain is going back.

  const chain = () => (history.state && history.state.chain) || 0;

  function pageOfHash() {
    const page = Number.parseInt(location.hash.replace(/^#/, ''), 10);
    return page >= 1 && page <= LAST_PAGE ? page : 1;
  }

  function leaveCell() {
    if (document.activeElement instanceof HTMLTextAreaElement)
      document.activeElement.blur();
  }

  // how: 'child' (a page below, pushed), 'jump' (any page, pushed), 'pop' (the history
  // is already there), 'replace'.
  async function go(page, how, hit) {
    leaveCell();
    const ticket = ++navigation;
    grid.setAttribute('aria-busy', 'true');
    let data;
    try {
      data = await getJSON(`/api/page/${page}`);
    } catch (error) {
      if (ticket === navigation) {
        grid.setAttribute('aria-busy', 'false');
        say(describeFailure(error), 'error', 'page');
      }
      return;
    }
    if (ticket !== navigation)
      return;
    unsay('page');
    const state = { page, chain: how === 'child' ? chain() + 1 : 0 };
    if (how === 'child' || how === 'jump')
      history.pushState(state, '', `#${page}`);
    else if (how === 'replace')
      history.replaceState(state, '', `#${page}`);
    showPage(data);
    if (hit)
      focusHit(hit);
    else
      window.scrollTo(0, 0);
  }

  function openChild(note) {
    if (note >= 1 && note <= LAST_PAGE)
      go(note, 'child');
  }

  function goUp() {
    if (!view || !view.parent)
      return;
    if (chain() > 0) {
      leaveCell();
      history.back();
    } else {
      go(view.parent, 'jump');
    }
  }

  function goToAncestor(note, levelsUp) {
    if (chain() >= levelsUp) {
      leaveCell();
      history.go(-levelsUp);
    } else {
      go(note, 'jump');
    }
  }

  window.addEventListener('popstate', (event) => {
    if (event.state && event.state.page)
      go(event.state.page, 'pop');
    else
      go(pageOfHash(), 'replace'); // an address typed or edited by hand
  });

  // ---- Saving --------------------------------------------------------------------------

  const saveChains = new Map(); // note -> the last save queued for it

  function leave(slot) {
    if (slot.textarea.readOnly || !slot.note)
      return;
    const note = slot.note;
    const text = slot.textarea.value;
    const entry = unsaved.get(note);
    showOverflow(slot);
    if (entry && entry.text === text && saveChains.has(note))
      return; // already on its way
    if (text === slot.filled) {
      if (entry) {
        unsaved.delete(note);
        keepUnsaved();
        slot.el.classList.remove('unsaved');
      }
      if (slot.stale)
        refresh(); // news that came while the cell had the focus
      return;
    }
    unsaved.set(note, { text, base: slot.hash });
    keepUnsaved();
    queueSave(note);
  }

  function queueSave(note) {
    const previous = saveChains.get(note) || Promise.resolve();
    const next = previous.then(() => send(note)).catch(() => 'failed');
    saveChains.set(note, next);
    next.then((outcome) => {
      if (saveChains.get(note) === next)
        saveChains.delete(note);
      const slot = slotOf(note);
      if (slot) {
        slot.el.classList.remove('saving');
        slot.el.classList.toggle('unsaved', unsaved.has(note) && !saveChains.has(note));
        // Typed back to what it was while the save was on its way: that is now the change.
        if (outcome === 'saved' && document.activeElement !== slot.textarea && slot.textarea.value !== slot.filled)
          leave(slot);
      }
      if (outcome === 'conflict' || (slot && slot.stale))
        refresh();
    });
  }

  async function put(note, entry, retried) {
    const body = JSON.stringify({ text: entry.text, base: entry.base });
    const response = await fetch(`/api/note/${note}`, {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': session ? session.csrf : '' },
      body,
      credentials: 'same-origin',
      cache: 'no-store',
      // A save started as the phone turns to another app should still arrive.
      keepalive: document.hidden && body.length < 60000,
    });
    const answer = await response.json().catch(() => ({}));
    // The server makes a new secret at each start: fetch the token again, once.
    if (response.status === 403 && !retried) {
      session = await getJSON('/api/session');
      return put(note, entry, true);
    }
    return { status: response.status, answer };
  }

  async function send(note) {
    const entry = unsaved.get(note);
    if (!entry)
      return 'nothing';
    const slot = slotOf(note);
    if (slot)
      slot.el.classList.add('saving');
    const kept = () => (slotOf(note) ? KEPT_IN_CELL : KEPT_ON_PHONE);
    let reply;
    try {
      reply = await put(note, entry, false);
    } catch (error) {
      say(error instanceof HttpError && error.status === 401
        ? NOT_PAIRED : `ノート ${note} を保存できませんでした。${UNREACHABLE}\n${kept()}`, 'error', `save-${note}`);
      return 'failed';
    }
    const { status, answer } = reply;
    if (status === 200 && answer.status === 'saved') {
      const newer = unsaved.get(note);
      if (newer === entry)
        unsaved.delete(note);
      else if (newer && newer.base === entry.base)
        newer.base = answer.hash; // typed after this save started: it builds on this save
      keepUnsaved();
      const shown = slotOf(note);
      if (shown) {
        shown.hash = answer.hash;
        shown.filled = entry.text;
      }
      unsay(`save-${note}`);
      return 'saved';
    }
    if (status === 200 && answer.status === 'conflict') {
      if (unsaved.get(note) === entry)
        unsaved.delete(note);
      keepUnsaved();
      say(`ノート ${note} は、この端末で入力している間にほかの場所で書き換えられていました。`
          + `ノートはそのままにして、入力した内容は「${answer.copy}」に残しました。`, 'warn', `save-${note}`);
      return 'conflict';
    }
    let why;
    if (status === 401)
      why = NOT_PAIRED;
    else if (status === 413)
      why = `ノート ${note} は長すぎて保存できません（1 MB まで）。${kept()}`;
    else
      why = `${answer.error || `ノート ${note} を保存できませんでした（${status}）。`}\n${kept()}`;
    say(why, 'error', `save-${note}`);
    return 'failed';
  }

  function retryUnsaved() {
    for (const note of unsaved.keys())
      if (!saveChains.has(note))
        queueSave(note);
  }

  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      const slot = slots.find((s) => s.textarea === document.activeElement);
      if (slot)
        leave(slot);
    } else {
      refresh();
    }
  });

  // Typing that was refused is lost with the tab: ask first.
  window.addEventListener('beforeunload', (event) => {
    if ([...unsaved.keys()].some((note) => !saveChains.has(note))) {
      event.preventDefault();
      event.returnValue = '';
    }
  });

  // ---- Live ----------------------------------------------------------------------------

  let refreshing = false;
  let refreshAgain = false;

  async function refresh() {
    if (!view)
      return;
    if (refreshing) {
      refreshAgain = true;
      return;
    }
    refreshing = true;
    do {
      refreshAgain = false;
      const ticket = navigation;
      try {
        const data = await getJSON(`/api/page/${view.page}`);
        if (ticket === navigation)
          showPage(data);
      } catch (error) {
        if (ticket === navigation)
          say(describeFailure(error), 'error', 'page');
      }
    } while (refreshAgain);
    refreshing = false;
  }

  // A change to a note shown, to a child's children (whether it has any), or to a
  // center of the trail.
  function concerns(notes) {
    if (!view)
      return false;
    const shown = new Set(slots.map((slot) => slot.note));
    const centers = new Set(view.trail.map((step) => step.note));
    return notes.some((note) => shown.has(note) || shown.has(parentOf(note)) || centers.has(note));
  }

  let events = null;
  let silenceTimer = 0;

  function listen() {
    events = new EventSource('/api/events');
    events.addEventListener('open', () => {
      clearTimeout(silenceTimer);
      silenceTimer = 0;
      document.body.dataset.live = '1';
      unsay('connection');
      // Whatever changed while no stream was open.
      refresh();
      retryUnsaved();
    });
    events.addEventListener('changed', (event) => {
      let notes = [];
      try {
        notes = JSON.parse(event.data).notes || [];
      } catch (_) {
        return;
      }
      if (concerns(notes))
        refresh();
    });
    events.addEventListener('rearranged', () => refresh());
    events.addEventListener('error', () => {
      document.body.dataset.live = '0';
      // Each stream ends after a few minutes and the browser opens the next by itself;
      // only a stream that stays away is worth a word.
      if (!silenceTimer)
        silenceTimer = setTimeout(() => say(`TALVORW とのつながりが切れました。つなぎ直しています…`, 'warn', 'connection'), 8000);
      if (events.readyState === EventSource.CLOSED) {
        events.close();
        setTimeout(listen, 5000);
      }
    });
  }

  // ---- Search --------------------------------------------------------------------------

  let searchTicket = 0;
  let searchTimer = 0;

  function queryWords(query) {
    return query.toLowerCase().split(/[\s\u3000]+/).filter(Boolean);
  }

  // The line with the query's words marked, shortened around the first as the desktop's
  // results are.
  function markedLine(line, words) {
    const lower = line.toLowerCase();
    const first = Math.min(...words.map((w) => lower.indexOf(w)).filter((at) => at >= 0), Infinity);
    const from = first !== Infinity && first > 24 ? first - 24 : 0;
    const to = Math.min(line.length, from + 120);
    const parts = [];
    if (from > 0)
      parts.push('…');
    let at = from;
    while (at < to) {
      let next = -1;
      let length = 0;
      for (const word of words) {
        const found = lower.indexOf(word, at);
        if (found >= 0 && found < to && (next < 0 || found < next)) {
          next = found;
          length = word.length;
        }
      }
      if (next < 0) {
        parts.push(line.slice(at, to));
        break;
      }
      if (next > at)
        parts.push(line.slice(at, next));
      parts.push(element('mark', '', line.slice(next, Math.min(next + length, to))));
      at = next + length;
    }
    if (to < line.length)
      parts.push('…');
    return parts;
  }

  function showResults(hits, query) {
    const words = queryWords(query);
    results.replaceChildren(...hits.map((hit) => {
      const link = element('a', 'hit');
      link.href = `#${hit.page}`;
      link.dataset.note = String(hit.note);
      link.dataset.page = String(hit.page);
      const where = element('span', 'where');
      where.append(element('span', 'titles', hit.titles), element('span', 'number', `No.${hit.note}`));
      const line = element('span', 'line');
      line.append(...markedLine(hit.line || '', words));
      link.append(where, line);
      link.addEventListener('click', (event) => {
        event.preventDefault();
        closeResults();
        go(hit.page, 'jump', { note: hit.note, line: hit.line || '', words });
      });
      const item = element('li');
      item.append(link);
      return item;
    }));
    resultsCount.textContent = !hits.length ? '見つかりませんでした'
      : hits.length >= MOST_HITS ? `最初の ${hits.length} 件` : `${hits.length} 件`;
    resultsPanel.hidden = false;
  }

  function closeResults() {
    ++searchTicket;
    clearTimeout(searchTimer);
    resultsPanel.hidden = true;
  }

  async function runSearch() {
    clearTimeout(searchTimer);
    const query = searchBox.value.trim();
    const ticket = ++searchTicket;
    if (!query) {
      resultsPanel.hidden = true;
      return;
    }
    try {
      const answer = await getJSON(`/api/search?q=${encodeURIComponent(query)}`);
      if (ticket === searchTicket)
        showResults(answer.hits || [], query);
    } catch (error) {
      if (ticket === searchTicket)
        say(describeFailure(error), 'error', 'search');
    }
  }

  // The hit's cell takes the focus with the first match (else its line) selected, as the
  // desktop's search does.
  function focusHit(hit) {
    const slot = slotOf(hit.note);
    if (!slot)
      return;
    const area = slot.textarea;
    const text = area.value;
    const lineAt = hit.line ? text.indexOf(hit.line) : -1;
    let start = Math.max(lineAt, 0);
    let end = start;
    const lower = text.toLowerCase();
    for (const word of hit.words) {
      const found = lower.indexOf(word, start);
      if (found >= 0) {
        start = found;
        end = found + word.length;
        break;
      }
    }
    slot.el.scrollIntoView({ block: 'center' });
    area.focus({ preventScroll: true });
    area.setSelectionRange(start, end);
  }

  searchBox.addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(runSearch, 300);
  });
  searchBox.addEventListener('keydown', (event) => {
    if (event.key === 'Escape')
      closeResults();
  });
  searchForm.addEventListener('submit', (event) => {
    event.preventDefault();
    runSearch();
    searchBox.blur(); // the keyboard goes away, the results stay
  });
  resultsClose.addEventListener('click', closeResults);

  // ---- Start ---------------------------------------------------------------------------

  function showAllOverflow() {
    slots.forEach(showOverflow);
  }

  if (window.ResizeObserver)
    new ResizeObserver(showAllOverflow).observe(grid);
  else
    window.addEventListener('resize', showAllOverflow);

  async function start() {
    try {
      session = await getJSON('/api/session');
    } catch (error) {
      say(describeFailure(error), 'error', 'page');
      return;
    }
    // A reload keeps its history entry; a new visit starts one.
    const state = history.state && history.state.page ? history.state : null;
    await go(state ? state.page : pageOfHash(), state ? 'pop' : 'replace');
    if (!view && pageOfHash() !== 1)
      await go(1, 'replace');
    listen();
  }

  start();
})();
