// The page around the program: the canvas, the keyboard, the sound, the printer copy, the start
// and the end. The program reaches all of it through `Module.page` (see web_machine.cpp); the
// page never calls into the program while it sleeps, it only queues what happened and wakes it.
'use strict';

(function () {
  const WIDTH = 640;
  const HEIGHT = 200;
  const SAMPLE_RATE = 48000;
  const IDLE_CLOSE_MS = 1000;  // silence for this long closes the audio
  const STALL_MS = 1500;         // audio that does not move for this long is given up

  const params = new URLSearchParams(location.search);
  const volume = Math.max(0, Math.min(100, parseInt(params.get('volume') || '50', 10) || 0));
  const muted = params.has('mute');
  const capture = params.has('capture');  // the worklet keeps what it plays, for the tests

  const $ = (id) => document.getElementById(id);
  const box = $('screen-box');
  const canvas = $('screen');
  const context = canvas.getContext('2d', {alpha: false});
  const frame = document.createElement('canvas');  // the raster at 640x200
  frame.width = WIDTH;
  frame.height = HEIGHT;
  const frameContext = frame.getContext('2d', {alpha: false});
  const image = frameContext.createImageData(WIDTH, HEIGHT);

  // Keys the browser keeps for itself: reload, full screen, developer tools, the system's own.
  function browserKeeps(e) {
    if (e.metaKey) return true;
    if (e.code === 'F5' || e.code === 'F11' || e.code === 'F12') return true;
    return e.ctrlKey && e.shiftKey && (e.code === 'KeyI' || e.code === 'KeyJ');
  }

  const page = {
    keys: [],
    wakeFlag: false,
    resolveSleep: null,
    sleepTimer: 0,
    running: false,
    printout: '',

    // ---- waking the program
    wake() {
      const resolve = this.resolveSleep;
      if (!resolve) {
        this.wakeFlag = true;
        return;
      }
      this.resolveSleep = null;
      clearTimeout(this.sleepTimer);
      resolve();
    },
    sleep(ms) {
      if (this.wakeFlag) {
        this.wakeFlag = false;
        return Promise.resolve();
      }
      return new Promise((resolve) => {
        this.resolveSleep = resolve;
        if (ms >= 0) this.sleepTimer = setTimeout(() => this.wake(), Math.ceil(ms));
      });
    },
    yieldNow() {
      return new Promise((resolve) => {
        this.resolveYield = resolve;
        this.channel.port2.postMessage(0);
      });
    },

    // ---- keys
    queueKey(code, key, down, shift, ctrl, alt, altGraph) {
      if (!this.running) return;
      const flags = (down ? 1 : 0) | (shift ? 2 : 0) | (ctrl ? 4 : 0) | (alt ? 8 : 0) |
                    (altGraph ? 16 : 0);
      this.keys.push({code, key, flags});
      this.wake();
    },
    takeKey() { return this.keys.shift(); },

    // ---- sound: an AudioContext with the speaker's worklet while there is something to play;
    // closed after a second of silence (a suspended one still costs the browser CPU), made
    // again when the program plays: the page may, once the player has pressed a key on it.
    audio: null,      // the AudioContext
    speaker: null,    // the worklet's node
    opening: null,    // the promise of the next AudioContext
    pending: [],      // samples waiting for it
    audioOk: false,
    played: 0,        // samples the worklets played, all of them
    posted: 0,
    captured: [],     // what they played, with ?capture
    idleTimer: 0,
    stallTimer: 0,
    audioReady() { return this.audioOk; },
    audioConsumed() { return this.played; },
    async openSpeaker() {
      const audio = new AudioContext({sampleRate: SAMPLE_RATE, latencyHint: 'interactive'});
      try {
        await audio.audioWorklet.addModule(workletUrl);
        const speaker = new AudioWorkletNode(audio, 'dimmelborg-speaker',
                                             {numberOfInputs: 0, outputChannelCount: [1]});
        const base = this.played;
        speaker.port.onmessage = (e) => {
          const m = e.data;
          if (m.type !== 'played') return;
          this.played = base + m.played;
          if (m.samples) this.captured.push(...m.samples);
          this.wake();
        };
        if (capture) speaker.port.postMessage({type: 'capture'});
        speaker.connect(audio.destination);
        this.audio = audio;
        this.speaker = speaker;
      } catch (err) {
        audio.close();
        throw err;
      }
    },
    audioPlay(samples) {
      clearTimeout(this.idleTimer);
      this.idleTimer = 0;
      this.posted += samples.length;
      if (!this.stallTimer) this.watchStall(this.played);
      if (this.speaker) {
        this.speaker.port.postMessage({type: 'samples', samples}, [samples.buffer]);
        return;
      }
      this.pending.push(samples);
      if (this.opening) return;
      this.opening = this.openSpeaker().then(() => {
        for (const p of this.pending) {
          this.speaker.port.postMessage({type: 'samples', samples: p}, [p.buffer]);
        }
      }, (err) => {
        console.warn('dimmelborg: no sound:', err);
        this.audioOk = false;
        this.wake();
      }).finally(() => {
        this.pending = [];
        this.opening = null;
      });
    },
    audioIdle() {
      clearTimeout(this.idleTimer);
      this.idleTimer = setTimeout(() => {
        this.idleTimer = 0;
        if (this.posted !== this.played || !this.audio || this.opening) return;
        this.audio.close();
        this.audio = null;
        this.speaker = null;
      }, IDLE_CLOSE_MS);
    },
    // Audio that is given samples but plays none (a device gone, a blocked start): the
    // program's music then runs on the page's clock, silent, rather than never ending.
    watchStall(played) {
      this.stallTimer = setTimeout(() => {
        this.stallTimer = 0;
        if (this.posted === this.played) return;
        if (this.played === played && (!this.audio || this.audio.state !== 'running')) {
          this.audioOk = false;
          this.wake();
          return;
        }
        this.watchStall(this.played);
      }, STALL_MS);
    },

    // ---- the picture
    frameRequested: false,
    present(rgba) {
      image.data.set(rgba);
      if (this.frameRequested) return;
      this.frameRequested = true;
      requestAnimationFrame(() => {
        this.frameRequested = false;
        frameContext.putImageData(image, 0, 0);
        draw();
      });
    },
    display(on) {
      if (on) return;
      image.data.fill(0);
      for (let i = 3; i < image.data.length; i += 4) image.data[i] = 255;
      this.present(image.data.slice());
    },

    // ---- console and printer
    consoleText(text) { console.log('dimmelborg: ' + text); },
    print(text) {
      this.printout += text;
      $('printout').hidden = false;
    },
  };

  page.channel = new MessageChannel();
  page.channel.port1.onmessage = () => page.resolveYield && page.resolveYield();

  // ---- the canvas: the largest 4:3 picture that fits the box, at a whole-number scale of the
  // raster; the browser smooths only the rest of the way.
  function layout() {
    const r = box.getBoundingClientRect();
    let w = r.width, h = r.height;
    if (w * 3 <= h * 4) h = w * 3 / 4;
    else w = h * 4 / 3;
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    const dpr = window.devicePixelRatio || 1;
    const sx = Math.max(1, Math.floor(w * dpr / WIDTH));
    const sy = Math.max(1, Math.floor(h * dpr / HEIGHT));
    if (canvas.width !== WIDTH * sx || canvas.height !== HEIGHT * sy) {
      canvas.width = WIDTH * sx;
      canvas.height = HEIGHT * sy;
    }
    draw();
  }
  function draw() {
    context.imageSmoothingEnabled = false;
    context.drawImage(frame, 0, 0, canvas.width, canvas.height);
  }
  new ResizeObserver(layout).observe(box);
  window.addEventListener('resize', layout);

  function toggleFullscreen() {
    const root = $('dimmelborg');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (root.requestFullscreen) root.requestFullscreen().catch(() => {});
  }
  $('fullscreen').addEventListener('click', () => {
    toggleFullscreen();
    canvas.focus();
  });

  // ---- the start: on a key or a click, since only then may a page make sound
  let module = null;
  const modulePromise = createDimmelborg({page}).then((m) => (module = m));
  const workletUrl = window.DIMMELBORG_WORKLET || 'speaker-worklet.js';

  // The first AudioContext is made inside the key or click that starts the page, so that the
  // browser lets it sound.
  async function openAudio() {
    if (muted || !window.AudioContext || !window.AudioWorkletNode) return;
    try {
      await page.openSpeaker();
      page.audioOk = true;
    } catch (err) {
      console.warn('dimmelborg: no sound:', err);
    }
  }

  let audioOpened = null;
  async function run() {
    $('start').hidden = true;
    $('ended').hidden = true;
    page.keys = [];
    page.printout = '';
    $('printout').hidden = true;
    // Made inside the key or click, so the audio may start.
    if (!audioOpened) audioOpened = openAudio();
    await audioOpened;
    await modulePromise;
    canvas.focus();
    page.running = true;
    const status = await module.ccall('dim_run', 'number', ['number'], [volume], {async: true});
    page.running = false;
    page.status = status;
    $('ended-text').textContent = status === 0 ? 'The program has ended.'
                                               : 'The program has ended with an error.';
    $('ended').hidden = false;
    $('again').focus();
  }

  let started = false;
  function start(e) {
    if (started) return;
    if (e && e.type === 'keydown' && browserKeeps(e)) return;
    if (e) e.preventDefault();
    started = true;
    run();
  }
  $('start').addEventListener('click', start);
  $('again').addEventListener('click', () => {
    if (!page.running) run();
  });

  // ---- keys
  const swallowed = new Set();  // keys whose release must not reach the program either
  function onKey(e) {
    const down = e.type === 'keydown';
    if (!started) {
      if (down) start(e);
      return;
    }
    if (e.target === $('again') || e.target === $('fullscreen')) return;
    if (browserKeeps(e)) return;
    e.preventDefault();
    if (e.target === touchInput && (e.key === 'Unidentified' || e.key === 'Process')) return;
    // Alt+Enter switches full screen; neither its press nor its release reaches the program.
    if (e.code === 'Enter' || e.code === 'NumpadEnter') {
      if (down && e.altKey) {
        swallowed.add(e.code);
        if (!e.repeat) toggleFullscreen();
        return;
      }
      if (!down && swallowed.delete(e.code)) return;
    }
    page.queueKey(e.code, e.key, down, e.shiftKey, e.ctrlKey, e.altKey,
                  e.getModifierState && e.getModifierState('AltGraph'));
  }
  window.addEventListener('keydown', onKey, true);
  window.addEventListener('keyup', onKey, true);

  // ---- the keys for touch screens: a row of the special keys, and the screen keyboard
  const touchInput = $('touch-input');
  const pressed = (code, key, mods = {}) => {
    const ctrl = !!mods.ctrl;
    if (ctrl) page.queueKey('ControlLeft', 'Control', true, false, true, false, false);
    page.queueKey(code, key, true, false, ctrl, false, false);
    page.queueKey(code, key, false, false, ctrl, false, false);
    if (ctrl) page.queueKey('ControlLeft', 'Control', false, false, false, false, false);
  };
  for (const b of document.querySelectorAll('#touch-keys button[data-code]')) {
    b.addEventListener('click', (e) => {
      e.preventDefault();
      pressed(b.dataset.code, b.dataset.key || b.dataset.code, {ctrl: b.dataset.ctrl === '1'});
    });
  }
  $('touch-keyboard').addEventListener('click', () => touchInput.focus());
  touchInput.addEventListener('input', () => {
    for (const ch of touchInput.value) pressed('', ch);
    touchInput.value = '';
  });

  // ---- the printer copy, as a text file
  $('printout').addEventListener('click', () => {
    const blob = new Blob([page.printout], {type: 'text/plain;charset=utf-8'});
    const link = $('printout');
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(blob);
  });

  layout();
  window.dimmelborgPage = page;  // for the page's tests
})();
