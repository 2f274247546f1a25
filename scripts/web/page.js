// page.js - the page around the show: loading the data with a progress bar, the start
// gate that also unlocks sound, the Web Audio music the show's web backend plays, messages,
// the replay button, and the test hooks ?at=SECONDS and ?trace=1.
'use strict';

(function () {
  const query = new URLSearchParams(location.search);
  const at = query.get('at');
  const trace = query.get('trace') === '1';
  const startAt = query.get('start');  // the show started that many seconds in (--start)
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  const errors = [];

  function show(id, on) { $(id).hidden = !on; }

  function message(text) {
    show('loading', false);
    show('gate', false);
    const box = $('message');
    box.textContent = text;
    show('message', true);
  }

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
    printErr: (line) => { errors.push(line); console.error(line); },

    // The start-up question: 1 for full screen, 0 for the page. The click unlocks sound.
    kvGate: () => new Promise((resolve) => {
      show('loading', false);
      show('gate', true);
      const answer = (full) => {
        unlockAudio();
        show('gate', false);
        if (full && canvas.requestFullscreen) canvas.requestFullscreen().catch(() => {});
        canvas.focus();
        resolve(full ? 1 : 0);
      };
      $('fullscreen').onclick = () => answer(true);
      $('inpage').onclick = () => answer(false);
    }),
    kvMessage: (caption, text) => { errors.push(text); message(text); },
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
    kvStopMusic: () => {
      if (audio.source) { try { audio.source.stop(); } catch (e) {} }
      audio.source = null;
      audio.buffer = null;
    },

    onExit: (status) => finished(status),
    onRuntimeInitialized: () => {
      Module.kvReady = true;
      if (Module.kvPending) Module.kvPending();
    },
  };

  function finished(status) {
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
      message(errors.length ? errors.join('\n') : 'The show ended with status ' + status + '.');
      if (at !== null) document.title = 'ready';
      return;
    }
    if (at !== null) { document.title = 'ready'; return; }
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    show('end', true);
  }

  $('replay').onclick = () => location.reload();

  async function start() {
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
