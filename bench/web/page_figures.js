// Figures of the browser build (bench/README.md), in headless Debian Chromium on a phone-sized
// page (390 x 844), served as scripts/web serves it (precompressed files):
// - bytes on the wire of a first visit, per file and in all (the service worker's own fetch of
//   the files the page has just loaded is answered "not modified");
// - navigation to the first drawn frame and to the start screen, on a throttled link;
// - frame intervals over PLAY_SECONDS of level 1 in play (the built-in player at real speed)
//   at pixel ratios 1, 2 and 3, through the render scale, and the sound's gaps meanwhile.
// Run: scripts/web --build, then NODE_PATH=build/web/npm/node_modules node bench/web/page_figures.js
'use strict';
const h = require('../../tests/web/harness');

const PLAY_SECONDS = 20;
const LINKS = [
  { name: '9 Mbit/s, 40 ms', bitsPerSecond: 9e6, latencyMs: 40 },
  { name: '1.6 Mbit/s, 150 ms', bitsPerSecond: 1.6e6, latencyMs: 150 },
];

function percentile(values, p) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

const kib = (bytes) => (bytes / 1024).toFixed(1).padStart(8) + ' KiB';

// A fresh phone at `ratio`, its frame intervals recorded while window.emberMeasure is set.
async function measuredPhone(browser, ratio) {
  const context = await h.phone(browser, { width: 390, height: 844, ratio });
  await context.addInitScript(() => {
    window.emberIntervals = [];
    const request = window.requestAnimationFrame.bind(window);
    let last = 0;
    window.requestAnimationFrame = (callback) => request((now) => {
      if (window.emberMeasure && last) window.emberIntervals.push(now - last);
      last = now;
      callback(now);
    });
  });
  return context;
}

(async () => {
  const { server, control, url } = await h.startServer();
  const browser = await h.launch();

  // A first visit: the page, then the service worker keeping the files.
  {
    const context = await h.phone(browser);
    const page = await context.newPage();
    const console_ = h.watchConsole(page);
    control.sent = {};
    await page.goto(url);
    await console_.waitFor(/^Executing: GAME_INITIALIZED$/, 60000, 'the start screen');
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
    let total = 0;
    console.log('first visit, bytes on the wire (precompressed, brotli):');
    for (const [name, bytes] of Object.entries(control.sent).sort((a, b) => b[1] - a[1])) {
      console.log(`  ${name.padEnd(24)} ${kib(bytes)}`);
      total += bytes;
    }
    console.log(`  ${'all'.padEnd(24)} ${kib(total)} (${(total / 1e6).toFixed(2)} MB)`);
    await context.close();
  }

  // Start on a throttled link, fresh each time (no cache, no service worker).
  for (const link of LINKS) {
    const context = await h.phone(browser);
    const page = await context.newPage();
    const console_ = h.watchConsole(page);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: link.latencyMs, downloadThroughput: link.bitsPerSecond / 8, uploadThroughput: link.bitsPerSecond / 8,
    });
    const started = Date.now();
    await page.goto(url, { timeout: 120000 });
    await page.waitForFunction(() => window.emberFirstFrameMs !== undefined, null, { timeout: 120000 });
    const firstFrame = await page.evaluate(() => window.emberFirstFrameMs);
    await console_.waitFor(/^Executing: GAME_INITIALIZED$/, 120000, 'the start screen');
    const start = await page.evaluate(() => performance.now());
    console.log(`${link.name}: first frame ${(firstFrame / 1000).toFixed(2)} s, start screen ${(start / 1000).toFixed(2)} s ` +
                `after navigation (${((Date.now() - started) / 1000).toFixed(1)} s wall)`);
    await context.close();
  }

  // Frames in play at each pixel ratio.
  for (const ratio of [1, 2, 3]) {
    const context = await measuredPhone(browser, ratio);
    const page = await context.newPage();
    const console_ = h.watchConsole(page);
    await page.goto(url + '?autoplay&levels=1&seed=1');
    await console_.waitFor(/^Executing: GAME_PLAY_STARTED$/, 60000, 'play');
    await page.keyboard.press('Shift');  // an activation: the sound starts
    await page.evaluate(() => { window.emberMeasure = true; });
    const gapsBefore = await page.evaluate(() => Module.emberAudio.gaps);
    await h.sleep(PLAY_SECONDS * 1000);
    const { intervals, gaps, scale, state } = await page.evaluate(() => ({
      intervals: window.emberIntervals, gaps: Module.emberAudio.gaps, scale: Module.emberRenderRatio,
      state: Module.emberAudio.context.state,
    }));
    console.log(`ratio ${ratio}: ${intervals.length} frames in ${PLAY_SECONDS} s, interval median ` +
                `${percentile(intervals, 0.5).toFixed(1)} ms, p95 ${percentile(intervals, 0.95).toFixed(1)} ms, ` +
                `render scale at the end ${scale.toFixed(2)}; sound ${state}, ${gaps - gapsBefore} gap(s)`);
    await context.close();
  }
  const context = await h.phone(browser);
  const page = await context.newPage();
  const renderer = await page.evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl2');
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
  });
  console.log(`WebGL renderer: ${renderer}`);
  await browser.close();
  server.close();
})().catch((e) => { console.error(e); process.exit(1); });
