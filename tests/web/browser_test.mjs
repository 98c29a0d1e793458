// The web release in Debian's headless chromium, driven through the DevTools protocol:
// node tests/web/browser_test.mjs SITE_DIR [SECONDS]
// Serves SITE_DIR on 127.0.0.1, clicks "click to play", watches the demo for SECONDS (8 by
// default) and checks that the canvas shows changing pictures, that the music advances at real
// speed through a running, audible AudioContext, and that a missing data set is reported on the
// page. Then the viewer's keys: Space holds picture, clock and music for two seconds and goes on
// in step, the full stop moves one tick, S downloads a screenshot named after the frame's
// position, I changes the picture and I again gives it back; and #from=40:1 with Space pressed
// on the way stops at demo_render's first frame from 40:1. The seek bar: a slider with a mark
// per scene, the scene and time under the pointer; a click at 75% shows a picture within a
// second of its moment, a mouse or a touch drag ends where it was let go, the address follows
// (#t=MM:SS, no history entry), the arrows seek with the focus on the bar; #t=4:00 starts
// there. The listener's settings: the start overlay warns of the flashing light; the keys 9, 0,
// / and *, the volume slider (a click, its arrows) and the mute button change the level the
// program's audio callback applies (muted: silence), the level and gentle mode are kept across
// a reload, and the checkbox and G turn gentle mode on and off. Prints the frame rate and the
// CPU use it saw. Needs node 20 (--experimental-websocket).
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const site = path.resolve(process.argv[2] || '.');
const watchSeconds = Number(process.argv[3] || 8);
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const failures = [];

// Skipped (77) in a tree where the web release was not built; make test builds it first.
if (!fs.existsSync(path.join(site, 'vantrel.wasm'))) {
  console.log('no ' + path.join(site, 'vantrel.wasm') + ' (make web builds it)');
  process.exit(77);
}

function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok)
    failures.push(what);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ------------------------------------------------------------------ server

// /site/... serves the build; /nodata/... the same without the data set; /nokeys/... without the
// keyframes. Compressed when the browser asks, so the transfer is what a real host would send.
let siteBytesSent = 0;
let keyRequests = 0; // of /site/VANTREL.KEY
function serve() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const [, root, ...rest] = url.pathname.split('/');
    const name = rest.join('/') || 'index.html';
    const file = path.join(site, path.normalize('/' + name));
    if ((root !== 'site' && root !== 'nodata' && root !== 'nokeys') ||
        (root === 'nodata' && name === 'VANTREL.DAT') || (root === 'nokeys' && name === 'VANTREL.KEY') ||
        !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    let body = fs.readFileSync(file);
    const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' };
    if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      body = zlib.gzipSync(body, { level: 6 });
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    if (root === 'site')
      siteBytesSent += body.length;
    if (root === 'site' && name === 'VANTREL.KEY')
      keyRequests++;
    res.writeHead(200, headers);
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ------------------------------------------------------------------ browser

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-chromium-'));
  const child = spawn(chromium, [
    '--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=no-user-gesture-required', '--remote-debugging-port=0',
    '--user-data-dir=' + profile, 'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  const endpoint = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('chromium did not start: ' + text)), 30000);
    child.stderr.on('data', (d) => {
      text += d;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => reject(new Error('chromium exited with ' + code + ': ' + text)));
  });
  child.stderr.resume();
  return { child, profile, endpoint };
}

function connect(endpoint) {
  const socket = new WebSocket(endpoint);
  let next = 1;
  const pending = new Map();
  const listeners = [];
  socket.onmessage = (e) => {
    const m = JSON.parse(e.data);
    if (m.id && pending.has(m.id)) {
      const { resolve, reject } = pending.get(m.id);
      pending.delete(m.id);
      if (m.error)
        reject(new Error(m.error.message));
      else
        resolve(m.result);
    } else if (m.method) {
      for (const l of listeners)
        l(m);
    }
  };
  const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    const id = next++;
    pending.set(id, { resolve, reject });
    socket.send(JSON.stringify({ id, method, params, sessionId }));
  });
  return new Promise((resolve, reject) => {
    socket.onopen = () => resolve({ send, on: (l) => listeners.push(l), close: () => socket.close() });
    socket.onerror = () => reject(new Error('cannot connect to chromium'));
  });
}

async function openPage(cdp, console_) {
  const { targetId } = await cdp.send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await cdp.send('Target.attachToTarget', { targetId, flatten: true });
  const page = (method, params) => cdp.send(method, params, sessionId);
  cdp.on((m) => {
    if (m.sessionId === sessionId && m.method === 'Runtime.consoleAPICalled')
      console_.push(m.params.args.map((a) => a.value ?? a.description ?? '').join(' '));
  });
  await page('Runtime.enable');
  await page('Page.enable');
  await page('Performance.enable');
  await page('Emulation.setDeviceMetricsOverride',
             { width: 800, height: 600, deviceScaleFactor: 1, mobile: false });
  const evaluate = async (expression) => {
    const r = await page('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails)
      throw new Error(expression + ': ' + r.exceptionDetails.text);
    return r.result.value;
  };
  return { page, evaluate, targetId };
}

async function waitFor(evaluate, expression, seconds) {
  for (let i = 0; i < seconds * 10; i++) {
    if (await evaluate(expression))
      return true;
    await sleep(100);
  }
  return false;
}

// What the canvas holds: the share of pixels that are not black, and a checksum.
const canvasProbe = `(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let lit = 0, sum = 0;
  for (let i = 0; i < d.length; i += 4) {
    if (d[i] | d[i + 1] | d[i + 2]) lit++;
    sum = (sum * 31 + d[i] + 7 * d[i + 1] + 13 * d[i + 2]) >>> 0;
  }
  return { lit: lit / (d.length / 4), sum, width: c.width, height: c.height };
})()`;

// The CRC-32 demo_render --hash prints for the canvas's frame: its pixels as bytes B, G, R, 0.
const canvasCrc = `(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let v = n;
    for (let k = 0; k < 8; k++) v = v & 1 ? 0xEDB88320 ^ (v >>> 1) : v >>> 1;
    table[n] = v >>> 0;
  }
  let crc = 0xFFFFFFFF;
  const add = (b) => { crc = table[(crc ^ b) & 0xFF] ^ (crc >>> 8); };
  for (let i = 0; i < d.length; i += 4) { add(d[i + 2]); add(d[i + 1]); add(d[i]); add(0); }
  return ((crc ^ 0xFFFFFFFF) >>> 0).toString(16).padStart(8, '0');
})()`;

// CPU seconds used so far by a process and its descendants, from /proc.
function cpuSeconds(rootPid) {
  const tick = 100; // USER_HZ on Linux
  const parents = new Map();
  const times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry))
      continue;
    try {
      const stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / tick);
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const [pid, time] of times) {
    for (let p = pid; p > 1; p = parents.get(p) || 0) {
      if (p === rootPid) {
        total += time;
        break;
      }
    }
  }
  return total;
}

// ------------------------------------------------------------------ the run

async function main() {
  const server = await serve();
  const base = 'http://127.0.0.1:' + server.address().port;
  const browser = await launch();
  let cdp;
  try {
    cdp = await connect(browser.endpoint);
    const lines = [];
    const { page, evaluate } = await openPage(cdp, lines);

    // A page whose data set is missing says so instead of showing a black canvas.
    await page('Page.navigate', { url: base + '/nodata/index.html' });
    const failed = await waitFor(evaluate, `window.vantrel && window.vantrel.state === 'failed'`, 30);
    const shown = await evaluate(`document.getElementById('message').textContent`);
    check(failed && /VANTREL\.DAT/.test(shown) && /404/.test(shown),
          'a missing data set is reported on the page ("' + shown + '")');

    await page('Page.navigate', { url: base + '/site/index.html' });
    const ready = await waitFor(evaluate, `window.vantrel && window.vantrel.state === 'ready'`, 60);
    check(ready, 'the page loads and offers "click to play"');
    if (!ready)
      return;
    const offer = await evaluate(`document.getElementById('action').textContent`);
    check(offer === 'click to play', 'the start overlay says "click to play"');
    const warned = await evaluate(`(() => {
      const w = document.getElementById('warning'), r = w.getBoundingClientRect();
      return r.height > 0 && r.height < 40 ? w.textContent : '';
    })()`);
    check(/flash/.test(warned) && /\bG\b/.test(warned) && /gentle/.test(warned),
          'the start overlay warns in one line of the flashing light and says how to have gentle mode ("' + warned + '")');
    // The keyframes cost the first picture nothing: asked for once it is up, not beside the rest.
    const beforeFirstPicture = siteBytesSent;
    check(keyRequests === 0, 'the page loads without the keyframes (' + keyRequests + ' asked)');

    for (const type of ['mousePressed', 'mouseReleased'])
      await page('Input.dispatchMouseEvent', { type, x: 400, y: 300, button: 'left', clickCount: 1 });
    // Measured from two seconds into the demo: its start-up (the weave's colour table) takes
    // a moment and the clock then catches up.
    const started = await waitFor(evaluate, `window.vantrel.state === 'playing' && window.vantrel.tick > 140`, 30);
    check(started, 'the click starts the demo');
    const keysAsked = await evaluate('window.vantrel.keysAskedAtFrame');
    check(keysAsked >= 1 && keyRequests === 1,
          'the keyframes are fetched once the first picture is up (after ' + keysAsked + ' frames, ' + keyRequests + ' asked)');
    if (!started) {
      console.log('page: ' + JSON.stringify(await evaluate('window.vantrel')));
      console.log(lines.filter((l) => !/^vantrel: [0-9]/.test(l)).slice(-20).join('\n'));
      return;
    }

    const metric = async (name) =>
      (await page('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
    // The page updates its figures with every frame it paints; time is the page's own.
    const first = await evaluate('({ ...window.vantrel })');
    const firstTask = await metric('TaskDuration');
    const firstCpu = cpuSeconds(browser.child.pid);
    const probes = [];
    let loudest = 0;
    let audioStates = new Set();
    for (let s = 0; s < watchSeconds; s++) {
      await sleep(1000);
      probes.push(await evaluate(canvasProbe));
      const st = await evaluate('window.vantrel');
      loudest = Math.max(loudest, st.peak);
      audioStates.add(st.audio);
    }
    const last = await evaluate('({ ...window.vantrel })');
    const wall = last.seconds - first.seconds;
    const mainThread = (await metric('TaskDuration') - firstTask) / wall;
    const cpu = (cpuSeconds(browser.child.pid) - firstCpu) / wall;

    const shot = await page('Page.captureScreenshot', { format: 'png' });
    const shotPath = path.join(os.tmpdir(), 'vantrel-web-screenshot.png');
    fs.writeFileSync(shotPath, Buffer.from(shot.data, 'base64'));

    check(last.state === 'playing', 'the demo is still playing after ' + watchSeconds + ' s');
    check(probes.every((p) => p.width === 640 && p.height === 480), 'the canvas is 640x480');
    check(probes.some((p) => p.lit > 0.05), 'the canvas shows a picture (most lit share ' +
          Math.max(...probes.map((p) => p.lit)).toFixed(2) + ')');
    check(new Set(probes.map((p) => p.sum)).size >= Math.min(3, probes.length),
          'the picture changes (' + new Set(probes.map((p) => p.sum)).size + ' different of ' +
          probes.length + ')');
    const tickRate = (last.tick - first.tick) / wall;
    check(Math.abs(tickRate - 70) < 7, 'the clock runs at 70 ticks per second (' + tickRate.toFixed(1) + ')');
    const musicRate = (last.musicSeconds - first.musicSeconds) / wall;
    check(Math.abs(musicRate - 1) < 0.1, 'the music advances at real speed (' + musicRate.toFixed(3) + 'x)');
    check(last.order > first.order || (last.order === first.order && last.row > first.row),
          'the music position advances (' + first.order + ':' + first.row + ' to ' + last.order +
          ':' + last.row + ')');
    check(audioStates.size === 1 && audioStates.has('running'),
          'the AudioContext runs (' + [...audioStates].join(', ') + ')');
    check(loudest > 0.01, 'the audio output is not silent (peak ' + loudest.toFixed(3) + ')');
    const fps = (last.frames - first.frames) / wall;
    check(fps > 10, 'frames are painted (' + fps.toFixed(1) + ' per second)');
    check(lines.some((l) => /^vantrel: .* fps/.test(l)), 'the page reports on the console');

    // ---------------------------------------------------------------- the viewer's keys
    const key = async (k, code) => {
      await page('Input.dispatchKeyEvent', { type: 'keyDown', key: k, code, text: k.length === 1 ? k : undefined });
      await page('Input.dispatchKeyEvent', { type: 'keyUp', key: k, code });
    };
    const state = () => evaluate('({ ...window.vantrel, screenshots: [...window.vantrel.screenshots] })');
    await key(' ', 'Space');
    const paused = await waitFor(evaluate, 'window.vantrel.paused', 5);
    check(paused, 'Space pauses');
    await sleep(300);
    const held = await state();
    const heldPicture = await evaluate(canvasProbe);
    await sleep(2000);
    const stillHeld = await state();
    check(stillHeld.tick === held.tick && stillHeld.order === held.order && stillHeld.row === held.row &&
          stillHeld.musicSeconds === held.musicSeconds && (await evaluate(canvasProbe)).sum === heldPicture.sum,
          'paused for two seconds, the picture, the clock and the music stand still (tick ' + held.tick + ' to ' +
          stillHeld.tick + ', music ' + held.musicSeconds.toFixed(3) + ' s to ' + stillHeld.musicSeconds.toFixed(3) + ' s)');
    await key('i', 'KeyI');
    await sleep(300);
    const withOverlay = await evaluate(canvasProbe);
    await key('i', 'KeyI');
    await sleep(300);
    const withoutOverlay = await evaluate(canvasProbe);
    check(withOverlay.sum !== heldPicture.sum && withoutOverlay.sum === heldPicture.sum,
          'I shows the overlay on the picture and I again takes it away');
    await key('.', 'Period');
    const stepped = await waitFor(evaluate, 'window.vantrel.tick === ' + (held.tick + 1), 3);
    check(stepped, 'the full stop moves one tick (to ' + (await state()).tick + ' from ' + held.tick + ')');
    await key('s', 'KeyS');
    await waitFor(evaluate, 'window.vantrel.screenshots.length > 0', 3);
    const shots = (await state()).screenshots;
    // Named after the tick stepped to and the music's position there, demo_render's at that tick.
    const steppedTick = held.tick + 1;
    const offlineStep = execFileSync(process.execPath, [path.join(site, 'node', 'demo_render.js'), '--hash', '--to',
      (held.order + 1) + ':1'], { cwd: site, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
      .split('\n').map((l) => l.split(' ')).find((f) => f[0] === String(steppedTick)) || ['', '?', '?'];
    const shotName = 'vantrel-' + offlineStep[1].padStart(2, '0') + '-' + offlineStep[2].padStart(2, '0') +
      '-' + String(steppedTick).padStart(6, '0') + '.png';
    check(shots.length === 1 && shots[0] === shotName, 'S downloads ' + shotName + ' (' + shots.join(', ') + ')');
    await key(' ', 'Space');
    const goneOn = await waitFor(evaluate, '!window.vantrel.paused', 3);
    const from = await state();
    await sleep(1500);
    const after = await state();
    const ticks = (after.tick - from.tick) / 70, music = after.musicSeconds - from.musicSeconds;
    check(goneOn && Math.abs(ticks - music) < 0.15,
          'Space again goes on, clock and music in step (' + ticks.toFixed(2) + ' s of ticks, ' +
          music.toFixed(2) + ' s of music)');

    // ---------------------------------------------------------------- the seek bar
    const clock = (tick) => {
      const seconds = Math.floor(tick / 70);
      return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
    };
    const address = (tick) => {
      const seconds = Math.floor(tick / 70);
      return '#t=' + String(Math.floor(seconds / 60)).padStart(2, '0') + ':' + String(seconds % 60).padStart(2, '0');
    };
    const known = await waitFor(evaluate, 'window.vantrel.endTick > 0 && window.vantrel.chapters.length > 1', 10);
    check(known, 'the page knows the demo\'s end and its scenes (end tick ' + (await state()).endTick + ', ' +
          (await state()).chapters.length + ' scenes)');
    const slider = await evaluate(`(() => {
      const s = document.getElementById('seek'), r = s.getBoundingClientRect();
      return { role: s.getAttribute('role'), tabIndex: s.tabIndex, text: s.getAttribute('aria-valuetext'),
               max: Number(s.getAttribute('aria-valuemax')), marks: document.querySelectorAll('#marks .mark').length,
               left: r.left, width: r.width, y: r.top + r.height / 2 };
    })()`);
    const scenes = (await state()).chapters;
    check(slider.role === 'slider' && slider.tabIndex === 0 && /^\d+:\d\d of \d+:\d\d/.test(slider.text) &&
          slider.max === Math.floor((await state()).endTick / 70) && slider.marks === scenes.length,
          'the bar is a focusable slider with a value text ("' + slider.text + '") and a mark per scene (' +
          slider.marks + ')');
    const pointAt = (share) => slider.left + share * slider.width;
    const tickAt = (x, end) => Math.round(Math.min(1, Math.max(0, (x - slider.left) / slider.width)) * end);
    const sceneAt = (tick) => scenes.filter((c) => c.tick <= tick).map((c) => c.name).pop() || '';
    const mouse = (type, x, y, buttons = 0) => page('Input.dispatchMouseEvent',
      { type, x, y, button: type === 'mouseMoved' && !buttons ? 'none' : 'left', buttons, clickCount: 1 });
    const end = (await state()).endTick;
    const historyBefore = await evaluate('history.length');

    // Hovering shows the scene and the time under the pointer.
    await mouse('mouseMoved', 400, 300);
    await mouse('mouseMoved', pointAt(0.75), slider.y);
    await sleep(200);
    const hoverTick = tickAt(pointAt(0.75), end);
    const tip = await evaluate(`(() => { const t = document.getElementById('tip'); return t.hidden ? '' : t.textContent; })()`);
    check(tip === sceneAt(hoverTick) + '  ' + clock(hoverTick),
          'hovering at 75% shows the scene and time there ("' + tip + '")');

    // A click at 75%, playing.
    await mouse('mousePressed', pointAt(0.75), slider.y, 1);
    await mouse('mouseReleased', pointAt(0.75), slider.y);
    const clickTarget = tickAt(pointAt(0.75), end);
    const shownAfter = await waitFor(evaluate, 'window.vantrel.lastSeek && window.vantrel.lastSeek.shownAfter !== null', 5);
    const seek = (await state()).lastSeek;
    check(shownAfter && seek.tick === clickTarget && seek.shownAfter <= 300,
          'a click at 75% of the bar shows a picture within a second of tick ' + clickTarget + ' after ' +
          (seek && seek.shownAfter !== null ? seek.shownAfter.toFixed(0) + ' ms' : 'none'));
    // The address said where the pause above was; now it says where the click went.
    const followed = await waitFor(evaluate, `(() => {
      const m = /^#t=(\\d\\d):(\\d\\d)$/.exec(location.hash);
      return m && Math.abs((Number(m[1]) * 60 + Number(m[2])) * 70 - ${clickTarget}) <= 2 * 70;
    })()`, 3);
    check(followed, 'the address follows the seek (' + await evaluate('location.hash') + ' for tick ' + clickTarget + ')');

    // Paused, a mouse drag and a touch drag end where they are let go; the address shows the moment.
    await key(' ', 'Space');
    await waitFor(evaluate, 'window.vantrel.paused', 3);
    const drags = [
      { what: 'a mouse drag from 30% to 50%', from: 0.3, to: 0.5, touch: false },
      { what: 'a touch drag from 50% to 20%', from: 0.5, to: 0.2, touch: true },
    ];
    for (const d of drags) {
      await mouse('mouseMoved', pointAt(d.from), slider.y);
      const steps = [d.from, (d.from + d.to) / 2, d.to];
      for (let i = 0; i < steps.length; i++) {
        const x = pointAt(steps[i]);
        if (d.touch) {
          const type = i === 0 ? 'touchStart' : 'touchMove';
          await page('Input.dispatchTouchEvent', { type, touchPoints: [{ x, y: slider.y }] });
        } else {
          await mouse(i === 0 ? 'mousePressed' : 'mouseMoved', x, slider.y, 1);
        }
        await sleep(100);
      }
      if (d.touch)
        await page('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      else
        await mouse('mouseReleased', pointAt(d.to), slider.y);
      const target = tickAt(pointAt(d.to), end);
      const landed = await waitFor(evaluate, 'Math.abs(window.vantrel.shownTick - ' + target + ') <= 70', 3);
      await sleep(400);
      const after = await state();
      const there = await evaluate('location.hash');
      check(landed && after.paused && Math.abs(after.shownTick - target) <= 70 && there === address(after.shownTick),
            d.what + ' ends where it was let go, paused (tick ' + after.shownTick + ' for ' + target + ', address ' +
            there + ')');
    }
    check(await evaluate('history.length') === historyBefore, 'the seeks added no history entries');

    // With the focus on the bar, the arrows seek as a slider's do (paused: exactly 5 s).
    await evaluate(`document.getElementById('seek').focus()`);
    const before = (await state()).shownTick;
    await key('ArrowRight', 'ArrowRight');
    const moved = await waitFor(evaluate, 'window.vantrel.shownTick === ' + (before + 350), 3);
    check(moved && await evaluate(`document.activeElement.id === 'seek'`),
          'Right with the focus on the bar goes 5 s on (tick ' + (await state()).shownTick + ' from ' + before + ')');

    // A measure, not a check: 100 clicks at places spread at random over the bar, paused, each
    // timed by the page from the click to the picture of its tick.
    const times = [];
    let seed = 4321;
    for (let i = 0; i < 100; i++) {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      const x = pointAt((seed % 10000) / 10000);
      await mouse('mouseMoved', x, slider.y);
      await mouse('mousePressed', x, slider.y, 1);
      await mouse('mouseReleased', x, slider.y);
      if (await waitFor(evaluate, 'window.vantrel.lastSeek && window.vantrel.lastSeek.shownAfter !== null', 5))
        times.push((await state()).lastSeek.shownAfter);
    }
    times.sort((a, b) => a - b);
    const keyLine = lines.find((l) => /keyframes/.test(l));
    check(!keyLine, 'the page takes the shipped keyframes without a word' + (keyLine ? ' ("' + keyLine + '")' : ''));
    console.log('web: 100 seeks by clicks on the bar, paused: ' + times.length + ' shown, median ' +
                (times[times.length >> 1] || 0).toFixed(0) + ' ms, worst ' + (times[times.length - 1] || 0).toFixed(0) +
                ' ms from the click to the picture');

    // Also a measure: Right held for two seconds while playing (the key repeating 30 times a
    // second, as a keyboard does): the pictures presented per second and how far the demo went.
    await key(' ', 'Space');
    await waitFor(evaluate, '!window.vantrel.paused', 3);
    const heldFrom = await state();
    const heldStart = Date.now();
    await page('Input.dispatchKeyEvent', { type: 'keyDown', key: 'ArrowRight', code: 'ArrowRight' });
    while (Date.now() - heldStart < 2000) {
      await sleep(33);
      await page('Input.dispatchKeyEvent', { type: 'keyDown', key: 'ArrowRight', code: 'ArrowRight', autoRepeat: true });
    }
    await page('Input.dispatchKeyEvent', { type: 'keyUp', key: 'ArrowRight', code: 'ArrowRight' });
    const heldTo = await state();
    const heldSeconds = (Date.now() - heldStart) / 1000;
    console.log('web: Right held ' + heldSeconds.toFixed(1) + ' s: ' + ((heldTo.frames - heldFrom.frames) / heldSeconds).toFixed(0) +
                ' pictures a second, from tick ' + heldFrom.shownTick + ' to ' + heldTo.shownTick);

    // ---------------------------------------------------------------- #from
    const expected = execFileSync(process.execPath, [path.join(site, 'node', 'demo_render.js'), '--hash', '--from',
      '40:1', '--to', '40:2'], { cwd: site, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
      .split('\n')[0].split(' ');
    await page('Page.navigate', { url: 'about:blank' }); // a new page, not the same one's hash
    await waitFor(evaluate, '!window.vantrel', 10);
    // Without keyframes, so that the way there is long enough to pause on (with them the page is
    // there at once); the picture it stops at is the same.
    await page('Page.navigate', { url: base + '/nokeys/index.html#from=40:1' });
    await waitFor(evaluate, `window.vantrel && window.vantrel.state === 'ready'`, 60);
    for (const type of ['mousePressed', 'mouseReleased'])
      await page('Input.dispatchMouseEvent', { type, x: 400, y: 300, button: 'left', clickCount: 1 });
    const seekStart = Date.now();
    await waitFor(evaluate, `window.vantrel.state === 'playing'`, 10);
    await key(' ', 'Space');
    const arrived = await waitFor(evaluate, 'window.vantrel.frames > 0', 120);
    const seekSeconds = (Date.now() - seekStart) / 1000;
    await sleep(300);
    const first40 = await state();
    const crc = await evaluate(canvasCrc);
    check(arrived && first40.paused && String(first40.tick) === expected[0] && String(first40.order) === expected[1] &&
          String(first40.row) === expected[2] && crc === expected[3],
          '#from=40:1, paused on the way, stops at demo_render\'s first frame from 40:1 (tick ' + first40.tick +
          ' ' + first40.order + ':' + first40.row + ' crc ' + crc + ', expected ' + expected.join(' ') + '), after ' +
          seekSeconds.toFixed(1) + ' s');

    // ---------------------------------------------------------------- #t
    await page('Page.navigate', { url: 'about:blank' });
    await waitFor(evaluate, '!window.vantrel', 10);
    await page('Page.navigate', { url: base + '/site/index.html#t=4:00' });
    await waitFor(evaluate, `window.vantrel && window.vantrel.state === 'ready'`, 60);
    for (const type of ['mousePressed', 'mouseReleased'])
      await page('Input.dispatchMouseEvent', { type, x: 400, y: 300, button: 'left', clickCount: 1 });
    const opened = await waitFor(evaluate, 'window.vantrel.frames > 0', 30);
    const firstAt = (await state()).firstTick;
    check(opened && firstAt >= 240 * 70 && firstAt < 241 * 70,
          '#t=4:00 starts there (first picture at tick ' + firstAt + ')');

    // ---------------------------------------------------------------- the level and gentle mode
    // What the program's audio callback applied last, once it is what is expected.
    const applied = async (level) => {
      await waitFor(evaluate, 'window.vantrel.appliedLevel === ' + level, 3);
      return (await state()).appliedLevel;
    };
    check(await applied(100) === 100, 'at first the music plays at its full level');
    for (const [k, code, level] of [['9', 'Digit9', 90], ['9', 'Digit9', 80], ['0', 'Digit0', 90],
                                    ['/', 'Slash', 80], ['*', 'Digit8', 90]]) {
      await key(k, code);
      const got = await applied(level);
      check(got === level, k + ' sets the level the audio callback applies to ' + level + ' (' + got + ')');
    }
    const control = (id) => evaluate(`(() => {
      const e = document.getElementById('${id}'), r = e.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, left: r.left, width: r.width,
               role: e.getAttribute('role'), now: e.getAttribute('aria-valuenow'), text: e.getAttribute('aria-valuetext'),
               pressed: e.getAttribute('aria-pressed') };
    })()`);
    const click = async (x, y) => {
      await mouse('mouseMoved', x, y);
      await mouse('mousePressed', x, y, 1);
      await mouse('mouseReleased', x, y);
    };
    await mouse('mouseMoved', 400, 300); // the bar shows
    await sleep(400);
    let volume = await control('volume');
    await click(volume.left + 0.3 * volume.width, volume.y);
    const clicked = await applied(30);
    check(clicked === 30, 'a click at 30% of the volume slider sets the level there (' + clicked + ')');
    await key('ArrowLeft', 'ArrowLeft');
    const stepped20 = await applied(20);
    volume = await control('volume');
    check(stepped20 === 20 && volume.role === 'slider' && volume.now === '20' && volume.text === '20%' &&
          await evaluate(`document.activeElement.id === 'volume'`),
          'Left with the focus on the volume slider steps it down, and it says so (level ' + stepped20 + ', "' +
          volume.text + '")');
    const mute = await control('mute');
    await click(mute.x, mute.y);
    const muted = await applied(0);
    await sleep(2500); // a report's window of what the speakers got
    const silent = await state();
    volume = await control('volume');
    check(muted === 0 && silent.muted && silent.peak === 0 && (await control('mute')).pressed === 'true' &&
          volume.text === '20%, muted',
          'the mute button mutes: silence, not a low level (level ' + muted + ', peak ' + silent.peak + ', "' +
          volume.text + '")');
    await key('m', 'KeyM');
    check(await applied(20) === 20, 'M gives the music back at its level');
    const gentleBox = await control('gentle');
    await mouse('mouseMoved', 400, 300);
    await click(gentleBox.x, gentleBox.y);
    const gentle = await waitFor(evaluate, 'window.vantrel.gentle && document.getElementById("gentle").checked', 3);
    check(gentle, 'the gentle checkbox turns gentle mode on in the program');
    // The bar as a viewer sees it, paused with the pointer on it.
    await key(' ', 'Space');
    await waitFor(evaluate, 'window.vantrel.paused', 3);
    await mouse('mouseMoved', volume.x, volume.y);
    await sleep(400);
    const controls = await page('Page.captureScreenshot', { format: 'png' });
    const controlsPath = path.join(os.tmpdir(), 'vantrel-web-controls.png');
    fs.writeFileSync(controlsPath, Buffer.from(controls.data, 'base64'));

    // A reload keeps the level and gentle mode: the overlay says gentle mode is on, the program
    // starts with both. G before play turns gentle mode off, G while playing on again.
    await page('Page.reload');
    await waitFor(evaluate, `window.vantrel && window.vantrel.state === 'ready'`, 60);
    const kept = await state();
    const keptWarning = await evaluate(`document.getElementById('warning').textContent`);
    check(kept.volume === 20 && !kept.muted && kept.gentle && /gentle mode is on/.test(keptWarning),
          'a reload keeps the level and gentle mode (' + kept.volume + ', muted ' + kept.muted + ', gentle ' +
          kept.gentle + ', "' + keptWarning + '")');
    await key('g', 'KeyG');
    const offBeforePlay = await evaluate(`!window.vantrel.gentle && /Press G/.test(document.getElementById('warning').textContent)`);
    for (const type of ['mousePressed', 'mouseReleased'])
      await page('Input.dispatchMouseEvent', { type, x: 400, y: 120, button: 'left', clickCount: 1 });
    await waitFor(evaluate, 'window.vantrel.frames > 0', 30);
    const startedAt = await applied(20);
    check(startedAt === 20 && offBeforePlay && !(await state()).gentle,
          'after the reload the music starts at the level kept (' + startedAt + '), G on the start overlay turned gentle mode off');
    await key('g', 'KeyG');
    check(await waitFor(evaluate, 'window.vantrel.gentle && document.getElementById("gentle").checked', 3),
          'G while playing turns gentle mode on');

    console.log('web: page transfer ' + (siteBytesSent / 1048576).toFixed(2) + ' MB gzipped (' +
                (beforeFirstPicture / 1048576).toFixed(2) + ' MB before the first picture), ' +
                fps.toFixed(1) + ' fps, chromium CPU ' + (100 * cpu).toFixed(0) +
                '% of a core (page main thread ' + (100 * mainThread).toFixed(0) + '%), music ' +
                musicRate.toFixed(3) + 'x real time, peak ' + loudest.toFixed(3) + ', screenshots ' +
                shotPath + ', ' + controlsPath);
  } finally {
    if (cdp)
      cdp.close();
    if (browser.child.exitCode === null) {
      const exited = new Promise((r) => browser.child.once('exit', r));
      browser.child.kill('SIGTERM');
      await exited;
    }
    // Chromium's helpers may still be writing there for a moment after it exits.
    try {
      fs.rmSync(browser.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 300 });
    } catch (e) {
      console.log('note: ' + e.message);
    }
    server.close();
  }
}

main().then(() => {
  if (failures.length) {
    console.log(failures.length + ' check(s) failed');
    process.exit(1);
  }
}, (e) => {
  console.log('FAIL ' + e.message);
  process.exit(1);
});
