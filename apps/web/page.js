// The Vantrel page: loads the program and the data set behind a progress line, starts the demo
// on a click (browsers start audio only after a gesture), paints its frames on the canvas, and
// offers fullscreen and a replay. The viewer's keys are the players' (Space or P pause, the full
// stop or Right steps, S or F12 downloads a screenshot, I or Tab shows where the demo is, F
// fullscreen); a bar shows while the pointer moves, a tap pauses, and an address ending in
// #from=ORDER:ROW starts the demo there. Once a second it reports what plays, on the console
// and in window.vantrel, for whoever watches (the browser tests read both).
'use strict';
(function () {
  const DATA = 'VANTREL.DAT';
  // The keyframes: fetched beside the rest, never waited for. A demo started before they came
  // takes them once they are here; without them it makes its own as it plays.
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
  };
  window.vantrel = status;

  let wasmModule = null;
  let dataBytes = null;
  let play = null; // the running instance's options object, which the glue makes its Module

  function showOverlay(actionText, messageText, isError, clickable) {
    action.textContent = actionText;
    message.textContent = messageText;
    message.classList.toggle('error', !!isError);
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
    keysArrived = fetch(KEYS)
      .then((r) => (r.ok ? r.arrayBuffer() : null))
      .then((b) => {
        keyBytes = b ? new Uint8Array(b) : null;
        return keyBytes;
      })
      .catch(() => null);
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

  // #from=ORDER:ROW in the address: the program's --from.
  function startArguments() {
    const m = /^#from=(\d{1,3}):(\d{1,3})$/.exec(window.location.hash);
    return m ? ['--from', m[1] + ':' + m[2]] : [];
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
    Object.assign(status, { state: 'playing', frames: 0, fps: 0, peak: 0, error: '' });
    showOverlay('', 'Starting…', false, false);
    paint.fillStyle = '#000';
    paint.fillRect(0, 0, canvas.width, canvas.height);
    const startedAt = performance.now();
    let framesAtReport = 0;
    let reportedAt = startedAt;
    let analyser = null;
    const samples = new Float32Array(2048);

    play = {
      SDL2: { audioContext: audioContext || undefined },
      arguments: startArguments(),
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule));
        return {};
      },
      preRun: [
        (m) => {
          m.FS.writeFile('/' + DATA, dataBytes);
          if (keyBytes)
            m.FS.writeFile('/' + KEYS, keyBytes);
          else if (keysArrived)
            keysArrived.then((bytes) => {
              if (bytes && thisPlay === play) {
                thisPlay.FS.writeFile('/' + KEYS, bytes);
                thisPlay._WebKeyframesArrived();
              }
            });
        },
      ],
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
        if (status.frames++ === 0)
          overlay.classList.add('hidden');
        // Read with every frame, so that whoever looks sees the present.
        status.seconds = (performance.now() - startedAt) / 1000;
        status.tick = thisPlay._WebTick();
        status.order = thisPlay._WebMusicOrder();
        status.row = thisPlay._WebMusicRow();
        status.musicSeconds = thisPlay._WebMusicSeconds();
        status.paused = !!thisPlay._WebPaused();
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
    if (startArguments().length && !keyBytes && keysArrived)
      keysArrived.then(run);
    else
      run();
  }

  function toggleFullscreen() {
    if (document.fullscreenElement)
      document.exitFullscreen();
    else if (stage.requestFullscreen)
      stage.requestFullscreen().catch(() => {});
  }

  // The viewer's requests, as the program numbers them.
  const PAUSE = 0, STEP = 1, SCREENSHOT = 2, OVERLAY = 3;
  function request(what) {
    if (play && play._WebViewerRequest)
      play._WebViewerRequest(what);
  }

  function showPosition() {
    pauseButton.textContent = status.paused ? 'play' : 'pause';
    position.textContent = String(status.order).padStart(2, '0') + ':' + String(status.row).padStart(2, '0') +
      '  ' + (status.tick / 70).toFixed(2) + ' s';
  }

  // The bar shows while the pointer moves over a playing demo, and for two seconds after.
  let barTimer = 0;
  function showBar() {
    if (status.state !== 'playing')
      return;
    bar.classList.remove('hidden');
    clearTimeout(barTimer);
    barTimer = setTimeout(() => bar.classList.add('hidden'), 2000);
  }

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
  fullscreenButton.addEventListener('click', toggleFullscreen);
  document.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey)
      return;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    const requests = { ' ': PAUSE, p: PAUSE, '.': STEP, ArrowRight: STEP, s: SCREENSHOT, F12: SCREENSHOT,
      i: OVERLAY, Tab: OVERLAY };
    if (key === 'f') {
      toggleFullscreen();
    } else if (key === 'Escape') {
      if (document.fullscreenElement)
        document.exitFullscreen();
    } else if (key in requests && status.state === 'playing') {
      e.preventDefault(); // no scrolling, no focus moving, no developer tools
      request(requests[key]);
    }
  });

  load();
})();
