// The page in a real browser: Debian's headless Chromium driven by puppeteer-core, with real
// key events. Each run is checked against the native headless program given the same keys: the
// canvas, scaled back to 640x200, must show the pictures of its screens, key wait by key wait.
//   node browser_test.mjs NATIVE_BINARY WEB_DIR WINDOW_SHADES
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import puppeteer from 'puppeteer-core';

const [native, webDir, windowShades] = process.argv.slice(2).map((p) => path.resolve(p));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const W = 640, H = 200;
let failures = 0;
function check(ok, what) {
  if (ok) console.log('ok: ' + what);
  else {
    console.error('FAIL: ' + what);
    ++failures;
  }
  return ok;
}
// WEB_TEST_PARTS=6,7 runs only those parts, while working on them.
const parts = process.env.WEB_TEST_PARTS ? process.env.WEB_TEST_PARTS.split(',').map(Number) : null;
const wanted = (n) => !parts || parts.includes(n);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dimmelborg-web-'));

// ---- the native program's run of the same keys

// A PNG's pixels as RGB bytes (8-bit indexed, as the program writes them).
function decodePng(file) {
  const data = fs.readFileSync(file);
  let pos = 8, palette = null, header = null;
  const idat = [];
  while (pos < data.length) {
    const len = data.readUInt32BE(pos), type = data.toString('latin1', pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') header = {w: body.readUInt32BE(0), h: body.readUInt32BE(4), depth: body[8], type: body[9]};
    else if (type === 'PLTE') palette = body;
    else if (type === 'IDAT') idat.push(body);
    pos += 12 + len;
  }
  if (header.w !== W || header.h !== H || header.depth !== 8 || header.type !== 3) throw new Error(file + ': not 640x200 indexed');
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const rgb = Buffer.alloc(W * H * 3), index = Buffer.alloc(W * H);
  let prev = Buffer.alloc(W);
  for (let y = 0; y < H; ++y) {
    const f = raw[y * (W + 1)], line = Buffer.from(raw.subarray(y * (W + 1) + 1, (y + 1) * (W + 1)));
    for (let x = 0; x < W; ++x) {
      const a = x ? line[x - 1] : 0, b = prev[x], c = x ? prev[x - 1] : 0;
      let p = 0;
      if (f === 1) p = a;
      else if (f === 2) p = b;
      else if (f === 3) p = (a + b) >> 1;
      else if (f === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[x] = (line[x] + p) & 255;
    }
    line.copy(index, y * W);
    prev = line;
  }
  for (let i = 0; i < W * H; ++i) palette.copy(rgb, i * 3, index[i] * 3, index[i] * 3 + 3);
  return {rgb, index, palette};
}

function reference(name, keys, extra = []) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir);
  const r = spawnSync(native, ['--headless', '--keys', keys, '--screens', dir + '/screens', '--trace',
                               dir + '/trace.jsonl', '--wav', dir + '/sound.wav', ...extra.map((a) => a.replace('DIR', dir))],
                      {stdio: ['ignore', 'pipe', 'pipe']});
  const screens = fs.readdirSync(dir + '/screens').sort().map((f) => decodePng(dir + '/screens/' + f));
  const trace = fs.readFileSync(dir + '/trace.jsonl', 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  return {dir, status: r.status, screens, trace};
}

// ---- the page, served on 127.0.0.1

const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.svg': 'image/svg+xml'};
const server = http.createServer((req, res) => {
  const name = path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
  const file = path.join(webDir, name === '/' ? 'index.html' : name);
  if (!file.startsWith(path.resolve(webDir)) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                      'Content-Length': fs.statSync(file).size});
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/`;

const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
              '--disable-background-networking', '--disable-component-update', '--disable-sync',
              '--user-data-dir=' + path.join(work, 'chromium'),
              '--autoplay-policy=user-gesture-required'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
const browser = await puppeteer.launch({executablePath: chromium, args, ignoreDefaultArgs: true,
                                        headless: true, protocolTimeout: 120000});
const errors = [];

async function open(query = '') {
  const page = await browser.newPage();
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport({width: 1280, height: 1100});
  // Records whether the sound was set up inside a key press or click, as the autoplay rule wants.
  await page.evaluateOnNewDocument(() => {
    const Real = window.AudioContext;
    window.audioMadeInGesture = null;
    window.AudioContext = function (...a) {
      window.audioMadeInGesture = navigator.userActivation.isActive;
      return new Real(...a);
    };
  });
  await page.goto(base + 'index.html' + query);
  return page;
}

// Pixels of the picture at its whole-number scale, scaled back to 640x200, that differ from
// `rgb` (each block checked at two corners).
async function canvasDiff(page, rgb) {
  return page.evaluate((b64) => {
    const want = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const c = window.dimmelborgPage.sharp;
    const sx = c.width / 640, sy = c.height / 200;
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let diff = 0;
    for (let y = 0; y < 200; ++y)
      for (let x = 0; x < 640; ++x) {
        const e = (y * 640 + x) * 3;
        for (const o of [((y * sy) * c.width + x * sx) * 4, ((y * sy + sy - 1) * c.width + x * sx + sx - 1) * 4])
          if (d[o] !== want[e] || d[o + 1] !== want[e + 1] || d[o + 2] !== want[e + 2]) {
            ++diff;
            break;
          }
      }
    return diff;
  }, rgb.toString('base64'));
}

async function waitScreen(page, screen, what, ms = 20000) {
  const end = Date.now() + ms;
  let diff = 0;
  for (;;) {
    diff = await canvasDiff(page, screen.rgb);
    if (diff === 0 || Date.now() > end) break;
    await sleep(40);
  }
  return check(diff === 0, `${what}: the canvas shows the headless screen` + (diff ? ` (${diff} pixels differ)` : ''));
}

const keyOf = {'\r': 'Enter', ' ': 'Space'};
async function press(page, key) {
  if (Array.isArray(key)) {  // a chord: modifiers held around the last key
    for (const k of key.slice(0, -1)) await page.keyboard.down(k);
    await page.keyboard.press(key[key.length - 1]);
    for (const k of key.slice(0, -1).reverse()) await page.keyboard.up(k);
  } else {
    await page.keyboard.press(keyOf[key] || key);
  }
}

// Plays `keys` in step with the headless run: key i when the canvas shows its screen i.
async function lockstep(page, ref, keys, what, from = 0) {
  for (let i = 0; i < keys.length; ++i) {
    if (keys[i] === null) continue;
    if (!await waitScreen(page, ref.screens[from + i], `${what}, screen ${from + i + 1}`)) return false;
    await press(page, keys[i]);
  }
  return true;
}

async function waitEnded(page, what) {
  try {
    await page.waitForSelector('#ended:not([hidden])', {timeout: 20000});
  } catch {
    return check(false, what + ': the end is shown');
  }
  const status = await page.evaluate(() => window.dimmelborgPage.status);
  return check(true, `${what}: the end is shown with a start-again button (status ${status})`) && status;
}

// The CPU time of the browser's processes: for each, its clock ticks (user and system, 1/100 s)
// and the nanoseconds each of its threads has run (schedstat).
function browserCpu() {
  const root = browser.process().pid;
  const parent = new Map(), stat = new Map();
  for (const p of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const line = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = line.slice(line.lastIndexOf(')') + 2).split(' ');
      parent.set(+p, +f[1]);
      stat.set(+p, +f[11] + +f[12]);
    } catch { /* gone */ }
  }
  const procs = new Map();
  for (const [p, ticks] of stat) {
    let q = p;
    while (q > 1 && q !== root && parent.has(q)) q = parent.get(q);
    if (q !== root) continue;
    const threads = new Map();
    try {
      for (const t of fs.readdirSync(`/proc/${p}/task`)) {
        try {
          threads.set(t, +fs.readFileSync(`/proc/${p}/task/${t}/schedstat`, 'utf8').split(' ')[0]);
        } catch { /* gone */ }
      }
    } catch { /* gone */ }
    procs.set(p, {ticks, threads});
  }
  return procs;
}

// Seconds of CPU the browser's processes used between two readings: to the nanosecond for a
// process whose threads all lived through it, else by its clock ticks (a thread that ended
// takes its own figure with it).
function cpuBetween(a, b) {
  let seconds = 0;
  for (const [p, now] of b) {
    const then = a.get(p) || {ticks: 0, threads: new Map()};
    if ([...then.threads.keys()].every((t) => now.threads.has(t))) {
      for (const [t, ns] of now.threads) seconds += (ns - (then.threads.get(t) || 0)) / 1e9;
    } else {
      seconds += (now.ticks - then.ticks) / 100;
    }
  }
  return seconds;
}

// The share of a core the browser's processes use over 10 s.
async function cpuShare() {
  const a = browserCpu(), w0 = Date.now();
  await sleep(10000);
  return cpuBetween(a, browserCpu()) / ((Date.now() - w0) / 1000);
}

// Chromium also works now and then for itself, whatever the page: some 0.2 s of CPU within the
// first half minute after its start (garbage collections that reduce memory in every renderer,
// its own databases loaded) and less again later. A page's steady cost shows in every window;
// so the quietest of up to three windows of 10 s is taken, stopping at one below `limit`.
async function quietShare(limit) {
  const shares = [];
  do shares.push(await cpuShare());
  while (shares.length < 3 && shares[shares.length - 1] >= limit);
  return {share: Math.min(...shares), shown: shares.map((s) => (s * 100).toFixed(2) + '%').join(', ')};
}
const IDLE_LIMIT = 0.005;  // of a core

// What a player's browser fetches to play, gzipped, as the build counted it: within 150 KB.
{
  const total = fs.readFileSync(path.join(webDir, 'sizes.md'), 'utf8').match(/\| in all \| [\d,]+ \| ([\d,]+) \|/);
  const gzipped = total ? Number(total[1].replace(/,/g, '')) : NaN;
  check(gzipped < 150 * 1024, `the page a browser fetches is ${gzipped} bytes gzipped, below 150 KB`);
}

// What the browser costs of itself, with a blank page.
let blank = null;
if (wanted(1)) {
  const page = await browser.newPage();
  await page.goto('about:blank');
  await sleep(2000);
  blank = await quietShare(IDLE_LIMIT);
  await page.close();
}

// ---- 1. The start, the title with the pause key, the menu, idle cost, the end, again.
if (wanted(1)) {
  const ref = reference('menu', '{Wait 0.3}{Pause}{Wait 0.5}{Esc}3\r ');
  const page = await open();
  await sleep(1000);
  const before = await page.evaluate(() => ({
    start: !document.getElementById('start').hidden, audio: window.audioMadeInGesture,
    lit: (() => {
      const c = window.dimmelborgPage.sharp;
      return c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v, i) => i % 4 !== 3 && v !== 0);
    })()}));
  check(before.start && before.audio === null && !before.lit,
        'before a key the page waits: the start is offered, no sound is set up, the screen is dark');
  await page.keyboard.press('Space');
  await waitScreen(page, ref.screens[0], 'the title', 5000);
  await press(page, 'Pause');  // a real Pause key
  await sleep(1500);  // paused: the title music stops and the title stays
  await waitScreen(page, ref.screens[0], 'paused by the Pause key, the title stays');
  const made = await page.evaluate(() => window.audioMadeInGesture);
  check(made === true, 'the sound was set up inside the key press that started the page');
  await press(page, 'Escape');
  await waitScreen(page, ref.screens[1], 'the menu');
  await sleep(2500);  // the jingle ends; a second of silence closes the audio
  const closed = await page.evaluate(() => window.dimmelborgPage.audio === null);
  check(closed, 'silent at the menu prompt, the audio is closed');
  // Chromium shows that a tab plays sound until 2 s after its last sound, then fades the sign
  // out, drawing its own window some 60 times in a second: the browser's answer to the sound
  // ending, which any page that played sound gets. The idle cost is measured after it.
  await sleep(3000);
  // The program sleeps: nothing wakes it, nothing is drawn, and the browser is as idle as with
  // a blank page.
  await page.evaluate(() => {
    const p = window.dimmelborgPage, n = (p.activity = {sleeps: 0, yields: 0, frames: 0, keys: 0});
    const sleep = p.sleep.bind(p), yieldNow = p.yieldNow.bind(p), present = p.present.bind(p);
    p.sleep = (ms) => (++n.sleeps, sleep(ms));
    p.yieldNow = () => (++n.yields, yieldNow());
    p.present = (rgba) => (++n.frames, present(rgba));
  });
  const idle = await quietShare(IDLE_LIMIT);
  const activity = await page.evaluate(() => window.dimmelborgPage.activity);
  check(activity.sleeps === 0 && activity.yields === 0 && activity.frames === 0,
        'waiting at the menu prompt the program never wakes and nothing is drawn ' + JSON.stringify(activity));
  check(idle.share < IDLE_LIMIT,
        `waiting at the menu prompt the browser's processes use below ${IDLE_LIMIT * 100}% of a core:` +
        ` ${idle.shown} over 10 s (a blank page: ${blank.shown})`);
  await lockstep(page, ref, ['3', '\r', ' '], 'menu 3', 1);
  const status = await waitEnded(page, 'menu 3');
  check(status === 0, 'a normal end has status 0');
  await page.click('#again');
  await waitScreen(page, ref.screens[0], 'started again: the title');
  await waitScreen(page, ref.screens[1], 'started again: the menu');
  await page.close();
}

// ---- 2. The winning run, its sound, the key picture.
if (wanted(2)) {
  const keys = '1\r2\r2\r3\r2\r1\r3\r2\r {Wait 10}x';
  const ref = reference('win', keys);
  const page = await open('?capture');
  await page.keyboard.press('Enter');
  await waitScreen(page, ref.screens[0], 'winning run, the menu');
  await sleep(1500);  // the title jingle plays out
  const captured = Buffer.from(await page.evaluate(() => {
    const chunks = window.dimmelborgPage.captured;
    const all = new Int16Array(chunks.reduce((n, c) => n + c.length, 0));
    let at = 0;
    for (const c of chunks) {
      all.set(c, at);
      at += c.length;
    }
    let s = '';
    const bytes = new Uint8Array(all.buffer);
    for (let i = 0; i < bytes.length; ++i) s += String.fromCharCode(bytes[i]);
    return btoa(s);
  }), 'base64');
  const wav = fs.readFileSync(ref.dir + '/sound.wav').subarray(44);
  if (process.env.KEEP_SOUND) fs.writeFileSync(process.env.KEEP_SOUND, captured);
  const tones = ref.trace.filter((e) => e.ev === 'tone' && e.t < 1800);
  const end = ref.trace.find((e) => e.ev === 'speaker').t;
  const jingleSamples = Math.floor(end * 24576000 / 298295);
  check(captured.length / 2 >= jingleSamples && captured.equals(wav.subarray(0, captured.length)),
        `the title jingle as the worklet played it: ${captured.length / 2} samples, the same as the headless WAV`);
  // And each tone at its pitch, from its tick on.
  let pitched = 0;
  const notes = tones.filter((e) => e.kind === 1);
  for (const e of notes) {
    const from = Math.floor(e.t * 24576000 / 298295) + 200, to = Math.floor((e.t + e.ticks) * 24576000 / 298295) - 200;
    let crossings = 0, first = -1, last = -1;
    for (let i = from; i < to; ++i) {
      const a = captured.readInt16LE(2 * i), b = captured.readInt16LE(2 * i + 2);
      if ((a < 0) !== (b < 0)) {
        if (first < 0) first = i;
        last = i;
        ++crossings;
      }
    }
    const hz = (crossings - 1) / 2 / ((last - first) / 48000), want = 1193180 / e.divisor;
    if (Math.abs(hz - want) / want < 0.002) ++pitched;
    else console.error(`  tone at tick ${e.t}: ${hz.toFixed(1)} Hz, not ${want.toFixed(1)} Hz`);
  }
  check(notes.length === 6 && pitched === notes.length, `the jingle's ${notes.length} notes each at its pitch`);
  // The keys, one at each key wait, as the script gives them.
  const seq = ['1', '\r', '2', '\r', '2', '\r', '3', '\r', '2', '\r', '1', '\r', '3', '\r', '2', '\r', ' '];
  if (await lockstep(page, ref, seq, 'winning run')) {
    await waitScreen(page, ref.screens[17], 'the key picture');
    const blue = await page.evaluate((pal) => {
      const c = window.dimmelborgPage.sharp, sx = c.width / 640, sy = c.height / 200;
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let y = 0; y < 200; ++y)
        for (let x = 0; x < 640; ++x) {
          const o = (y * sy * c.width + x * sx) * 4;
          if (d[o] === pal[0] && d[o + 1] === pal[1] && d[o + 2] === pal[2]) ++n;
        }
      return n;
    }, [...ref.screens[17].palette.subarray(3, 6)]);
    check(blue === 878, `the congratulation's key picture has ${blue} blue pixels on the canvas (878)`);
    await waitScreen(page, ref.screens[18], 'the last words');
    // They show first over the closing music; the key counts once the pause after it began.
    const waits = ref.trace.filter((e) => e.ev === 'wait');
    const pause = waits.filter((e) => e.for !== 'music')[18];
    const shown = waits.find((e) => JSON.stringify(e.screen) === JSON.stringify(pause.screen));
    await sleep((pause.t - shown.t) * 2048 / 1193.18 + 500);
    await press(page, 'x');
    check(await waitEnded(page, 'winning run') === 0, 'the won game ends with status 0');
  }
  await page.close();
}

// ---- 3. An edited entry, then a death.
if (wanted(3)) {
  const ref = reference('death', '5{Backspace}2{Left}{Del}1\r3\r1\r{Wait 6}x');
  const page = await open();
  await page.keyboard.press('Enter');
  const seq = ['5', 'Backspace', '2', 'ArrowLeft', 'Delete', '1', '\r', '3', '\r', '1', '\r', null, null, 'x'];
  if (await lockstep(page, ref, seq, 'edited entry and death')) await waitEnded(page, 'death');
  await page.close();
}

// ---- 4. The break, by the page's chord, and "Hit any key".
if (wanted(4)) {
  const ref = reference('break', '{Wait 0.3}{Ctrl+Break}x');
  const title = reference('title', '{Wait 0.3}{Pause}{Ctrl+Break}x');
  const page = await open();
  await page.keyboard.press('Space');
  await waitScreen(page, title.screens[0], 'break: the title', 5000);
  await press(page, ['Control', 'Alt', 'KeyB']);
  await waitScreen(page, ref.screens[0], 'Ctrl+Alt+B breaks: "*Break*" and "Hit any key to return to system"');
  await press(page, 'x');
  check(await waitEnded(page, 'break') === 0, 'a break ends with status 0');
  await page.close();
}

// ---- 5. The printer copy, switched by the page's chord, offered as text.
if (wanted(5)) {
  const file = 'DIR/printer.txt';
  const ref = reference('printer', '{Ctrl+PrintScreen}2\r {Ctrl+PrintScreen}3\r ', ['--printer', file]);
  const page = await open();
  await page.keyboard.press('Enter');
  const chord = ['Control', 'Alt', 'KeyS'];
  if (await lockstep(page, ref, [chord, '2', '\r', ' ', chord, '3', '\r', ' '], 'printer copy')) {
    await waitEnded(page, 'printer copy');
    const copy = await page.evaluate(() => ({text: window.dimmelborgPage.printout,
                                             offered: !document.getElementById('printout').hidden}));
    const want = fs.readFileSync(ref.dir + '/printer.txt', 'utf8');
    check(copy.offered && copy.text === want && want.length > 0,
          `the printer copy is offered to save, the same ${want.length} characters as the headless printer's`);
  }
  await page.close();
}

// ---- 6. Sharp at every size and pixel ratio: the canvas holds one pixel for each device pixel
// of its box, and has no more in-between shades than the window drawn at that size.
if (wanted(6)) {
  const ref = reference('sharp', '3\r ');
  const menu = ref.screens[0];
  const screenFile = path.join(ref.dir, 'menu.screen');
  const palette = Buffer.alloc(48);
  menu.palette.copy(palette, 0, 0, Math.min(48, menu.palette.length));
  fs.writeFileSync(screenFile, Buffer.concat([menu.index, palette]));
  const page = await open();
  await page.keyboard.press('Enter');
  await waitScreen(page, ref.screens[0], 'sharp: the menu');
  // What the page shows: the canvas's size against its box in device pixels, and its lit
  // pixels that are none of the screen's colours.
  const shown = () => page.evaluate((pal) => {
    const c = document.getElementById('screen'), r = c.getBoundingClientRect();
    const box = [r.width * devicePixelRatio, r.height * devicePixelRatio];
    const own = new Set();
    for (let i = 0; i < pal.length; i += 3) own.add((pal[i] << 16) | (pal[i + 1] << 8) | pal[i + 2]);
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let lit = 0, between = 0;
    for (let o = 0; o < d.length; o += 4) {
      const v = (d[o] << 16) | (d[o + 1] << 8) | d[o + 2];
      if (v === 0) continue;
      ++lit;
      if (!own.has(v)) ++between;
    }
    return {width: c.width, height: c.height, box, lit, between};
  }, [...menu.palette.subarray(0, 48)]);
  // One canvas pixel for each device pixel (the browser rounds the box to whole ones).
  const fits = (s) => Math.abs(s.width - s.box[0]) < 1 && Math.abs(s.height - s.box[1]) < 1;
  const settle = async () => {
    const end = Date.now() + 5000;
    let s;
    do {
      await sleep(100);
      s = await shown();
    } while (!fits(s) && Date.now() < end);
    return s;
  };
  const sizes = [[1280, 800], [1024, 768], [1366, 768], [800, 600], [390, 844]];
  for (const ratio of [1, 2, 3]) {
    for (const [width, height] of sizes) {
      await page.setViewport({width, height, deviceScaleFactor: ratio});
      const s = await settle();
      const r = spawnSync(windowShades, [screenFile, String(s.width), String(s.height)], {encoding: 'utf8'});
      const [, , lit, between] = r.stdout.trim().split(' ').map(Number);
      const web = s.between / s.lit, desktop = between / lit;
      check(fits(s) &&
            (s.lit === 0 ? false : web <= desktop + 0.005),
            `${width}x${height} at ratio ${ratio}: the canvas is ${s.width}x${s.height}, its box ` +
            `${s.box.map((v) => v.toFixed(1)).join('x')} device pixels; ${(web * 100).toFixed(1)}% of its lit pixels are ` +
            `in-between shades (the window at that size: ${(desktop * 100).toFixed(1)}%)`);
    }
  }
  await waitScreen(page, menu, 'sharp: the menu still shown after the resizes');
  await page.close();
}

// ---- 7. Keys: the browser keeps its shortcuts, the game gets its keys, and the page's buttons
// are reached and used by keyboard.
if (wanted(7)) {
  const ref = reference('keys', '{Ctrl+Left}3\r ');
  const page = await open();
  await page.keyboard.press('Enter');
  await waitScreen(page, ref.screens[0], 'keys: the menu');
  // Whether the page cancelled each key (seen after it, at the window).
  await page.evaluate(() => {
    window.keysSeen = [];
    window.addEventListener('keydown', (e) => window.keysSeen.push({code: e.code, kept: !e.defaultPrevented}));
  });
  const browsers = [['Control', 'KeyR'], ['Control', 'KeyL'], ['Control', 'KeyF'], ['Control', 'Equal'],
                    ['Control', 'Minus'], ['Control', 'Digit0'], ['Control', 'Tab'], ['Control', 'PageDown'],
                    ['Alt', 'ArrowLeft'], ['Alt', 'KeyD'], 'F6', 'F11', 'F12', ['Control', 'KeyP'], ['Control', 'KeyS'],
                    ['Control', 'KeyD'], ['Control', 'KeyW'], ['Control', 'Shift', 'KeyI']];
  for (const k of browsers) await press(page, k);
  await press(page, ['Control', 'ArrowLeft']);  // the game's: the editor's word left
  const seen = await page.evaluate(() => window.keysSeen.filter((k) => !/^(Control|Alt|Shift)/.test(k.code)));
  const cancelled = seen.filter((k) => !k.kept && k.code !== 'ArrowLeft').map((k) => k.code);
  const game = seen.filter((k) => k.code === 'ArrowLeft');
  check(seen.length === browsers.length + 1 && cancelled.length === 0 && game.length === 2 &&
        game[0].kept && !game[1].kept,
        `the browser keeps its ${browsers.length} shortcuts (cancelled: ${cancelled.join(' ') || 'none'}), ` +
        'the game takes Ctrl+Left');
  await waitScreen(page, ref.screens[1], 'keys: nothing of the browser\'s keys was typed at the prompt');
  // Shift+Tab leaves the picture for the page's buttons; a key there is the button's, not the
  // game's; Tab comes back.
  await press(page, ['Shift', 'Tab']);
  const focused = await page.evaluate(() => document.activeElement.tagName + '#' + document.activeElement.id);
  await press(page, '3');
  await press(page, 'Tab');
  const back = await page.evaluate(() => document.activeElement.id);
  check(focused.startsWith('BUTTON') && back === 'screen',
        `Shift+Tab from the picture reaches a button of the page (${focused}), Tab comes back (${back})`);
  await waitScreen(page, ref.screens[1], 'keys: a key on a button did not reach the game');
  await lockstep(page, ref, ['3', '\r', ' '], 'keys: the game after them', 1);
  await waitEnded(page, 'keys');
  await page.close();
}

// ---- 8. A screen reader can play: the live region says what the native lines form writes, and
// the text view is the same transcript as text with an entry field, used by keyboard alone.
if (wanted(8)) {
  // The native lines form given the same keys, one for each key wait.
  const lines = spawnSync(native, ['--text=lines', '--mute'], {input: '3\n \n', encoding: 'utf8',
                                                              timeout: 60000}).stdout;
  const ref = reference('reader', '3\r ');
  const transcriptOf = (page) => page.evaluate(() => [...document.getElementById('transcript').children]
    .map((line) => line.textContent).join('\n'));
  // The accessibility tree: the names and roles under the live region, and the focused node.
  async function axTree(page) {
    const cdp = await page.createCDPSession();
    const {nodes} = await cdp.send('Accessibility.getFullAXTree');
    await cdp.detach();
    const byId = new Map(nodes.map((n) => [n.nodeId, n]));
    const prop = (n, name) => (n.properties || []).find((p) => p.name === name)?.value.value;
    const log = nodes.find((n) => n.role?.value === 'log');
    const texts = [];
    const walk = (n) => {
      if (n.role?.value === 'StaticText') texts.push(n.name?.value);
      for (const c of n.childIds || []) if (byId.has(c)) walk(byId.get(c));
    };
    if (log) walk(log);
    const focused = nodes.filter((n) => prop(n, 'focused')).pop();  // the innermost
    return {log: log && {name: log.name?.value, live: prop(log, 'live')}, texts,
            focused: focused && {role: focused.role?.value, name: focused.name?.value}};
  }

  const page = await open();
  await page.keyboard.press('Enter');
  await waitScreen(page, ref.screens[0], 'reader: the menu');
  const atMenu = await axTree(page);
  check(atMenu.log && atMenu.log.live === 'polite' && atMenu.texts.includes('1.STARTA SPELET') &&
        atMenu.texts.includes('? '),
        `the accessibility tree holds a polite live region "${atMenu.log?.name}" with the menu's rows and the prompt`);
  await lockstep(page, ref, ['3', '\r', ' '], 'reader', 0);
  await waitEnded(page, 'reader');
  const said = await transcriptOf(page);
  check(said === lines.replace(/\n$/, ''),
        `the live region holds the lines form's transcript of the same keys (${lines.split('\n').length - 1} lines)`);
  if (said !== lines.replace(/\n$/, '')) console.error('  page:\n' + said + '\n  lines form:\n' + lines);
  await page.close();

  // The text view, switched on by keyboard from the start; played with the entry field alone.
  const view = await open();
  await view.keyboard.press('Enter');
  await waitScreen(view, ref.screens[0], 'text view: the menu');
  let reached = '';
  for (let i = 0; i < 12 && reached !== 'text-view'; ++i) {
    await press(view, ['Shift', 'Tab']);
    reached = await view.evaluate(() => document.activeElement.id);
  }
  await view.keyboard.press('Enter');
  const shownView = await view.evaluate(() => {
    const t = document.getElementById('transcript'), r = t.getBoundingClientRect();
    getSelection().selectAllChildren(t);
    const selected = getSelection().toString();
    getSelection().removeAllRanges();
    return {width: r.width, height: r.height, selected,
            canvas: document.getElementById('screen').getBoundingClientRect().width};
  });
  const inView = await axTree(view);
  check(reached === 'text-view' && shownView.width > 300 && shownView.height > 100 &&
        shownView.canvas === 0 && shownView.selected.includes('1.STARTA SPELET') &&
        inView.focused?.role === 'textbox',
        `the text view, reached by Shift+Tab and switched on by Enter, shows the transcript as ` +
        `selectable text (${Math.round(shownView.width)}x${Math.round(shownView.height)}) and focuses ` +
        `its entry field (${inView.focused?.role} "${inView.focused?.name}")`);
  await view.keyboard.type('3');
  await view.keyboard.press('Enter');
  await waitScreen(view, ref.screens[2], 'text view: the answer 3 sent');
  await view.keyboard.press('Enter');  // the empty field: the space the game asks for
  await waitEnded(view, 'text view');
  const viewed = await transcriptOf(view);
  check(viewed === lines.replace(/\n$/, ''), 'played in the text view, the transcript is the lines form\'s');
  if (viewed !== lines.replace(/\n$/, '')) console.error('  page:\n' + viewed);
  await view.close();
}

// ---- 9. A phone: touch, a small portrait screen; a tap on the picture is the key the game
// waits for, the touch row keeps the screen keyboard's focus and has every special key.
if (wanted(9)) {
  const ref = reference('phone', '3\r ');
  const page = await open();
  await page.emulate({viewport: {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
                      userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile'});
  await page.reload();
  const tapOn = async (selector) => {
    const r = await page.$eval(selector, (e) => {
      const b = e.getBoundingClientRect();
      return [b.x + b.width / 2, b.y + b.height / 2];
    });
    await page.touchscreen.tap(r[0], r[1]);
  };
  const before = await page.evaluate(() => ({
    start: document.getElementById('start-button').textContent,
    hint: getComputedStyle(document.getElementById('tap-hint')).display !== 'none' &&
          document.getElementById('tap-hint').textContent,
    chordsOpen: document.getElementById('chords').open,
    bar: document.getElementById('bar').getBoundingClientRect().height,
    keys: [...document.querySelectorAll('#touch-keys button')].map((b) => b.getAttribute('aria-label') || b.textContent),
  }));
  const wantKeys = ['Ctrl+T', 'Pause', 'Break', 'Esc', 'Left', 'Up', 'Down', 'Right', 'Backspace', 'Enter'];
  check(/^Tap/.test(before.start) && /^Tap/.test(before.hint) && !before.chordsOpen && before.bar < 80 &&
        wantKeys.every((k) => before.keys.includes(k)),
        `on a touch screen the start says "${before.start}", the help "${before.hint}"; the chord list ` +
        `is folded (the bar ${Math.round(before.bar)} px high); the touch row has ${wantKeys.join(' ')}`);
  await tapOn('#start');
  await waitScreen(page, ref.screens[0], 'phone: a tap starts, the menu');
  const canvasWidth = await page.$eval('#screen', (c) => c.getBoundingClientRect().width);
  check(canvasWidth >= 389, `in portrait the picture is the screen's width (${canvasWidth} of 390 CSS px)`);
  // In landscape the touch row stands beside the picture, which takes the height the bar leaves
  // and fills its box one way.
  await page.setViewport({width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await sleep(300);
  const landscape = await page.evaluate(() => {
    const c = document.getElementById('screen').getBoundingClientRect();
    const b = document.getElementById('screen-box').getBoundingClientRect();
    return {w: c.width, h: c.height, boxW: b.width, boxH: b.height};
  });
  check((Math.abs(landscape.w - landscape.boxW) < 1 || Math.abs(landscape.h - landscape.boxH) < 1) &&
        landscape.h >= 390 * 0.85,
        `in landscape the picture is ${Math.round(landscape.w)}x${Math.round(landscape.h)} CSS px, filling ` +
        `its box of ${Math.round(landscape.boxW)}x${Math.round(landscape.boxH)} one way`);
  await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await sleep(300);
  await tapOn('#screen');
  const opened = await page.evaluate(() => document.activeElement.id);
  check(opened === 'touch-input', `a tap on the picture at the question opens the keyboard (focus: ${opened})`);
  await page.keyboard.sendCharacter('3');  // as a screen keyboard types: text, no key
  await waitScreen(page, ref.screens[1], 'phone: 3 typed on the screen keyboard');
  await tapOn('#touch-keys button[data-code="Enter"]');
  const kept = await page.evaluate(() => document.activeElement.id);
  check(kept === 'touch-input', `a tap on the touch row's Enter leaves the focus with the keyboard (${kept})`);
  await waitScreen(page, ref.screens[2], 'phone: Enter from the touch row');
  await tapOn('#screen');  // "tryck på space": the tap is the space
  await waitEnded(page, 'phone: a tap on the picture at "tryck på space" ends the game');
  // Ctrl+T and the other Ctrl keys of the row: the chord, and still the keyboard's focus.
  await page.evaluate(() => {
    const p = window.dimmelborgPage;
    window.queued = [];
    p.queueKey = (...a) => window.queued.push(a.slice(0, 5).join(' '));
  });
  await page.focus('#touch-input');
  await tapOn('#touch-keys button[data-code="KeyT"]');
  const ctrlT = await page.evaluate(() => ({queued: window.queued, focus: document.activeElement.id}));
  check(ctrlT.focus === 'touch-input' && ctrlT.queued.join(',') ===
        'ControlLeft Control true false true,KeyT t true false true,KeyT t false false true,ControlLeft Control false false false',
        `the touch row's Ctrl+T types Ctrl with T and keeps the focus (${ctrlT.queued.join(', ')})`);
  await page.close();
}

// ---- 10. Loading shown; the monitor, mute and volume remembered; the page's words in the
// browser's language.
if (wanted(10)) {
  const ref = reference('comfort', '3\r ');
  const page = await open();
  // A slow connection: the program arrives over some seconds.
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
  await cdp.send('Network.setBypassServiceWorker', {bypass: true});  // which keeps the files
  await cdp.send('Network.emulateNetworkConditions', {offline: false, latency: 100,
                                                      downloadThroughput: 60 * 1024, uploadThroughput: 60 * 1024});
  await page.reload();
  await page.waitForFunction(() => / \d+ %$/.test(document.getElementById('loading').textContent), {timeout: 20000});
  await page.keyboard.press('Space');
  await sleep(300);
  const during = await page.evaluate(() => ({loading: document.getElementById('loading').textContent,
                                             start: !document.getElementById('start').hidden}));
  check(/^Loading the program … \d+ %$/.test(during.loading) && during.start,
        `while the program loads the page says "${during.loading}", and a key leaves it shown`);
  await cdp.send('Network.emulateNetworkConditions', {offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
  await waitScreen(page, ref.screens[0], 'loaded: the menu follows the key pressed while loading');

  // The monitor: green shows each colour at its brightness in the green phosphor.
  await page.select('#monitor', 'green');
  await page.click('#mute');
  await page.$eval('#volume', (v) => {
    v.value = 80;
    v.dispatchEvent(new Event('input'));
  });
  const green = await page.evaluate(() => {
    const c = window.dimmelborgPage.sharp;
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const seen = new Set();
    for (let o = 0; o < d.length; o += 4) if (d[o] || d[o + 1] || d[o + 2]) seen.add([d[o], d[o + 1], d[o + 2]].join(','));
    return [...seen];
  });
  const phosphor = (rgb) => {
    const level = 299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2];
    return [0x33, 0xFF, 0x33].map((f) => Math.floor((f * level + 127500) / 255000)).join(',');
  };
  const lit = new Set();
  for (const i of ref.screens[0].index) if (i) lit.add(phosphor([...ref.screens[0].palette.subarray(i * 3, i * 3 + 3)]));
  check(green.length === lit.size && green.every((c) => lit.has(c)),
        `the green monitor shows the menu's ${lit.size} colours in green (${green.join(' ')})`);
  check(await page.evaluate(() => window.dimmelborgPage.volume()) === 0, 'muted on the page, the program is given volume 0');
  await page.click('#mute');
  check(await page.evaluate(() => window.dimmelborgPage.volume()) === 80, 'unmuted, the volume chosen: 80');
  await page.click('#mute');
  await page.reload();
  const remembered = await page.evaluate(() => ({monitor: document.getElementById('monitor').value,
                                                 mute: document.getElementById('mute').checked,
                                                 volume: document.getElementById('volume').value}));
  check(remembered.monitor === 'green' && remembered.mute && remembered.volume === '80',
        `after a reload the page remembers its monitor, mute and volume ${JSON.stringify(remembered)}`);
  await page.evaluate(() => localStorage.clear());
  await page.close();

  // Swedish after the browser's language; English otherwise (the other pages).
  const sv = await browser.newPage();
  await sv.evaluateOnNewDocument(() => {
    Object.defineProperty(navigator, 'language', {get: () => 'sv-SE'});
    Object.defineProperty(navigator, 'languages', {get: () => ['sv-SE', 'sv']});
  });
  await sv.goto(base + 'index.html');
  await sv.keyboard.press('Enter');
  await waitScreen(sv, ref.screens[0], 'Swedish page: the menu');
  await lockstep(sv, ref, ['3', '\r', ' '], 'Swedish page', 0);
  await sv.waitForSelector('#ended:not([hidden])', {timeout: 20000});
  const words = await sv.evaluate(() => ({lang: document.documentElement.lang,
                                          start: document.getElementById('start-button').textContent,
                                          ended: document.getElementById('ended-text').textContent,
                                          again: document.getElementById('again').textContent}));
  check(words.lang === 'sv' && words.start === 'Tryck på en tangent eller klicka för att börja' &&
        words.ended === 'Programmet har slutat.' && words.again === 'Börja om',
        `in a Swedish browser the page speaks Swedish: "${words.start}", "${words.ended}", "${words.again}"`);
  await sv.close();
}

// ---- 12. The volume and mute of the page reach the sound at once: the same bell (PgUp at the
// prompt) at 50, at 100 and muted.
if (wanted(12)) {
  const ref = reference('volume', '3\r ');
  const page = await open('?capture');
  await page.keyboard.press('Enter');
  await waitScreen(page, ref.screens[0], 'volume: the menu');
  await sleep(2500);  // the title jingle plays out
  const captured = () => page.evaluate(() => window.dimmelborgPage.captured.reduce((n, c) => n + c.length, 0));
  const peakFrom = (from) => page.evaluate((from) => {
    let at = 0, peak = 0;
    for (const c of window.dimmelborgPage.captured) {
      for (let i = 0; i < c.length; ++i, ++at) if (at >= from) peak = Math.max(peak, Math.abs(c[i]));
    }
    return peak;
  }, from);
  const bellAt = async (set) => {
    await page.evaluate(set);
    const from = await captured();
    await press(page, 'PageUp');  // the editor beeps at it
    await sleep(1200);
    return {peak: await peakFrom(from), samples: await captured() - from};
  };
  const at50 = await bellAt(() => {});
  const at100 = await bellAt(() => {
    const v = document.getElementById('volume');
    v.value = 100;
    v.dispatchEvent(new Event('input'));
  });
  const muted = await bellAt(() => document.getElementById('mute').click());
  check(at50.peak > 0 && Math.abs(at100.peak / at50.peak - 2) < 0.05 && muted.peak === 0 &&
        muted.samples >= 4800,
        `the bell's peak: ${at50.peak} at volume 50, ${at100.peak} at 100, ${muted.peak} muted ` +
        `(over ${muted.samples} samples played)`);
  await page.evaluate(() => localStorage.clear());
  await page.close();
}

// ---- 11. Installable and offline: a manifest with the desktop's icons, a favicon, a
// description; the service worker keeps the files, so that a reload with the server stopped
// plays; the unsaved printer copy survives the reload. Last: it stops the server.
if (wanted(11)) {
  const file = 'DIR/printer.txt';
  const ref = reference('offline', '{Ctrl+PrintScreen}2\r 3\r ', ['--printer', file]);
  const page = await open();
  const cdp = await page.createCDPSession();
  const head = await page.evaluate(async () => {
    const link = (rel) => document.querySelector(`link[rel="${rel}"]`)?.href;
    const manifest = await (await fetch(link('manifest'))).json();
    const size = async (url) => {
      const image = new Image();
      image.src = url;
      await image.decode();
      return image.naturalWidth + 'x' + image.naturalHeight;
    };
    const icons = [];
    for (const i of manifest.icons) icons.push({sizes: i.sizes, type: i.type, got: await size(new URL(i.src, link('manifest')))});
    return {description: document.querySelector('meta[name="description"]')?.content,
            favicon: await size(link('icon')), icons, name: manifest.name};
  });
  const installability = (await cdp.send('Page.getInstallabilityErrors')).installabilityErrors;
  check(head.description && head.favicon === '32x32' && head.name === 'Dimmelborg' &&
        head.icons.some((i) => i.type === 'image/png' && i.got === i.sizes && parseInt(i.sizes, 10) >= 144) &&
        installability.length === 0,
        `a description, a ${head.favicon} favicon, a manifest with the icons ${JSON.stringify(head.icons)}; ` +
        `Chromium finds the page installable (${installability.map((e) => e.errorId).join(', ') || 'no errors'})`);
  const cached = await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const names = await caches.keys();
    const c = await caches.open(names.find((n) => n.startsWith('dimmelborg-')));
    return (await c.keys()).map((r) => new URL(r.url).pathname);
  });
  check(['/', '/index.html', '/dimmelborg.js', '/dimmelborg.wasm', '/page.js', '/speaker-worklet.js']
          .every((f) => cached.includes(f)),
        `the service worker keeps the page's ${cached.length} files`);
  // A game with the printer on, then the server stopped and the page reloaded mid-game.
  await page.keyboard.press('Enter');
  const chord = ['Control', 'Alt', 'KeyS'];
  await lockstep(page, ref, [chord, '2', '\r', ' '], 'offline: printer copy');
  await waitScreen(page, ref.screens[4], 'offline: the menu again');
  const printed = await page.evaluate(() => window.dimmelborgPage.printout);
  server.closeAllConnections();
  await new Promise((r) => server.close(r));
  await page.reload();
  await page.keyboard.press('Enter');
  await waitScreen(page, ref.screens[0], 'with the server stopped, the reloaded page plays: the menu');
  const kept = await page.evaluate(() => ({copy: window.dimmelborgPage.printout,
                                           offered: !document.getElementById('printout').hidden}));
  check(printed.length > 0 && kept.copy === printed && kept.offered,
        `the unsaved printer copy (${printed.length} characters) is kept over the reload and offered to save`);
  await page.close();
}

check(errors.length === 0, 'no errors on the pages' + (errors.length ? ': ' + errors.join('; ') : ''));
await browser.close();
if (server.listening) server.close();
fs.rmSync(work, {recursive: true, force: true});
process.exit(failures ? 1 : 0);
