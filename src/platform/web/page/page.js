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
  // The player's choices, kept in the browser; ?volume=N and ?mute still choose for one visit.
  const stored = (name) => {
    try {
      return localStorage.getItem('dimmelborg-' + name);
    } catch {
      return null;  // storage refused (a private window, a policy)
    }
  };
  const store = (name, value) => {
    try {
      localStorage.setItem('dimmelborg-' + name, String(value));
    } catch {
      // not kept: the choice holds for this visit
    }
  };
  const percent = (text, fallback) => {
    const n = parseInt(text, 10);
    return Number.isFinite(n) ? Math.max(0, Math.min(100, n)) : fallback;
  };
  const comfort = {
    volume: percent(params.get('volume') ?? stored('volume'), 50),
    mute: stored('mute') === '1',
    monitor: stored('monitor') || 'colour',
  };
  const muted = params.has('mute');  // no sound at all, the music on the page's clock

  // ---- the page's own words, in Swedish or English after the browser's language; a touch
  // screen is tapped, not clicked
  const swedish = (navigator.languages && navigator.languages[0] || navigator.language || '')
                      .toLowerCase().startsWith('sv');
  const touch = matchMedia('(pointer: coarse)').matches;
  const TEXTS = {
    sv: {
      keys: 'Tangenter och inställningar', buttons: 'Sidans knappar', or: 'eller', printer: 'Skrivarkopia',
      monitor: 'Skärm', colour: 'Färg', green: 'Grön', amber: 'Bärnsten', white: 'Vit',
      contrast: 'Hög kontrast', mute: 'Ljud av', volume: 'Volym', textView: 'Textvy',
      fullscreen: 'Helskärm (Alt+Enter)', save: 'Spara skrivarkopian',
      transcript: 'Dimmelborg som text', answer: 'Svar', keyboard: 'Tangentbord',
      printerKey: 'Skrivare',
      start: touch ? 'Tryck här för att börja' : 'Tryck på en tangent eller klicka för att börja',
      again: 'Börja om', ended: 'Programmet har slutat.',
      failed: 'Programmet slutade med ett fel.',
      tapHint: 'Tryck på bilden för tangenten som spelet väntar på, vid en fråga för tangentbordet.',
      loading: 'Laddar programmet', loadFailed: 'Programmet kunde inte laddas.',
      unsaved: 'Skrivarkopian är inte sparad.',
    },
    en: {
      keys: 'Keys and settings', buttons: 'The page\'s buttons', or: 'or', printer: 'Printer copy',
      monitor: 'Monitor', colour: 'Colour', green: 'Green', amber: 'Amber', white: 'White',
      contrast: 'High contrast', mute: 'Mute', volume: 'Volume', textView: 'Text view',
      fullscreen: 'Full screen (Alt+Enter)', save: 'Save the printer copy',
      transcript: 'Dimmelborg as text', answer: 'Answer', keyboard: 'Keyboard',
      printerKey: 'Printer',
      start: touch ? 'Tap here to start' : 'Press a key or click to start',
      again: 'Start again', ended: 'The program has ended.',
      failed: 'The program has ended with an error.',
      tapHint: 'Tap the picture for the key the game waits for, at a question for the keyboard.',
      loading: 'Loading the program', loadFailed: 'The program could not be loaded.',
      unsaved: 'The printer copy is not saved.',
    },
  };
  const text = TEXTS[swedish ? 'sv' : 'en'];
  document.documentElement.lang = swedish ? 'sv' : 'en';
  for (const e of document.querySelectorAll('[data-text]')) e.textContent = text[e.dataset.text];
  for (const e of document.querySelectorAll('[data-label]'))
    e.setAttribute('aria-label', text[e.dataset.label]);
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
  const shownFrame = new Uint8ClampedArray(WIDTH * HEIGHT * 4);  // the program's colours

  // The monitor: the colours as they are, a monochrome phosphor that shows each at its
  // brightness (as the desktop window's monitors), or high contrast: all but black in white.
  const PHOSPHOR = {green: [0x33, 0xFF, 0x33], amber: [0xFF, 0xB0, 0x00], white: [0xFF, 0xFF, 0xFF]};
  function showOnMonitor() {
    const out = image.data, m = comfort.monitor;
    if (m === 'colour' || !(m in PHOSPHOR || m === 'contrast')) {
      out.set(shownFrame);
    } else {
      const p = PHOSPHOR[m] || PHOSPHOR.white;
      for (let i = 0; i < out.length; i += 4) {
        const level = 299 * shownFrame[i] + 587 * shownFrame[i + 1] + 114 * shownFrame[i + 2];
        const full = m === 'contrast' ? (level ? 255000 : 0) : level;
        out[i] = Math.floor((p[0] * full + 127500) / 255000);
        out[i + 1] = Math.floor((p[1] * full + 127500) / 255000);
        out[i + 2] = Math.floor((p[2] * full + 127500) / 255000);
        out[i + 3] = 255;
      }
    }
    page.frameChanged();
  }

  // Keys the browser keeps even while the picture has the focus: reload, the address bar, find,
  // zoom, tabs, back and forward, print and save, full screen, the developer tools, the system's
  // own. The game has Ctrl only with its editing, pause, break and printer keys, and the chords
  // of the help line with Ctrl+Alt (which is also AltGr on some systems, so it stays the game's).
  // Shift+Tab, which the game only beeps at, leaves the picture for the page's buttons.
  const CTRL_KEYS_OF_THE_GAME = new Set([
    'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'Insert', 'Delete',
    'Backspace', 'Enter', 'NumpadEnter', 'Escape', 'Pause', 'PrintScreen', 'ScrollLock', 'NumLock',
    'ControlLeft', 'ControlRight', 'ShiftLeft', 'ShiftRight', 'AltLeft', 'AltRight', 'F1', 'F2',
    'F3', 'F7', 'F8', 'F9', 'F10']);
  const ALT_KEYS_OF_THE_BROWSER = new Set([
    'ArrowLeft', 'ArrowRight', 'Home', 'KeyD', 'KeyE', 'KeyF', 'F4']);
  function browserKeeps(e) {
    if (e.metaKey) return true;
    const c = e.code;
    if (c === 'F5' || c === 'F6' || c === 'F11' || c === 'F12') return true;
    if (c === 'Tab' && e.shiftKey && !e.ctrlKey && !e.altKey) return true;
    if (e.ctrlKey && e.altKey) return false;
    if (e.ctrlKey) return !CTRL_KEYS_OF_THE_GAME.has(c);
    if (e.altKey) return ALT_KEYS_OF_THE_BROWSER.has(c);
    return false;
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
      shownFrame.set(rgba);
      showOnMonitor();
    },
    frameChanged() {
      if (this.frameRequested) return;
      this.frameRequested = true;
      requestAnimationFrame(() => {
        this.frameRequested = false;
        frameContext.putImageData(image, 0, 0);
        redraw();
      });
    },
    display(on) {
      if (on) return;
      const dark = new Uint8ClampedArray(WIDTH * HEIGHT * 4);
      for (let i = 3; i < dark.length; i += 4) dark[i] = 255;
      this.present(dark);
    },

    // ---- the screen as text: lines as the program completes them, for the live region and
    // the text view
    waitingFor: -1,  // what the program waits for (WAIT below), -1 when not for a key
    transcript(text) { showTranscript(text); },
    waiting(what) {
      this.waitingFor = what;
      answerGiven = false;
      typeAnswer();
    },

    // ---- sound's volume, read by the program as it renders
    volume() { return comfort.mute ? 0 : comfort.volume; },

    // ---- console and printer
    consoleText(text) { console.log('dimmelborg: ' + text); },
    print(text) { setPrintout(this.printout + text); },
  };

  // What the program waits for, as the machine tells it.
  const WAIT = {entry: 0, pause: 1, music: 2, paused: 3, key: 4};
  const TRANSCRIPT_LINES = 2000;  // the oldest go beyond this
  const transcriptBox = $('transcript');
  let openLine = null;  // the line being written, until its line end
  function showTranscript(text) {
    const parts = text.split('\n');
    parts.forEach((part, i) => {
      if (part) {
        if (!openLine) {
          openLine = document.createElement('div');
          transcriptBox.append(openLine);
        }
        openLine.textContent += part;
      }
      if (i < parts.length - 1) {
        if (!openLine) transcriptBox.append(document.createElement('div'));  // a blank line
        openLine = null;
      }
    });
    while (transcriptBox.childElementCount > TRANSCRIPT_LINES) transcriptBox.firstChild.remove();
    if (textView) transcriptBox.scrollTop = transcriptBox.scrollHeight;
  }

  page.channel = new MessageChannel();
  page.channel.port1.onmessage = () => page.resolveYield && page.resolveYield();

  // ---- the picture, drawn as the desktop window draws itself: the canvas's backing store is
  // its size in device pixels, so the browser never scales it again; the raster goes into it at
  // a whole-number scale (`sharp`), and only the remainder is smoothed.
  const sharp = document.createElement('canvas');
  sharp.width = WIDTH;
  sharp.height = HEIGHT;
  const sharpContext = sharp.getContext('2d', {alpha: false});
  page.sharp = sharp;  // for the page's tests

  // The largest 4:3 picture that fits the box, laid out in device pixels.
  function layout() {
    const r = box.getBoundingClientRect();
    const dpr = window.devicePixelRatio || 1;
    let w = Math.floor(r.width * dpr), h = Math.floor(r.height * dpr);
    if (w * 3 <= h * 4) h = Math.floor(w * 3 / 4);
    else w = Math.floor(h * 4 / 3);
    canvas.style.width = Math.max(w, 1) / dpr + 'px';
    canvas.style.height = Math.max(h, 1) / dpr + 'px';
    // Until the browser tells the exact device pixels of that box (below), the estimate.
    setBacking(w, h);
  }
  function setBacking(w, h) {
    w = Math.max(w, 1);
    h = Math.max(h, 1);
    const sx = Math.max(1, Math.floor(w / WIDTH)), sy = Math.max(1, Math.floor(h / HEIGHT));
    if (sharp.width !== WIDTH * sx || sharp.height !== HEIGHT * sy) {
      sharp.width = WIDTH * sx;
      sharp.height = HEIGHT * sy;
      drawSharp();
    }
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      draw();
    }
  }
  function drawSharp() {
    sharpContext.imageSmoothingEnabled = false;
    sharpContext.drawImage(frame, 0, 0, sharp.width, sharp.height);
  }
  function draw() {
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low';  // bilinear, as the window's remainder
    context.drawImage(sharp, 0, 0, canvas.width, canvas.height);
  }
  function redraw() {
    drawSharp();
    draw();
  }
  // The canvas's own size in device pixels, as the browser rounds it; it also changes with the
  // pixel ratio alone (the window moved to another monitor, the page zoomed).
  const pixels = new ResizeObserver((entries) => {
    for (const e of entries) {
      const dpr = window.devicePixelRatio || 1;
      let w = Math.round(e.contentRect.width * dpr), h = Math.round(e.contentRect.height * dpr);
      // The browser's own rounding, where it counts in these pixels (an emulated ratio does not).
      const d = e.devicePixelContentBoxSize && e.devicePixelContentBoxSize[0];
      if (d && Math.abs(d.inlineSize - w) <= 1 && Math.abs(d.blockSize - h) <= 1) {
        w = d.inlineSize;
        h = d.blockSize;
      }
      setBacking(w, h);
    }
  });
  try {
    pixels.observe(canvas, {box: 'device-pixel-content-box'});
  } catch {
    // A browser without it keeps the estimate of layout().
  }
  new ResizeObserver(layout).observe(box);
  window.addEventListener('resize', layout);
  (function followRatio() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => {
      layout();
      followRatio();
    }, {once: true});
  })();

  function toggleFullscreen() {
    const root = $('dimmelborg');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (root.requestFullscreen) root.requestFullscreen().catch(() => {});
  }
  $('fullscreen').addEventListener('click', () => {
    toggleFullscreen();
    focusGame();
  });

  // ---- the text view: the transcript as text to read and select, the answers typed into a
  // field of their own and sent on Enter
  let textView = false;
  const answers = [];  // keys of answers not yet typed
  const entry = $('entry');
  function focusGame() {
    (textView ? entry : canvas).focus();
  }
  function setTextView(on) {
    textView = on;
    $('dimmelborg').classList.toggle('text-view', on);
    $('text-view').setAttribute('aria-pressed', String(on));
    if (on) transcriptBox.scrollTop = transcriptBox.scrollHeight;
    focusGame();
  }
  $('text-view').addEventListener('click', () => setTextView(!textView));
  $('text-view-entry').addEventListener('submit', (e) => {
    e.preventDefault();
    const answer = entry.value;
    entry.value = '';
    answers.push(...answer, null);  // null: the answer's end
    typeAnswer();
  });
  // An answer's keys are typed one at each wait for a key, as the lines form types them, so
  // that each is echoed before the next. Its end is Enter where it was typed into an entry;
  // an empty answer is Enter at an entry and space at any other wait (which may want space).
  let answerGiven = false;  // a key was given at this wait
  let intoEntry = false;    // the answer's last character went into an entry
  let answerStarted = false;
  function typeAnswer() {
    while (!answerGiven && page.waitingFor >= 0 && answers.length) {
      const ch = answers.shift();
      const atEntry = page.waitingFor === WAIT.entry;
      if (ch !== null) {
        pressed('', ch);
        intoEntry = atEntry;
        answerStarted = true;
      } else if (!answerStarted) {
        pressed(atEntry ? 'Enter' : 'Space', atEntry ? 'Enter' : ' ');
      } else {
        answerStarted = false;
        if (!intoEntry) continue;
        pressed('Enter', 'Enter');
      }
      answerGiven = true;
    }
  }

  // The field keeps what edits it; the game's other keys (Esc, Pause, the chords) go to the game.
  function editsTheField(e) {
    if (e.ctrlKey && e.altKey && !(e.getModifierState && e.getModifierState('AltGraph')))
      return false;
    if ([...e.key].length === 1) return true;
    return ['Backspace', 'Delete', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'Enter',
            'NumpadEnter', 'Tab'].includes(e.code) || /^(Shift|Control|Alt|Meta)/.test(e.code);
  }
  entry.addEventListener('keydown', (e) => {
    if (!editsTheField(e)) onKey(e);
  });
  entry.addEventListener('keyup', onKey);

  // ---- loading: the program's .wasm fetched at once, its progress shown; the first key waits
  // for it with the start still up, never on a black page
  const workletUrl = window.DIMMELBORG_WORKLET || 'speaker-worklet.js';
  const loading = $('loading');
  async function fetchProgram() {
    if (workletUrl.startsWith('data:')) return {};  // one file: the program holds its .wasm
    const response = await fetch('dimmelborg.wasm');
    if (!response.ok || !response.body) throw new Error('dimmelborg.wasm: ' + response.status);
    const size = Number(response.headers.get('Content-Length')) || 0;
    const reader = response.body.getReader();
    const chunks = [];
    let got = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      chunks.push(value);
      got += value.length;
      loading.textContent = text.loading + ' … ' +
          (size ? Math.min(99, Math.floor(got * 100 / size)) + ' %' : Math.round(got / 1024) + ' kB');
    }
    const bytes = new Uint8Array(got);
    let at = 0;
    for (const c of chunks) {
      bytes.set(c, at);
      at += c.length;
    }
    return {wasmBinary: bytes.buffer};
  }
  loading.textContent = text.loading + ' …';
  let module = null;
  const modulePromise = fetchProgram()
      .then((options) => createDimmelborg({page, ...options}))
      .then((m) => {
        module = m;
        loading.textContent = '';
      }, (err) => {
        loading.textContent = text.loadFailed;
        throw err;
      });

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
    $('ended').hidden = true;
    page.keys = [];
    if (printoutSaved) setPrintout('');
    transcriptBox.replaceChildren();
    answers.length = 0;
    answerStarted = false;
    openLine = null;
    // Made inside the key or click, so the audio may start.
    if (!audioOpened) audioOpened = openAudio();
    await audioOpened;
    await modulePromise;
    $('start').hidden = true;
    focusGame();
    page.running = true;
    const status = await module.ccall('dim_run', 'number', ['number'], [comfort.volume],
                                      {async: true});
    page.running = false;
    page.waitingFor = -1;
    page.status = status;
    $('ended-text').textContent = status === 0 ? text.ended : text.failed;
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

  // ---- comfort: the monitor, mute and volume, kept for the next visit
  const monitorChoice = $('monitor'), muteChoice = $('mute'), volumeChoice = $('volume');
  monitorChoice.value = comfort.monitor;
  if (monitorChoice.value !== comfort.monitor) comfort.monitor = monitorChoice.value = 'colour';
  muteChoice.checked = comfort.mute;
  volumeChoice.value = comfort.volume;
  monitorChoice.addEventListener('change', () => {
    comfort.monitor = monitorChoice.value;
    store('monitor', comfort.monitor);
    showOnMonitor();
  });
  muteChoice.addEventListener('change', () => {
    comfort.mute = muteChoice.checked;
    store('mute', comfort.mute ? 1 : 0);
  });
  volumeChoice.addEventListener('input', () => {
    comfort.volume = percent(volumeChoice.value, comfort.volume);
    store('volume', comfort.volume);
  });

  // ---- the printer copy: kept in the tab's session storage until it is saved, so that a reload
  // does not lose it; where the storage refuses it, the page asks before it is left
  let printoutSaved = true;
  function setPrintout(copy) {
    page.printout = copy;
    printoutSaved = !copy;
    $('printout').hidden = !copy;
    try {
      if (copy) sessionStorage.setItem('dimmelborg-printout', copy);
      else sessionStorage.removeItem('dimmelborg-printout');
      page.printoutKept = true;
    } catch {
      page.printoutKept = false;
    }
  }
  try {
    const kept = sessionStorage.getItem('dimmelborg-printout');
    if (kept) setPrintout(kept);
  } catch {
    // nothing kept
  }
  window.addEventListener('beforeunload', (e) => {
    if (printoutSaved || page.printoutKept) return;
    e.preventDefault();
    e.returnValue = text.unsaved;
  });

  // ---- keys: the page takes them only while the picture (or the touch keyboard's field) has
  // the focus, and only those the game needs; the rest are the browser's and the page's buttons'.
  const swallowed = new Set();  // keys whose release must not reach the program either
  const taken = new Set();      // keys down that the program was given, by place
  function onKey(e) {
    const down = e.type === 'keydown';
    if (!started) return;
    if (browserKeeps(e)) {
      if (!down && taken.delete(e.code)) queueEvent(e, false);  // a modifier let go last
      return;
    }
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
    if (down) taken.add(e.code);
    else if (!taken.delete(e.code)) return;  // its press went elsewhere
    queueEvent(e, down);
  }
  function queueEvent(e, down) {
    page.queueKey(e.code, e.key, down, e.shiftKey, e.ctrlKey, e.altKey,
                  e.getModifierState && e.getModifierState('AltGraph'));
  }
  // The picture lost the focus: what was held is let go, so that no key stays down.
  function letGo() {
    for (const code of taken) page.queueKey(code, '', false, false, false, false, false);
    taken.clear();
  }
  // Any key of the page's own starts it, but not one meant for a button, a field or the browser.
  function startKey(e) {
    if (started || browserKeeps(e) || e.code === 'Tab') return;
    if (/^(Shift|Control|Alt|Meta)/.test(e.code)) return;
    if (e.target.closest && e.target.closest('button, input, select, a, textarea')) return;
    start(e);
  }
  window.addEventListener('keydown', startKey);

  // ---- the keys for touch screens: a row of the special keys, and the screen keyboard
  const touchInput = $('touch-input');
  for (const target of [canvas, touchInput]) {
    target.addEventListener('keydown', onKey);
    target.addEventListener('keyup', onKey);
    target.addEventListener('blur', letGo);
  }
  const pressed = (code, key, mods = {}) => {
    const ctrl = !!mods.ctrl;
    if (ctrl) page.queueKey('ControlLeft', 'Control', true, false, true, false, false);
    page.queueKey(code, key, true, false, ctrl, false, false);
    page.queueKey(code, key, false, false, ctrl, false, false);
    if (ctrl) page.queueKey('ControlLeft', 'Control', false, false, false, false, false);
  };
  for (const b of document.querySelectorAll('#touch-keys button')) {
    // A tap on the row leaves the focus where it was: with the screen keyboard's field, whose
    // keyboard would close with it.
    b.addEventListener('pointerdown', (e) => e.preventDefault());
    b.addEventListener('mousedown', (e) => e.preventDefault());
  }
  for (const b of document.querySelectorAll('#touch-keys button[data-code]')) {
    b.addEventListener('click', (e) => {
      e.preventDefault();
      pressed(b.dataset.code, b.dataset.key || b.dataset.code, {ctrl: b.dataset.ctrl === '1'});
    });
  }
  $('touch-keyboard').addEventListener('click', () => touchInput.focus());
  // A tap on the picture is the key the game waits for: the keyboard at a question, space at
  // any other wait (which may be for space); a mouse's click only gives the picture the focus.
  canvas.addEventListener('pointerdown', (e) => {
    if (e.pointerType !== 'mouse') e.preventDefault();  // the focus stays where the tap puts it
  });
  let tappedAt = -Infinity;
  canvas.addEventListener('pointerup', (e) => {
    if (e.pointerType === 'mouse' || !page.running) return;
    tappedAt = e.timeStamp;
    if (page.waitingFor === WAIT.entry) touchInput.focus();
    else if (page.waitingFor >= 0) pressed('Space', ' ');
  });
  // The click that follows the tap is the tap's: when the key ended the game, it must not land
  // on the start-again button that came up under the finger.
  window.addEventListener('click', (e) => {
    if (e.timeStamp - tappedAt > 500) return;
    tappedAt = -Infinity;
    if (e.target !== canvas) {
      e.preventDefault();
      e.stopPropagation();
    }
  }, true);
  // With the screen keyboard up the page is the part of the window still seen.
  if (window.visualViewport) {
    const root = $('dimmelborg');
    const fit = () => {
      if (root.parentElement === document.body) root.style.height = visualViewport.height + 'px';
    };
    visualViewport.addEventListener('resize', fit);
    fit();
  }
  if (touch) $('chords').open = false;
  touchInput.addEventListener('input', () => {
    for (const ch of touchInput.value) pressed('', ch);
    touchInput.value = '';
  });

  // ---- the printer copy, as a text file
  $('printout').addEventListener('click', () => {
    printoutSaved = true;
    try {
      sessionStorage.removeItem('dimmelborg-printout');
    } catch {
      // nothing kept
    }
    const blob = new Blob([page.printout], {type: 'text/plain;charset=utf-8'});
    const link = $('printout');
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(blob);
  });

  // ---- offline: a service worker keeps the page's files (not from file:// nor in the one-file
  // page, which has no files to keep)
  if ('serviceWorker' in navigator && location.protocol.startsWith('http') &&
      !workletUrl.startsWith('data:')) {
    navigator.serviceWorker.register('service-worker.js')
        .catch((err) => console.warn('dimmelborg: not kept for offline play:', err));
  }

  layout();
  window.dimmelborgPage = page;  // for the page's tests
})();
