// page.js - the page around the show: loading the data with a progress bar, the start
// gate that also unlocks sound (and offers to play in a loop), the Web Audio music the
// show's web backend plays, the control bar (play/pause and a seek bar with the time,
// shown when the pointer moves or on a tap), screenshots as downloads, messages in a
// browser user's words (no WebGL 2, a lost picture, no sound), the replay button, and the
// test hooks ?at=SECONDS, ?trace=1, ?start=SECONDS and ?loop=1.
'use strict';

(function () {
  const query = new URLSearchParams(location.search);
  const at = query.get('at');
  const trace = query.get('trace') === '1';
  const startAt = query.get('start');  // the show started that many seconds in (--start)
  if (query.get('loop') === '1') document.getElementById('loop').checked = true;
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  const errors = [];
  // The show's own message boxes and its lines about the GL context are written for a
  // desktop; in the page, trouble with WebGL is told as below and those lines stay on the
  // console.
  let graphicsTrouble = null;  // null, or 'missing', 'failed', 'lost'

  function show(id, on) { $(id).hidden = !on; }

  function message(text) {
    show('loading', false);
    show('gate', false);
    const box = $('message');
    box.textContent = text;
    show('message', true);
  }

  const graphicsWords = {
    missing: 'This page draws the show with WebGL 2, and this browser does not offer it here: ' +
             'it may be turned off, or the browser may not trust this computer\'s graphics.',
    failed: 'This browser\'s WebGL 2 could not set up the show\'s picture.',
    lost: 'The browser took the show\'s picture away: its WebGL drawing surface was lost, as ' +
          'happens when the graphics driver restarts or graphics memory runs short.',
  };
  const graphicsAdvice = [
    'Try another browser: a recent Firefox, Chrome, Edge or Safari.',
    'Turn on hardware acceleration in the browser\'s settings (often "Use graphics ' +
      'acceleration when available"), then restart the browser.',
    'Update your graphics driver.',
  ];

  // What is missing and what to try, in place of whatever the show said.
  function explainGraphics(kind) {
    graphicsTrouble = kind;
    message('');
    const box = $('message');
    box.className = 'panel explain';
    const add = (tag, text) => {
      const element = document.createElement(tag);
      element.textContent = text;
      box.appendChild(element);
      return element;
    };
    add('p', graphicsWords[kind]);
    add('p', kind === 'lost' ? 'Reload the page to start the show again. If it happens again:'
                             : 'To watch it:');
    const list = add('ul', '');
    for (const advice of graphicsAdvice) {
      const item = document.createElement('li');
      item.textContent = advice;
      list.appendChild(item);
    }
  }

  // Whether the browser gives a WebGL 2 context at all, asked before anything is loaded;
  // the context is let go at once.
  function hasWebGl2() {
    try {
      const gl = document.createElement('canvas').getContext('webgl2');
      if (!gl) return false;
      const lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return true;
    } catch (e) {
      return false;
    }
  }

  canvas.addEventListener('webglcontextlost', () => explainGraphics('lost'));

  // Quietly: the show goes on without sound, or (plays) the sound has joined in again
  // (see music_web.cpp).
  function soundPlays(plays) { show('note', !plays); }

  // One file of the show's data with its share of the progress bar; null with a message
  // when it cannot be had.
  async function fetchWithProgress(name, progress) {
    let response;
    try {
      response = await fetch(name);
    } catch (e) {
      throw new Error(name + ' could not be loaded: ' + e.message);
    }
    if (!response.ok) throw new Error(name + ' could not be loaded (HTTP ' + response.status + ')');
    const total = Number(response.headers.get('Content-Length')) || 0;
    const reader = response.body.getReader();
    const parts = [];
    let got = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      got += value.length;
      progress(total ? got / total : 0, got);
    }
    const bytes = new Uint8Array(got);
    let offset = 0;
    for (const part of parts) { bytes.set(part, offset); offset += part.length; }
    return bytes;
  }

  const audio = { context: null, buffer: null, source: null, start: 0 };

  // A context the browser held back (an autoplay policy) may run after a later click or
  // key: the show's music then joins in where the show is.
  const resumeAudio = () => {
    if (audio.context && audio.context.state === 'suspended') audio.context.resume().catch(() => {});
  };
  window.addEventListener('pointerdown', resumeAudio);
  window.addEventListener('keydown', resumeAudio);

  // ---- the control bar --------------------------------------------------------------------
  // What the page's controls ask of the show goes into a queue its event pump takes from
  // (platform_web.cpp): a key's code below 256, 256 + a seek's milliseconds, or 1e9 + 1 or 0
  // for playing in a loop or not.
  const keySpace = 32;
  const pageControls = [];
  const bar = { hideTimer: 0, dragging: false, state: null };

  function clock(seconds) {
    const tenths = Math.floor(Math.max(0, seconds) * 10);
    const s = Math.floor(tenths / 10) % 60;
    return Math.floor(tenths / 600) + ':' + (s < 10 ? '0' : '') + s + '.' + (tenths % 10);
  }

  // Shown for a moment; kept while paused or while the pointer is on it.
  function showBar() {
    if (!bar.state) return;  // the show is not playing (loading, the end, --classic)
    show('controls', true);
    clearTimeout(bar.hideTimer);
    bar.hideTimer = setTimeout(() => {
      if (bar.state && !bar.state.paused && !bar.dragging && !$('controls').matches(':hover'))
        show('controls', false);
    }, 2500);
  }

  function ask(value) { pageControls.push(value); }
  // Whether the show starts again at its end: the gate's choice, then the bar's button.
  const loopChoice = 1e9;
  function tellLoop() {
    const on = $('loop').checked;
    $('looping').classList.toggle('on', on);
    $('looping').title = on ? 'Playing in a loop (click: stop at the end)' : 'Play in a loop';
    ask(loopChoice + (on ? 1 : 0));
  }


  function unlockAudio() {
    if (audio.context) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      audio.context = new Context({ sampleRate: 44100, latencyHint: 'playback' });
      audio.context.resume();
    } catch (e) {
      audio.context = null;
    }
  }

  window.Module = {
    canvas: canvas,
    noInitialRun: true,
    print: (line) => console.log(line),
    // The echo of a message box ("[caption] text" and its answer) is for a desktop's log:
    // the box itself reaches the page through kvMessage.
    printErr: (line) => {
      if (!/^\[[^\]]*\] |^  -> /.test(line)) errors.push(line);
      console.error(line);
    },

    // The start-up question: 1 for full screen, 0 for the page. The click unlocks sound.
    kvGate: () => new Promise((resolve) => {
      show('loading', false);
      show('gate', true);
      const answer = (full) => {
        unlockAudio();
        tellLoop();
        show('gate', false);
        if (full && canvas.requestFullscreen) canvas.requestFullscreen().catch(() => {});
        canvas.focus();
        resolve(full ? 1 : 0);
      };
      $('fullscreen').onclick = () => answer(true);
      $('inpage').onclick = () => answer(false);
    }),
    // On the web every box but the gate is the window's or the GL context's: the page
    // tells of the graphics instead (the box's own words are on the console).
    kvMessage: () => explainGraphics(graphicsTrouble || 'failed'),
    // The browser passed hasWebGl2 before the show started, so this is the show's own
    // context that could not be had.
    kvWebGlFailed: () => { graphicsTrouble = graphicsTrouble || 'failed'; },
    kvSoundPlays: soundPlays,
    // The canvas in device pixels, as big as its place in the page; true when it changed.
    kvFitCanvas: () => {
      if (at !== null) return false;
      const ratio = window.devicePixelRatio || 1;
      const w = Math.max(1, Math.round(canvas.clientWidth * ratio));
      const h = Math.max(1, Math.round(canvas.clientHeight * ratio));
      if (canvas.width === w && canvas.height === h) return false;
      canvas.width = w;
      canvas.height = h;
      return true;
    },
    kvTitle: (title) => { if (at === null && !trace) document.title = title; },

    kvAudioAvailable: (rate) => !!audio.context && audio.context.sampleRate === rate,
    // The context's own clock in frames: it stands still when nothing plays it out.
    kvAudioClockFrames: (rate) => {
      const c = audio.context;
      return !c || c.state === 'closed' ? -1 : c.currentTime * rate;
    },
    // The decoded music from `skip` on, `length` frames: a browser that already trims the
    // encoder's delay gives about `length` frames, one that does not gives them all.
    kvDecodeMusic: async (bytes, skip, length) => {
      let decoded;
      try {
        decoded = await audio.context.decodeAudioData(bytes.buffer);
      } catch (e) {
        return -1;
      }
      const from = decoded.length >= skip + length ? skip : Math.max(0, decoded.length - length);
      const frames = Math.min(length, decoded.length - from);
      const kept = audio.context.createBuffer(decoded.numberOfChannels, length, decoded.sampleRate);
      for (let c = 0; c < decoded.numberOfChannels; c++)
        kept.getChannelData(c).set(decoded.getChannelData(c).subarray(from, from + frames));
      audio.buffer = kept;
      return frames;
    },
    kvPlayMusic: (fromFrame, rate) => {
      if (!audio.buffer) return;
      audio.source = audio.context.createBufferSource();
      audio.source.buffer = audio.buffer;
      audio.source.connect(audio.context.destination);
      audio.start = audio.context.currentTime + 0.05;
      audio.source.start(audio.start, fromFrame / rate);
    },
    // What has reached the speakers: the context's output timestamp where there is one.
    kvMusicFramesPlayed: (rate) => {
      const c = audio.context;
      if (!c || !audio.source) return 0;
      let now = c.currentTime - (c.outputLatency || 0);
      if (c.getOutputTimestamp) {
        const stamp = c.getOutputTimestamp();
        if (stamp && stamp.contextTime > 0) now = stamp.contextTime;
      }
      return Math.max(0, (now - audio.start) * rate);
    },
    kvStopMusic: (keep) => {
      if (audio.source) { try { audio.source.stop(); } catch (e) {} }
      audio.source = null;
      if (!keep) audio.buffer = null;
    },
    // As a sound device pulled out: the context's clock stands still.
    kvStallAudio: () => { if (audio.context) audio.context.suspend(); },
    // A screenshot: the browser downloads it. The names are kept for the page's tests.
    kvDownload: (name, bytes) => {
      try {
        const url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
        const link = document.createElement('a');
        link.href = url;
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
        // Whole: the PNG signature first and the IEND chunk last.
        const n = bytes.length;
        const whole = n > 20 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[n - 12] === 0 &&
            bytes[n - 8] === 0x49 && bytes[n - 7] === 0x45 && bytes[n - 6] === 0x4e &&
            bytes[n - 5] === 0x44;
        (Module.kvDownloads = Module.kvDownloads || []).push({name: name, size: n, whole: whole});
        return true;
      } catch (e) {
        return false;
      }
    },
    // Once a frame while the show plays with its controls.
    kvShowState: (seconds, length, paused) => {
      const first = !bar.state;
      bar.state = { seconds: seconds, length: length, paused: paused };
      Module.kvState = bar.state;  // the page's tests read it
      const seek = $('seek');
      seek.max = length;
      if (!bar.dragging) {
        seek.value = seconds;
        $('time').textContent = clock(seconds) + ' / ' + clock(length);
      }
      $('playpause').textContent = paused ? '\u25B6' : '\u275A\u275A';
      $('playpause').title = paused ? 'Play (Space)' : 'Pause (Space)';
      if (paused) show('controls', true);
      else if (first) show('controls', false);
    },
    kvPageControls: pageControls,

    onExit: (status) => finished(status),
    onRuntimeInitialized: () => {
      Module.kvReady = true;
      if (Module.kvPending) Module.kvPending();
    },
  };

  canvas.addEventListener('pointermove', (e) => { if (e.pointerType !== 'touch') showBar(); });
  canvas.addEventListener('pointerdown', (e) => {
    // A tap pauses and goes on, as Space does; the bar shows either way.
    if (e.pointerType === 'touch' && bar.state) ask(keySpace);
    showBar();
  });
  // The bar's controls never keep the keyboard: Space and the arrows stay the show's.
  $('playpause').addEventListener('pointerdown', (e) => e.preventDefault());
  $('playpause').addEventListener('click', () => { ask(keySpace); showBar(); });
  $('looping').addEventListener('pointerdown', (e) => e.preventDefault());
  $('looping').addEventListener('click', () => {
    $('loop').checked = !$('loop').checked;
    tellLoop();
    showBar();
  });
  $('seek').addEventListener('input', () => {
    bar.dragging = true;
    $('time').textContent = clock(Number($('seek').value)) + ' / ' + clock(Number($('seek').max));
    showBar();
  });
  $('seek').addEventListener('change', () => {
    bar.dragging = false;
    ask(256 + Math.round(Number($('seek').value) * 1000));
    $('seek').blur();
    canvas.focus();
    showBar();
  });

  function finished(status) {
    bar.state = null;
    show('controls', false);
    if (trace) {
      let text = '';
      try { text = new TextDecoder().decode(Module.FS.readFile('/trace.csv')); } catch (e) {}
      const pre = document.createElement('pre');
      pre.id = 'trace';
      pre.textContent = text;
      document.body.appendChild(pre);
      document.title = 'ready';
      return;
    }
    if (status !== 0) {
      if (graphicsTrouble) explainGraphics(graphicsTrouble);
      else message(errors.length ? errors.join('\n') : 'The show ended with status ' + status + '.');
      if (at !== null) document.title = 'ready';
      return;
    }
    if (at !== null) { document.title = 'ready'; return; }
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    show('end', true);
  }

  $('replay').onclick = () => location.reload();

  async function start() {
    // The trace needs no picture; everything else does, and is not worth loading without.
    if (!trace && !hasWebGl2()) {
      console.error('WebGL 2: the browser gives no context');
      explainGraphics('missing');
      if (at !== null) document.title = 'ready';
      return;
    }
    let data, music = null;
    try {
      const shares = [0, 0];
      const progress = (i) => (fraction) => {
        shares[i] = fraction;
        $('progress').value = (shares[0] + shares[1]) / 2;
      };
      const loads = [fetchWithProgress('data.avfs', progress(0))];
      if (!trace) loads.push(fetchWithProgress('music.mp3', progress(1)));
      [data, music] = await Promise.all(loads);
    } catch (e) {
      message(e.message);
      if (at !== null || trace) document.title = 'ready';
      return;
    }
    // fuzz/fuzz_query.cpp puts the arguments together the same way, to hold the command
    // line to whatever a query may hold: keep the two in step.
    const args = ['--data', '/data'];
    if (at !== null) args.unshift('--render', '/frames', '--at', at);
    if (trace) args.unshift('--timeline-csv', '/trace.csv');
    if (startAt !== null && at === null && !trace) args.push('--start', startAt);

    const run = () => {
      Module.FS.mkdir('/data');
      Module.FS.writeFile('/data/data.avfs', data);
      Module.FS.writeFile('/data/music.mp3', music || new Uint8Array(0));
      show('loading', false);
      Module.callMain(args);
    };
    if (Module.kvReady) run();
    else Module.kvPending = run;
  }

  window.addEventListener('load', start);
})();
