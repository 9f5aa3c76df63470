// What the browser tests share: a static server for the built page on 127.0.0.1, Debian's
// Chromium through playwright-core, a phone-sized touch context, the console, and pixel
// statistics of screenshots.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { execFileSync } = require('child_process');
const { chromium } = require('playwright-core');

const SITE = process.env.EMBER_WEB_SITE || path.resolve(__dirname, '../../build/web/site');
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.mp3': 'audio/mpeg',
};

// Serves the built page from a port of its own on 127.0.0.1 only, as scripts/web does: a
// file's precompressed copy (.br, else .gz) when the browser accepts it. `control.hang` makes
// it accept requests and never answer them (a network that hangs) until `control.release()`;
// `control.workerVersion`
// serves the service worker as another build's; `control.sent` counts the bytes of each file
// sent.
async function startServer() {
  const control = { hang: false, workerVersion: null, sent: {} };
  const hanging = [];
  const server = http.createServer((request, response) => {
    if (control.hang) {
      hanging.push(response);
      return;
    }
    const url = new URL(request.url, 'http://127.0.0.1');
    const name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(SITE, name);
    if (!file.startsWith(SITE + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    if (name === 'service-worker.js' && control.workerVersion) {  // a new build's worker
      const worker = fs.readFileSync(file, 'utf8').replace(/const VERSION = '[^']*'/, `const VERSION = '${control.workerVersion}'`);
      response.writeHead(200, { 'Content-Type': TYPES['.js'], 'Cache-Control': 'no-cache' });
      response.end(worker);
      return;
    }
    // Asked again every time (no-cache), and "not modified" while the file is unchanged.
    const modified = fs.statSync(file).mtime.toUTCString();
    if (request.headers['if-modified-since'] === modified) {
      response.writeHead(304, { 'Last-Modified': modified, 'Cache-Control': 'no-cache' }).end();
      return;
    }
    const accepted = (request.headers['accept-encoding'] || '').split(',').map((e) => e.trim().split(';')[0]);
    const headers = { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache',
                      'Last-Modified': modified };
    let body = null;
    for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
      if (accepted.includes(encoding) && fs.existsSync(file + suffix)) {
        body = fs.readFileSync(file + suffix);
        Object.assign(headers, { 'Content-Encoding': encoding, Vary: 'Accept-Encoding' });
        break;
      }
    }
    body = body || fs.readFileSync(file);
    headers['Content-Length'] = body.length;
    control.sent[name] = (control.sent[name] || 0) + body.length;
    response.writeHead(200, headers);
    response.end(body);
  });
  // Ends the hung requests (their connections would otherwise hold the browser's few per host).
  control.release = () => {
    control.hang = false;
    for (const response of hanging.splice(0)) response.destroy();
  };
  const close = server.close.bind(server);
  server.close = () => {
    control.release();
    server.closeAllConnections();
    close();
  };
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, control, url: `http://127.0.0.1:${server.address().port}/` };
}

// Debian's Chromium: EMBER_CHROMIUM, else the first chromium on PATH. Never a download.
function chromiumPath() {
  if (process.env.EMBER_CHROMIUM) return process.env.EMBER_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch (e) { /* next */ }
  }
  throw new Error('no chromium on PATH (Debian package chromium; scripts/setup web installs it) and EMBER_CHROMIUM unset');
}

async function launch(extraArgs = []) {
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=user-gesture-required', ...extraArgs];
  // Chromium's sandbox cannot start as root; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

// Phones the tests play on: a small one and a tall one, in CSS pixels.
const SMALL = { width: 360, height: 640, ratio: 2 };
const TALL = { width: 390, height: 844, ratio: 3 };

// A phone (the tall one unless `screen` says otherwise): touch, mobile. Its pages count their
// animation frames (window.testFrames), so that tests wait for frames, not for time: a slow
// software renderer draws few of them a second. `hooks`, when given, become the page's
// window.emberTestHooks (see app/web/main.cpp): { speed: frames per animation frame,
// flame: whether the built-in player holds the flame on the track }.
async function phone(browser, screen = TALL, hooks = null) {
  const context = await browser.newContext({ viewport: { width: screen.width, height: screen.height },
                                             deviceScaleFactor: screen.ratio, isMobile: true, hasTouch: true });
  await context.addInitScript((hooks) => {
    window.testFrames = 0;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => request((now) => { ++window.testFrames; callback(now); });
    if (hooks) window.emberTestHooks = hooks;
  }, hooks);
  return context;
}

// Where a point of the game's screen is on the page, in CSS pixels: `x` and `y` are fractions
// of the canvas's width and height, `y` from the top.
async function canvasPoint(page, x, y) {
  const rect = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  return { x: rect.left + x * rect.width, y: rect.top + y * rect.height };
}

// The page's "Tap to play", which unlocks the sound before the game's first press: tapped
// (or clicked, `how` 'mouse') once it shows; resolves once it is gone.
async function passGate(page, how = 'touch') {
  const gate = page.locator('#gate');
  await gate.waitFor({ state: 'visible', timeout: 120000 });
  const box = await gate.boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height * 0.8 };
  if (how === 'mouse') await page.mouse.click(at.x, at.y);
  else await page.touchscreen.tap(at.x, at.y);
  await gate.waitFor({ state: 'hidden', timeout: 10000 });
}

// Resolves once `count` more animation frames have run on the page.
async function frames(page, count) {
  const target = await page.evaluate((count) => window.testFrames + count, count);
  await page.waitForFunction((target) => window.testFrames >= target, target, { timeout: 120000, polling: 50 });
}

// Errors a start may log: none; an unconfigured social service only warns.
const EXPECTED_ERRORS = [];

// Every console line and page error of a page (errors but the expected ones), and a way to
// wait for a line.
function watchConsole(page) {
  const lines = [];
  const errors = [];
  const waiters = [];
  page.on('console', (message) => {
    const text = message.text();
    lines.push(text);
    if (message.type() === 'error' && !EXPECTED_ERRORS.some((expected) => expected.test(text))) errors.push(text);
    for (const w of waiters.slice()) {
      if (!w.pattern.test(text)) continue;
      waiters.splice(waiters.indexOf(w), 1);
      clearTimeout(w.timer);
      w.resolve(text);
    }
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  return {
    lines, errors,
    // Resolves with the first line from the `from`th on (already seen or coming) that matches;
    // rejects after timeoutMs.
    waitFor(pattern, timeoutMs, what, from = 0) {
      const seen = lines.slice(from).find((l) => pattern.test(l));
      if (seen) return Promise.resolve(seen);
      return new Promise((resolve, reject) => {
        const w = { pattern, resolve };
        waiters.push(w);
        w.timer = setTimeout(() => {
          if (waiters.includes(w)) {
            waiters.splice(waiters.indexOf(w), 1);
            reject(new Error(`no console line ${pattern} (${what}) within ${timeoutMs} ms; last lines:\n` + lines.slice(-15).join('\n')));
          }
        }, timeoutMs);
      });
    },
  };
}

// Statistics of a screenshot of the page (CSS pixels), computed in a blank page of its own so
// the game's page is not disturbed: for each region (fractions of the width and height), the
// mean luminance, the fraction of yellow-hot pixels (the flame) and the number of distinct
// colours (coarsely quantised).
async function pixelStats(page, helper, regions) {
  const png = await page.screenshot({ scale: 'css' });
  return helper.evaluate(async ({ data, regions }) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return regions.map(([x0, y0, x1, y1]) => {
      const left = Math.floor(x0 * image.width), top = Math.floor(y0 * image.height);
      const width = Math.max(1, Math.floor((x1 - x0) * image.width)), height = Math.max(1, Math.floor((y1 - y0) * image.height));
      const rgba = context.getImageData(left, top, width, height).data;
      let luminance = 0, hot = 0;
      const colours = new Set();
      for (let i = 0; i < rgba.length; i += 4) {
        const r = rgba[i] / 255, g = rgba[i + 1] / 255, b = rgba[i + 2] / 255;
        luminance += 0.2126 * r + 0.7152 * g + 0.0722 * b;
        if (r > 0.95 && g > 0.88 && b < 0.6) ++hot;
        colours.add((rgba[i] >> 4) << 8 | (rgba[i + 1] >> 4) << 4 | (rgba[i + 2] >> 4));
      }
      const n = rgba.length / 4;
      return { luminance: luminance / n, hot: hot / n, colours: colours.size };
    });
  }, { data: png.toString('base64'), regions });
}

// Where a flat colour of the game's UI (a button's face) is on the page: the centre of the
// pixels within `tolerance` of `rgb` in each channel, in CSS pixels, and their share of the
// screen. Only within `region` (fractions of the width and height) when given; with `patch`,
// only the highest patch of touching pixels that covers at least that share of the screen (a
// button apart from a plate of its colour below it, and from specks of the scene). Decoded in
// `helper`, a blank page of its own.
async function findColour(page, helper, rgb, { tolerance = 14, region = [0, 0, 1, 1], patch = null } = {}) {
  const png = await page.screenshot({ scale: 'css' });
  return helper.evaluate(async ({ data, rgb, tolerance, region, patch }) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const width = image.width, height = image.height;
    const pixels = context.getImageData(0, 0, width, height).data;
    const x0 = Math.floor(region[0] * width), y0 = Math.floor(region[1] * height);
    const x1 = Math.ceil(region[2] * width), y1 = Math.ceil(region[3] * height);
    const matches = (x, y) => {
      const i = (y * width + x) * 4;
      return Math.abs(pixels[i] - rgb[0]) <= tolerance && Math.abs(pixels[i + 1] - rgb[1]) <= tolerance &&
             Math.abs(pixels[i + 2] - rgb[2]) <= tolerance;
    };
    const found = [];
    for (let y = y0; y < y1; ++y) {
      for (let x = x0; x < x1; ++x) if (matches(x, y)) found.push([x, y]);
    }
    let chosen = found;
    if (patch !== null) {  // floods from each match not yet reached, through four neighbours
      const seen = new Uint8Array(width * height);
      chosen = [];
      for (const first of found) {
        if (seen[first[1] * width + first[0]]) continue;
        const flood = [];
        const stack = [first];
        seen[first[1] * width + first[0]] = 1;
        while (stack.length) {
          const [x, y] = stack.pop();
          flood.push([x, y]);
          for (const [nx, ny] of [[x + 1, y], [x - 1, y], [x, y + 1], [x, y - 1]]) {
            if (nx < x0 || nx >= x1 || ny < y0 || ny >= y1 || seen[ny * width + nx] || !matches(nx, ny)) continue;
            seen[ny * width + nx] = 1;
            stack.push([nx, ny]);
          }
        }
        if (flood.length >= patch * width * height) {
          chosen = flood;
          break;
        }
      }
    }
    let sx = 0, sy = 0;
    for (const [x, y] of chosen) { sx += x; sy += y; }
    const count = chosen.length;
    return { share: count / (width * height), x: count ? sx / count : 0, y: count ? sy / count : 0 };
  }, { data: png.toString('base64'), rgb, tolerance, region, patch });
}

// A finger through the DevTools protocol: down and up as separate steps (a held touch).
async function finger(page) {
  const cdp = await page.context().newCDPSession(page);
  const send = (type, x, y) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }],
  });
  return { down: (x, y) => send('touchStart', x, y), move: (x, y) => send('touchMove', x, y), up: () => send('touchEnd') };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

module.exports = { SITE, SMALL, TALL, startServer, launch, phone, canvasPoint, passGate, frames, watchConsole, pixelStats, findColour, finger, sleep };
