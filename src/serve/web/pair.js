// The pairing page: the one-time code travels in the address's fragment, so it never
// reaches a server log or a Referer; it is taken out of the address bar at once, so the
// browser's history does not keep it either.
'use strict';

(() => {
  const button = document.getElementById('pair');
  const status = document.getElementById('status');
  const fingerprint = document.getElementById('fingerprint');
  const toNotes = document.getElementById('to-notes');

  const code = decodeURIComponent(location.hash.replace(/^#/, '')).trim();
  if (location.hash)
    history.replaceState(null, '', location.pathname);

  // Ninety-five characters in one line are hard to compare with the desktop's: four
  // groups of eight bytes, one per line.
  const groups = fingerprint.textContent.trim().match(/(?:[0-9A-Fa-f]{2}:?){1,8}/g);
  if (groups)
    fingerprint.textContent = groups.map((g) => g.replace(/:$/, '')).join(':\n');

  function show(text, kind) {
    status.textContent = text;
    status.className = 'pair-status' + (kind ? ' ' + kind : '');
  }

  // "Android 14; Pixel 8 · Chrome 124": enough to tell one's devices apart in the
  // desktop's list, without the whole user agent.
  function deviceName() {
    const ua = navigator.userAgent;
    const inParens = /\(([^)]*)\)/.exec(ua);
    const platform = inParens
      ? inParens[1].split(';').map((p) => p.trim())
          .filter((p) => p && !/^(Linux|U|K|wv|x11|x64|Win64|WOW64|Mobile)$/i.test(p))
          .slice(0, 2).join('; ')
      : '';
    const browser = /(EdgA?|OPR|SamsungBrowser|FxiOS|Firefox|CriOS|Chrome|Version)\/(\d+)/.exec(ua);
    const browserName = browser
      ? (browser[1] === 'Version' ? 'Safari' : browser[1] === 'CriOS' ? 'Chrome' : browser[1]) + ' ' + browser[2]
      : '';
    const name = [platform, browserName].filter(Boolean).join(' · ') || ua;
    return name.slice(0, 80);
  }

  if (!code) {
    button.disabled = true;
    show('つなぐためのコードがありません。パソコンの TALVORW に表示される QR コードを読み取ってください。'
         + 'すでにつないだ端末なら、下からノートを開けます。', 'error');
    toNotes.hidden = false;
    return;
  }

  button.addEventListener('click', async () => {
    button.disabled = true;
    show('つないでいます…');
    let response;
    try {
      response = await fetch('/api/pair', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ code, name: deviceName() }),
        credentials: 'same-origin',
        cache: 'no-store',
      });
    } catch (_) {
      show('TALVORW に届きませんでした。パソコンで TALVORW が動いていて、同じネットワークにいるか確かめてください。', 'error');
      button.disabled = false;
      return;
    }
    if (response.ok) {
      show('つなぎました。ノートを開きます…');
      location.replace('/');
      return;
    }
    if (response.status === 429)
      show('失敗が続いたため、しばらくつなげません。時間をおいてから、新しい QR コードでやり直してください。', 'error');
    else if (response.status === 403)
      show('このコードは使えません（違うコード、使用済み、または10分の期限切れ）。パソコンで新しい QR コードを表示して、読み取り直してください。', 'error');
    else {
      show(`つなげませんでした（${response.status}）。もう一度押してください。`, 'error');
      button.disabled = false;
    }
  });
})();
