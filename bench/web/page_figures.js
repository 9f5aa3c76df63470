// Figures of the browser build (bench/README.md): the page's download size raw and gzipped,
// navigation to the first drawn frame in headless Chromium, and the frame times of level 1
// in play (the built-in player at real speed), on a phone-sized page (390 x 844 at ratio 3).
// Run: scripts/web --build, then NODE_PATH=build/web/npm/node_modules node bench/web/page_figures.js
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const h = require('../../tests/web/harness');

const LOADS = 5;
const PLAY_SECONDS = 15;

function percentile(values, p) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

(async () => {
  let total = 0, totalGz = 0;
  for (const name of ['emberchef.wasm', 'emberchef.data', 'emberchef.js', 'index.html', 'service-worker.js', 'manifest.webmanifest', 'icon.svg']) {
    const bytes = fs.readFileSync(path.join(h.SITE, name));
    const gz = zlib.gzipSync(bytes, { level: 9 }).length;
    total += bytes.length; totalGz += gz;
    console.log(`${name.padEnd(22)} ${(bytes.length / 1024).toFixed(0).padStart(6)} KiB raw ${(gz / 1024).toFixed(0).padStart(6)} KiB gzip`);
  }
  console.log(`${'all'.padEnd(22)} ${(total / 1024).toFixed(0).padStart(6)} KiB raw ${(totalGz / 1024).toFixed(0).padStart(6)} KiB gzip`);

  const { server, url } = await h.startServer();
  const browser = await h.launch();
  const firsts = [];
  for (let i = 0; i < LOADS; ++i) {
    const context = await h.phone(browser);
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.emberFirstFrameMs !== undefined, null, { timeout: 30000 });
    firsts.push(await page.evaluate(() => window.emberFirstFrameMs));
    await context.close();
  }
  console.log(`navigation to first frame (ms, ${LOADS} fresh loads): median ${percentile(firsts, 0.5).toFixed(0)}, ` +
              `all ${firsts.map((v) => v.toFixed(0)).join(' ')}`);

  // Frame time: each animation frame's callback (the world's frame and its draw calls), and the
  // interval between animation frames (what the player sees).
  const context = await h.phone(browser);
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.emberFrames = { work: [], interval: [] };
    const request = window.requestAnimationFrame.bind(window);
    let last = 0;
    window.requestAnimationFrame = (callback) => request((now) => {
      const start = performance.now();
      callback(now);
      if (window.emberMeasure) {
        window.emberFrames.work.push(performance.now() - start);
        if (last) window.emberFrames.interval.push(now - last);
      }
      last = now;
    });
  });
  const console_ = h.watchConsole(page);
  await page.goto(url + '?autoplay&levels=1&seed=1');
  await console_.waitFor(/^Executing: GAME_PLAY_STARTED$/, 30000, 'play');
  await page.evaluate(() => { window.emberMeasure = true; });
  await h.sleep(PLAY_SECONDS * 1000);
  const frames = await page.evaluate(() => window.emberFrames);
  const renderer = await page.evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl2');
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
  });
  console.log(`level 1 in play, ${frames.work.length} frames over ${PLAY_SECONDS} s on ${renderer}:`);
  console.log(`  frame work (ms): median ${percentile(frames.work, 0.5).toFixed(1)}, p95 ${percentile(frames.work, 0.95).toFixed(1)}`);
  console.log(`  frame interval (ms): median ${percentile(frames.interval, 0.5).toFixed(1)}, p95 ${percentile(frames.interval, 0.95).toFixed(1)}`);
  await browser.close();
  server.close();
})().catch((e) => { console.error(e); process.exit(1); });
