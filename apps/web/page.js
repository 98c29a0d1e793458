// The Vantrel page: loads the program and the data set behind a progress line, starts the demo
// on a click (browsers start audio only after a gesture), paints its frames on the canvas, and
// offers fullscreen and a replay. The viewer's keys are the players' (Space or P pause; the arrows,
// Home, Page Up and Page Down seek; the comma and the full stop step; S or F12 downloads a
// screenshot, I shows where the demo is, F fullscreen; Tab moves the focus, as on any page); a bar
// with a seek bar shows while the pointer moves, a tap pauses, and an address ending in
// #from=ORDER:ROW or #t=MM:SS starts the demo there. After a seek and on pause the address
// shows the moment (#t=MM:SS), so that copying it shares it. The music's level (M mutes, 9 and 0
// or / and * step it; a mute button and a volume slider in the bar) and gentle mode (G, or the
// bar's checkbox: the flashes of light soft) are the players' too, and the page remembers them
// in localStorage; the start overlay warns of the flashing light. Once a second it reports what
// plays, on the console and in window.vantrel, for whoever watches (the browser tests read both).
'use strict';
(function () {
  const DATA = 'VANTREL.DAT';
  // The keyframes: fetched once the first picture is up (or for a start further on, which needs
  // them), never beside the program and the data, so that they cost the first picture nothing. A
  // demo started before they came takes them once they are here; without them it makes its own
  // as it plays.
  const KEYS = 'VANTREL.KEY';
  let keyBytes = null;
  let keysArrived = null;
  const WASM = 'vantrel.wasm';
  const GLUE = 'vantrel.js';

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const overlay = document.getElementById('overlay');
  const action = document.getElementById('action');
  const message = document.getElementById('message');
  const paint = canvas.getContext('2d', { alpha: false });
  const bar = document.getElementById('bar');
  const pauseButton = document.getElementById('pause');
  const position = document.getElementById('position');
  const fullscreenButton = document.getElementById('fullscreen');
  const seekBar = document.getElementById('seek');
  const played = document.getElementById('played');
  const thumb = document.getElementById('thumb');
  const marks = document.getElementById('marks');
  const tip = document.getElementById('tip');
  const muteButton = document.getElementById('mute');
  const volumeBar = document.getElementById('volume');
  const volumeLevel = document.getElementById('volume-level');
  const volumeThumb = document.getElementById('volume-thumb');
  const gentleBox = document.getElementById('gentle');
  const warning = document.getElementById('warning');

  const status = {
    state: 'loading', // loading, ready, playing, ended, failed
    error: '',
    frames: 0, // frames painted in this play
    fps: 0,
    seconds: 0, // wall-clock time since the click, at the last frame
    tick: 0,
    order: 0,
    row: 0,
    musicSeconds: 0, // music mixed so far, in seconds at the output rate
    audio: '', // the AudioContext's state
    sampleRate: 0,
    peak: 0, // loudest sample heard in the last report's window
    paused: false,
    seeking: false, // on the way to the #from position
    screenshots: [], // names of the screenshots downloaded
    shownTick: 0, // the tick of the picture painted last
    firstTick: -1, // the tick of the first picture of this play
    endTick: 0, // the demo's end, 0 until the program knows it
    chapters: [], // the scenes: { tick, name }
    lastSeek: null, // the latest seek: { tick, askedAt, shownAfter (ms to its picture, or null) }
    keysAskedAtFrame: -1, // the frames painted when the keyframes' fetch began (-1: not yet)
    volume: 100, // the listener's level, 0 to 100
    muted: false,
    gentle: false, // gentle mode: the flashes soft
    appliedLevel: -1, // the level the program's audio callback applied last (0 muted; -1 none yet)
  };
  window.vantrel = status;

  let wasmModule = null;
  let dataBytes = null;
  let play = null; // the running instance's options object, which the glue makes its Module

  // The listener's settings, remembered for the next visit; a stored value that is not what the
  // page wrote is passed over.
  const SETTINGS = 'vantrel.settings';
  function loadSettings() {
    try {
      const s = JSON.parse(window.localStorage.getItem(SETTINGS) || 'null');
      if (s && Number.isInteger(s.volume) && s.volume >= 0 && s.volume <= 100)
        status.volume = s.volume;
      if (s && typeof s.muted === 'boolean')
        status.muted = s.muted;
      if (s && typeof s.gentle === 'boolean')
        status.gentle = s.gentle;
    } catch {
      // storage refused or damaged: the defaults
    }
  }
  function saveSettings() {
    try {
      window.localStorage.setItem(SETTINGS,
        JSON.stringify({ volume: status.volume, muted: status.muted, gentle: status.gentle }));
    } catch {
      // storage refused (private browsing): remembered for this visit only
    }
  }

  function showOverlay(actionText, messageText, isError, clickable) {
    action.textContent = actionText;
    message.textContent = messageText;
    message.classList.toggle('error', !!isError);
    warning.hidden = !!isError;
    overlay.classList.toggle('clickable', !!clickable);
    overlay.classList.remove('hidden');
  }

  function fail(text) {
    status.state = 'failed';
    status.error = text;
    console.error('vantrel: ' + text);
    showOverlay('', text, true, false);
  }

  function megabytes(n) {
    return (n / 1048576).toFixed(1);
  }

  // Fetches a file whole, reporting bytes as they arrive. A server that compresses may announce
  // the compressed length only; the line then shows what has arrived.
  async function fetchWithProgress(url, onProgress) {
    let response;
    try {
      response = await fetch(url);
    } catch (e) {
      throw new Error('Cannot load ' + url + ': ' + e.message);
    }
    if (!response.ok)
      throw new Error('Cannot load ' + url + ': ' + response.status + ' ' + response.statusText);
    const total = Number(response.headers.get('Content-Length')) || 0;
    if (!response.body)
      return new Uint8Array(await response.arrayBuffer());
    const reader = response.body.getReader();
    const chunks = [];
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done)
        break;
      chunks.push(value);
      received += value.length;
      onProgress(received, total);
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const c of chunks) {
      bytes.set(c, at);
      at += c.length;
    }
    return bytes;
  }

  // The keyframes' fetch, started on the first call; its promise gives their bytes, or null.
  function fetchKeys() {
    if (!keysArrived) {
      status.keysAskedAtFrame = status.frames;
      keysArrived = fetch(KEYS)
        .then((r) => (r.ok ? r.arrayBuffer() : null))
        .then((b) => {
          keyBytes = b ? new Uint8Array(b) : null;
          return keyBytes;
        })
        .catch(() => null);
    }
    return keysArrived;
  }

  function loadScript(url) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = url;
      s.onload = resolve;
      s.onerror = () => reject(new Error('Cannot load ' + url));
      document.head.appendChild(s);
    });
  }

  async function load() {
    const got = { [WASM]: 0, [DATA]: 0 };
    const sizes = { [WASM]: 0, [DATA]: 0 };
    const progress = (name) => (received, total) => {
      if (status.state !== 'loading')
        return; // a failure's message stays
      got[name] = received;
      sizes[name] = Math.max(total, received);
      const all = got[WASM] + got[DATA];
      const expected = sizes[WASM] + sizes[DATA];
      const percent = expected ? Math.min(100, Math.floor((100 * all) / expected)) : 0;
      message.textContent = 'Loading… ' + percent + '% (' + megabytes(all) + ' MB)';
    };
    try {
      const [wasmBytes, data] = await Promise.all([
        fetchWithProgress(WASM, progress(WASM)),
        fetchWithProgress(DATA, progress(DATA)),
        loadScript(GLUE),
      ]);
      dataBytes = data;
      wasmModule = await WebAssembly.compile(wasmBytes);
    } catch (e) {
      fail(e.message);
      return;
    }
    status.state = 'ready';
    showOverlay('click to play', 'F or a double-click: fullscreen', false, true);
  }

  const TICKS_PER_SECOND = 70;

  // M:SS of a tick, as the address and the bar write times.
  function clock(tick) {
    const seconds = Math.floor(tick / TICKS_PER_SECOND);
    return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
  }

  // The tick an address's #t=MM:SS (or #t=SECONDS) names; -1 when it names none.
  function addressTick(hash) {
    const m = /^#t=(?:(\d{1,3}):([0-5]\d)|(\d{1,5}))$/.exec(hash);
    if (!m)
      return -1;
    const seconds = m[3] !== undefined ? Number(m[3]) : Number(m[1]) * 60 + Number(m[2]);
    return seconds * TICKS_PER_SECOND;
  }

  // #from=ORDER:ROW in the address: the program's --from; #t=MM:SS: a seek before the first picture.
  function startArguments() {
    const m = /^#from=(\d{1,3}):(\d{1,3})$/.exec(window.location.hash);
    if (m)
      return ['--from', m[1] + ':' + m[2]];
    const tick = addressTick(window.location.hash);
    return tick >= 0 ? ['--at', String(tick)] : [];
  }

  function start() {
    if (status.state !== 'ready' && status.state !== 'ended')
      return;
    // Made inside the click, so the browser lets it play; the program's audio uses it.
    const AudioContextType = window.AudioContext || window.webkitAudioContext;
    const audioContext = AudioContextType ? new AudioContextType() : null;
    if (audioContext)
      audioContext.resume();
    const errors = [];
    let waitingForKeys = false; // this play started without the keyframes: fetch them after its first picture
    Object.assign(status, { state: 'playing', frames: 0, fps: 0, peak: 0, error: '', firstTick: -1,
      lastSeek: null });
    showOverlay('', 'Starting…', false, false);
    paint.fillStyle = '#000';
    paint.fillRect(0, 0, canvas.width, canvas.height);
    const startedAt = performance.now();
    let framesAtReport = 0;
    let reportedAt = startedAt;
    let analyser = null;
    const samples = new Float32Array(2048);

    early = null;
    play = {
      SDL2: { audioContext: audioContext || undefined },
      arguments: (keyBytes ? [] : ['--keys-later']).concat(startArguments()),
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule));
        return {};
      },
      postRun: [
        (m) => {
          for (const [what, value] of early || [])
            m._WebViewerRequest(what, value);
          early = null;
        },
      ],
      preRun: [
        (m) => {
          m.FS.writeFile('/' + DATA, dataBytes);
          if (keyBytes)
            m.FS.writeFile('/' + KEYS, keyBytes);
          else
            waitingForKeys = true;
        },
      ],
      // Before main: the settings remembered, so that the first buffer is heard at their level.
      onRuntimeInitialized() {
        thisPlay._WebSetSettings(status.volume, status.muted, status.gentle);
      },
      print: (line) => console.log(line),
      printErr: (line) => {
        console.error(line);
        errors.push(line);
      },
      saveScreenshot(bytes, width, height, name) {
        const shot = document.createElement('canvas');
        shot.width = width;
        shot.height = height;
        shot.getContext('2d').putImageData(new ImageData(bytes, width, height), 0, 0);
        shot.toBlob((blob) => {
          const link = document.createElement('a');
          link.href = URL.createObjectURL(blob);
          link.download = name;
          document.body.appendChild(link);
          link.click();
          link.remove();
          setTimeout(() => URL.revokeObjectURL(link.href), 10000);
          status.screenshots.push(name);
        }, 'image/png');
      },
      openCanvas(width, height) {
        canvas.width = width;
        canvas.height = height;
      },
      showFrame(bytes, width, height) {
        paint.putImageData(new ImageData(bytes, width, height), 0, 0);
        if (status.frames++ === 0) {
          overlay.classList.add('hidden');
          if (waitingForKeys)
            fetchKeys().then((bytes) => {
              if (thisPlay !== play)
                return;
              if (bytes) {
                thisPlay.FS.writeFile('/' + KEYS, bytes);
                thisPlay._WebKeyframesArrived();
              } else {
                thisPlay._WebKeyframesMissing();
              }
            });
          waitingForKeys = false;
        }
        // Read with every frame, so that whoever looks sees the present.
        status.seconds = (performance.now() - startedAt) / 1000;
        status.tick = thisPlay._WebTick();
        status.order = thisPlay._WebMusicOrder();
        status.row = thisPlay._WebMusicRow();
        status.musicSeconds = thisPlay._WebMusicSeconds();
        const wasPaused = status.paused;
        status.paused = !!thisPlay._WebPaused();
        status.shownTick = thisPlay._WebShownTick();
        if (status.firstTick < 0)
          status.firstTick = status.shownTick;
        readScenes(thisPlay);
        readSettings(thisPlay);
        const seek = status.lastSeek;
        if (seek && seek.shownAfter === null && Math.abs(status.shownTick - seek.tick) <= TICKS_PER_SECOND)
          seek.shownAfter = performance.now() - seek.askedAt;
        // The address follows the moment after a seek, on pause and while paused.
        if (seekSerial !== addressSerial || (status.paused && (!wasPaused || status.shownTick !== addressShows)))
          followAddress();
        showPosition();
      },
      onAbort(what) {
        clearInterval(timer);
        play = null;
        fail('the demo stopped: ' + what);
      },
      onExit(code) {
        clearInterval(timer);
        report();
        play = null;
        if (code === 0) {
          status.state = 'ended';
          // The moment it held is gone: play again starts at the start.
          history.replaceState(null, '', window.location.pathname + window.location.search);
          showOverlay('play again', '', false, true);
        } else {
          fail(errors.join('\n') || 'the demo stopped with code ' + code);
        }
      },
    };
    const thisPlay = play;

    // Listens to what the program sends to the speakers, beside the speakers.
    function listen() {
      const node = thisPlay.SDL2.audio && thisPlay.SDL2.audio.scriptProcessorNode;
      if (analyser || !node || !audioContext)
        return;
      analyser = audioContext.createAnalyser();
      analyser.fftSize = samples.length;
      node.connect(analyser);
    }

    function report() {
      const now = performance.now();
      // On the way to a start position nothing is painted yet: the overlay says how far.
      status.seeking = !!(thisPlay._WebSeeking && thisPlay._WebSeeking());
      if (status.seeking && status.frames === 0) {
        status.order = thisPlay._WebMusicOrder();
        status.row = thisPlay._WebMusicRow();
        message.textContent = 'On the way to ' + startArguments()[1] + '… at ' + status.order + ':' + status.row;
      }
      status.fps = ((status.frames - framesAtReport) * 1000) / Math.max(1, now - reportedAt);
      framesAtReport = status.frames;
      reportedAt = now;
      status.audio = audioContext ? audioContext.state : 'none';
      status.sampleRate = audioContext ? audioContext.sampleRate : 0;
      readSettings(thisPlay);
      listen();
      if (analyser) {
        analyser.getFloatTimeDomainData(samples);
        let peak = 0;
        for (const s of samples)
          peak = Math.max(peak, Math.abs(s));
        status.peak = peak;
      }
      console.log(
        'vantrel: ' + status.seconds.toFixed(1) + ' s, tick ' + status.tick + ', order ' + status.order +
          ', row ' + status.row + ', music ' + status.musicSeconds.toFixed(1) + ' s, ' +
          status.fps.toFixed(1) + ' fps, audio ' + status.audio + ', peak ' + status.peak.toFixed(3));
    }
    const timer = setInterval(report, 1000);

    const run = () => createVantrel(thisPlay).catch((e) => fail('the program did not start: ' + e));
    // A start further on uses the keyframes: it waits for them, a start at the beginning does not.
    if (startArguments().length && !keyBytes)
      fetchKeys().then(run);
    else
      run();
  }

  function toggleFullscreen() {
    if (document.fullscreenElement)
      document.exitFullscreen();
    else if (stage.requestFullscreen)
      stage.requestFullscreen().catch(() => {});
  }

  // The viewer's requests, as the program numbers them (its enum ViewerRequest, in core/viewer_input.h;
  // the web_request_numbers test holds the two together); the seeks and the volume carry a value.
  const PAUSE = 0, STEP = 1, SCREENSHOT = 2, OVERLAY = 3, STEP_BACK = 5, SEEK_BY = 6, SEEK_TO = 7, SCENE = 8;
  const MUTE = 9, VOLUME = 10, GENTLE = 11;
  // Asked between the click and the program's start (a start further on fetches the keyframes
  // first): kept for the program, which takes them once it has started.
  let early = null;
  let seekSerial = 0; // seeks asked
  let addressSerial = 0; // seeks the address has followed
  let addressShows = -1; // the tick the address was last written for
  function request(what, value = 0) {
    if (!play)
      return;
    if (play._WebViewerRequest && !early)
      play._WebViewerRequest(what, value);
    else
      (early = early || []).push([what, value]);
    if (what >= STEP_BACK && what <= SCENE) {
      seekSerial++;
      if (what === SEEK_TO)
        status.lastSeek = { tick: value, askedAt: performance.now(), shownAfter: null };
    }
  }

  // The address shows the moment, at most four times a second (browsers refuse a flood of
  // history calls while a bar is dragged); replaced, never added to the history.
  let addressTimer = 0;
  function followAddress() {
    addressSerial = seekSerial;
    if (addressTimer)
      return; // written with the moment of then
    addressTimer = setTimeout(() => {
      addressTimer = 0;
      if (status.state !== 'playing')
        return;
      addressShows = status.shownTick;
      const seconds = Math.floor(status.shownTick / TICKS_PER_SECOND);
      const hash = '#t=' + String(Math.floor(seconds / 60)).padStart(2, '0') + ':' +
        String(seconds % 60).padStart(2, '0');
      if (window.location.hash !== hash)
        history.replaceState(null, '', hash);
    }, 250);
  }

  // The settings as the program has them (its keys change them too); remembered when changed.
  function readSettings(instance) {
    status.appliedLevel = instance._WebAppliedLevel();
    const volume = instance._WebVolume(), muted = !!instance._WebMuted(), gentle = !!instance._WebGentle();
    if (volume === status.volume && muted === status.muted && gentle === status.gentle)
      return;
    Object.assign(status, { volume, muted, gentle });
    saveSettings();
    showSettings();
  }

  // A key or a button for a setting: the program's request while it plays (its overlay shows the
  // change a moment, as the players'), the same change kept by the page before.
  function settingRequest(what, value = 0) {
    if (play && play._WebViewerRequest && status.state === 'playing')
      request(what, value);
    else if (what === MUTE)
      changeSettings(status.volume, !status.muted, status.gentle);
    else if (what === VOLUME)
      changeSettings(status.volume + value, false, status.gentle);
    else if (what === GENTLE)
      changeSettings(status.volume, status.muted, !status.gentle);
  }

  // A change of the settings from the page's controls: the program takes it at once while it
  // plays; before, the page keeps it for the next play.
  function changeSettings(volume, muted, gentle) {
    volume = Math.min(100, Math.max(0, Math.round(volume)));
    if (play && play._WebSetSettings) {
      play._WebSetSettings(volume, muted, gentle);
      readSettings(play);
    } else {
      Object.assign(status, { volume, muted, gentle });
      saveSettings();
      showSettings();
    }
  }

  // The mute button, the volume slider, the checkbox and the overlay's warning as the settings are.
  function showSettings() {
    muteButton.textContent = status.muted ? 'unmute' : 'mute';
    muteButton.setAttribute('aria-pressed', String(status.muted));
    volumeLevel.style.width = status.volume + '%';
    volumeThumb.style.left = status.volume + '%';
    volumeBar.classList.toggle('muted', status.muted);
    volumeBar.setAttribute('aria-valuenow', String(status.volume));
    volumeBar.setAttribute('aria-valuetext', status.volume + '%' + (status.muted ? ', muted' : ''));
    gentleBox.checked = status.gentle;
    warning.textContent = status.gentle
      ? 'Flashing light: gentle mode is on, the flashes are soft (G turns it off)'
      : 'Flashing light: this demo flashes the screen. Press G for gentle mode (soft flashes)';
  }

  // The scenes, read again whenever the program knows more of them; a mark on the bar for each.
  function readScenes(instance) {
    status.endTick = instance._WebEndTick();
    const count = instance._WebChapterCount();
    if (count === status.chapters.length && marks.childElementCount === (status.endTick ? count : 0))
      return;
    status.chapters = [];
    for (let i = 0; i < count; i++)
      status.chapters.push({ tick: instance._WebChapterTick(i),
        name: instance.UTF8ToString(instance._WebChapterName(i)) });
    marks.replaceChildren();
    if (!status.endTick)
      return;
    for (const c of status.chapters) {
      const mark = document.createElement('div');
      mark.className = 'mark';
      mark.style.left = (100 * c.tick / status.endTick) + '%';
      mark.title = c.name;
      marks.appendChild(mark);
    }
  }

  function sceneAt(tick) {
    let name = '';
    for (const c of status.chapters)
      if (c.tick <= tick)
        name = c.name;
    return name;
  }

  // The bar's thumb and time: the picture's, or the pointer's while the bar is dragged.
  let dragTick = -1;
  let spokenSecond = -1;
  function showPosition() {
    pauseButton.textContent = status.paused ? 'play' : 'pause';
    const tick = dragTick >= 0 ? dragTick : status.shownTick;
    const end = status.endTick;
    const share = end ? Math.min(1, tick / end) : 0;
    played.style.width = (100 * share) + '%';
    thumb.style.left = (100 * share) + '%';
    position.textContent = clock(tick) + (end ? ' / ' + clock(end) : '') + '  ' +
      String(status.order).padStart(2, '0') + ':' + String(status.row).padStart(2, '0');
    seekBar.setAttribute('aria-disabled', end ? 'false' : 'true');
    // A screen reader hears the value when it changes: once a second at most.
    const now = Math.floor(tick / TICKS_PER_SECOND);
    if (now !== spokenSecond) {
      spokenSecond = now;
      const scene = sceneAt(tick);
      seekBar.setAttribute('aria-valuemax', String(Math.floor(end / TICKS_PER_SECOND)));
      seekBar.setAttribute('aria-valuenow', String(now));
      seekBar.setAttribute('aria-valuetext', clock(tick) + (end ? ' of ' + clock(end) : '') + (scene ? ', ' + scene : ''));
    }
  }

  // The bar shows while the pointer moves over a playing demo, and for two seconds after; it
  // stays while the pointer is on it, while it is dragged and while it has the keyboard's focus.
  let barTimer = 0;
  let overBar = false;
  function showBar() {
    if (status.state !== 'playing')
      return;
    bar.classList.remove('hidden');
    clearTimeout(barTimer);
    barTimer = setTimeout(function hide() {
      if (overBar || dragTick >= 0 || bar.contains(document.activeElement))
        barTimer = setTimeout(hide, 2000);
      else
        bar.classList.add('hidden');
    }, 2000);
  }

  // The seek bar: the tick under the pointer, a click or a drag (mouse, pen or touch) goes there.
  function tickAt(e) {
    const r = seekBar.getBoundingClientRect();
    const share = Math.min(1, Math.max(0, (e.clientX - r.left) / r.width));
    return Math.round(share * status.endTick);
  }
  function showTip(tick) {
    const r = seekBar.getBoundingClientRect();
    const scene = sceneAt(tick);
    tip.textContent = (scene ? scene + '  ' : '') + clock(tick);
    tip.style.left = (r.width * tick / status.endTick) + 'px';
    tip.hidden = false;
  }
  function dragTo(e) {
    dragTick = tickAt(e);
    request(SEEK_TO, dragTick);
    showTip(dragTick);
    showPosition();
  }
  seekBar.addEventListener('pointerdown', (e) => {
    if (!status.endTick || status.state !== 'playing' || e.button !== 0)
      return;
    e.preventDefault();
    seekBar.setPointerCapture(e.pointerId);
    seekBar.classList.add('dragging');
    seekBar.focus({ preventScroll: true });
    dragTo(e);
    showBar();
  });
  seekBar.addEventListener('pointermove', (e) => {
    if (dragTick >= 0)
      dragTo(e);
    else if (status.endTick && e.pointerType === 'mouse')
      showTip(tickAt(e));
  });
  function endDrag(e) {
    if (dragTick < 0)
      return;
    if (e.type === 'pointerup')
      dragTo(e);
    dragTick = -1;
    seekBar.classList.remove('dragging');
    if (!overBar)
      tip.hidden = true;
    showBar();
  }
  seekBar.addEventListener('pointerup', endDrag);
  seekBar.addEventListener('pointercancel', endDrag);
  seekBar.addEventListener('pointerleave', () => {
    if (dragTick < 0)
      tip.hidden = true;
  });
  bar.addEventListener('pointerenter', () => { overBar = true; });
  bar.addEventListener('pointerleave', () => { overBar = false; });
  bar.addEventListener('focusin', showBar);

  // An address changed by hand while the demo plays: #t=MM:SS goes there.
  window.addEventListener('hashchange', () => {
    const tick = addressTick(window.location.hash);
    if (tick >= 0 && status.state === 'playing')
      request(SEEK_TO, tick);
  });

  overlay.addEventListener('click', start);
  stage.addEventListener('dblclick', (e) => {
    if (e.target === canvas)
      toggleFullscreen();
  });
  stage.addEventListener('pointermove', (e) => {
    if (e.pointerType === 'mouse')
      showBar();
  });
  // A tap pauses (a mouse's click is left to the double-click's fullscreen); the bar shows.
  stage.addEventListener('pointerup', (e) => {
    if (e.pointerType !== 'mouse' && e.target === canvas) {
      request(PAUSE);
      showBar();
    }
  });
  pauseButton.addEventListener('click', () => request(PAUSE));
  // A click leaves the focus where it was, so that Space then pauses once, not the button too.
  for (const button of [pauseButton, fullscreenButton, muteButton, gentleBox.parentElement])
    button.addEventListener('mousedown', (e) => e.preventDefault());
  fullscreenButton.addEventListener('click', toggleFullscreen);
  muteButton.addEventListener('click', () => settingRequest(MUTE));
  gentleBox.addEventListener('change', () => settingRequest(GENTLE));

  // The volume slider: a click or a drag sets the level there (and unmutes, as a video's does).
  let volumeDrag = false;
  function volumeTo(e) {
    const r = volumeBar.getBoundingClientRect();
    changeSettings(100 * (e.clientX - r.left) / r.width, false, status.gentle);
  }
  volumeBar.addEventListener('pointerdown', (e) => {
    if (e.button !== 0)
      return;
    e.preventDefault();
    volumeBar.setPointerCapture(e.pointerId);
    volumeBar.classList.add('dragging');
    volumeBar.focus({ preventScroll: true });
    volumeDrag = true;
    volumeTo(e);
    showBar();
  });
  volumeBar.addEventListener('pointermove', (e) => {
    if (volumeDrag)
      volumeTo(e);
  });
  function endVolumeDrag() {
    volumeDrag = false;
    volumeBar.classList.remove('dragging');
  }
  volumeBar.addEventListener('pointerup', endVolumeDrag);
  volumeBar.addEventListener('pointercancel', endVolumeDrag);
  // The players' keys. Tab is left to the browser, to reach the seek bar (I shows the overlay);
  // with the focus there the arrows work as they do anywhere, as a slider's do, and End goes to
  // the end. With the focus on the volume slider the arrows step the level, Home and End set it
  // to nothing and to full; on the checkbox, Space ticks it.
  const second = TICKS_PER_SECOND; // ticks
  const keys = {
    ' ': [PAUSE], p: [PAUSE], s: [SCREENSHOT], F12: [SCREENSHOT], i: [OVERLAY],
    ArrowLeft: [SEEK_BY, -5 * second], ArrowRight: [SEEK_BY, 5 * second],
    ArrowDown: [SEEK_BY, -60 * second], ArrowUp: [SEEK_BY, 60 * second], Home: [SEEK_TO, 0],
    PageUp: [SCENE, -1], PageDown: [SCENE, 1], ',': [STEP_BACK], '.': [STEP],
  };
  const settingKeys = {
    m: [MUTE], g: [GENTLE], 9: [VOLUME, -10], 0: [VOLUME, 10], '/': [VOLUME, -10], '*': [VOLUME, 10],
  };
  const volumeKeys = {
    ArrowLeft: [VOLUME, -10], ArrowDown: [VOLUME, -10], ArrowRight: [VOLUME, 10], ArrowUp: [VOLUME, 10],
  };
  document.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey)
      return;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (e.target === gentleBox && (key === ' ' || key === 'Enter'))
      return;
    const setting = e.target === volumeBar ? volumeKeys[key] || settingKeys[key] : settingKeys[key];
    if (setting || (e.target === volumeBar && (key === 'Home' || key === 'End'))) {
      e.preventDefault();
      // Held down, the volume steps go on; mute and gentle mode change once.
      if (key === 'Home' || key === 'End')
        changeSettings(key === 'Home' ? 0 : 100, false, status.gentle);
      else if (!e.repeat || setting[0] === VOLUME)
        settingRequest(setting[0], setting[1]);
      if (bar.contains(e.target))
        showBar();
      return;
    }
    let asked = keys[key];
    if (key === 'End' && e.target === seekBar && status.endTick)
      asked = [SEEK_TO, status.endTick];
    if (key === 'f') {
      if (!e.repeat)
        toggleFullscreen();
    } else if (key === 'Escape') {
      if (document.fullscreenElement)
        document.exitFullscreen();
    } else if (asked && status.state === 'playing') {
      e.preventDefault(); // no scrolling, no button pressed, no developer tools
      // Held down, the seeks and steps go on; the others act once.
      if (!e.repeat || asked[0] >= STEP_BACK || asked[0] === STEP)
        request(asked[0], asked[1]);
      if (e.target === seekBar)
        showBar();
    }
  });

  loadSettings();
  showSettings();
  load();
})();
