// The browser build in Debian's Chromium on a phone-sized touch screen, served from 127.0.0.1.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const h = require('./harness');

const SOUNDS = path.resolve(__dirname, '../../assets/sounds');

// Where the lighter's flame burns on the phone screen (fractions of the width and height): the
// middle of the screen, just above the lighter's wick.
const FLAME = [0.40, 0.40, 0.60, 0.60];
const WHOLE = [0, 0, 1, 1];
const BOOT_MS = 60000;
const LATER_MUSIC = ['music_level2', 'music_level3', 'music_level4', 'music_level5'];

let server, control, url, browser;

before(async () => {
  ({ server, control, url } = await h.startServer());
  browser = await h.launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// A fresh phone (its own IndexedDB) with the page open at `query`, and its console.
async function openPhone(query = '') {
  const context = await h.phone(browser);
  const page = await context.newPage();
  const console = h.watchConsole(page);
  const helper = await context.newPage();  // decodes screenshots away from the game's page
  await page.bringToFront();
  await page.goto(url + query);
  return { context, page, console, helper };
}

async function toStartScreen(phone, how = 'touch') {
  await phone.console.waitFor(/^Executing: GAME_INITIALIZED$/, BOOT_MS, 'the start screen');
  await h.passGate(phone.page, how);
  await h.frames(phone.page, 40);  // the fade off the level's first frame
}

const audioState = (page) => page.evaluate(() => Module.emberAudio && Module.emberAudio.context && Module.emberAudio.context.state);

// The flame is checked within the level's first second of play, before the first bomb.
const HOLD_FRAMES = 8;

test('the start screen is drawn at the render scale; a tap starts play with its sound and a held finger lights the flame', async (t) => {
  const phone = await openPhone();
  const { page, console } = phone;
  await console.waitFor(/^Executing: GAME_INITIALIZED$/, BOOT_MS, 'the start screen');
  assert.equal(await page.evaluate(() => Module.emberAudio.unlocked === true), false, 'no sound before the first tap');
  await toStartScreen(phone);
  assert.equal(await page.evaluate(() => Module.emberAudio.unlocked === true), true, 'the first tap unlocked the sound');
  assert.equal(await audioState(page), 'running');
  const { size, ratio } = await page.evaluate(() => ({
    size: [document.getElementById('canvas').width, document.getElementById('canvas').height], ratio: Module.emberRenderRatio }));
  t.diagnostic(`render scale ${ratio} buffer pixels per CSS pixel, buffer ${size}`);
  assert.ok(ratio >= 1 && ratio <= 3, `between one pixel per CSS pixel and the device's ratio (${ratio})`);
  assert.deepEqual(size, [Math.round(390 * ratio), Math.round(844 * ratio)], 'the buffer is the canvas at the render scale');
  const [start, unlit] = await h.pixelStats(page, phone.helper, [WHOLE, FLAME]);
  assert.ok(start.colours > 100, `the start screen is a picture, not a fill (${start.colours} colours)`);
  assert.ok(start.luminance > 0.3, `the start screen is lit and undimmed (mean luminance ${start.luminance.toFixed(2)})`);
  assert.ok(await page.evaluate(() => document.getElementById('loading').hidden), 'the loading screen is gone');
  // The sounds came as MP3 and were decoded back into the WAVs they were made from, frame for
  // frame; the later levels' music came after the first frame.
  assert.deepEqual((await page.evaluate(() => Module.emberLaterSounds)).sort(), LATER_MUSIC);
  const shipped = await page.evaluate(() => FS.readdir('/assets/sounds').filter((n) => n !== '.' && n !== '..')
    .map((n) => [n, FS.stat('/assets/sounds/' + n).size]).sort());
  const made = fs.readdirSync(SOUNDS).filter((n) => n.endsWith('.wav')).map((n) => [n, fs.statSync(path.join(SOUNDS, n)).size]).sort();
  assert.deepEqual(shipped.filter(([n]) => n !== 'sounds.json'), made);

  // The first press of play sounds while the finger is still down (a press is no activation).
  const finger = await h.finger(page);
  await page.evaluate(() => { Module.emberAudio.peak = 0; });
  await finger.down(195, 380);
  await console.waitFor(/^Executing: GAME_PLAY_STARTED$/, 10000, 'play after the press');
  await page.waitForFunction(() => Module.emberAudio.peak > 0.01, null, { timeout: 10000, polling: 50 });
  await finger.up();
  await finger.down(195, 380);
  await h.frames(page, HOLD_FRAMES);
  const [burning] = await h.pixelStats(page, phone.helper, [FLAME]);
  // A drag on the canvas moves neither the page nor its zoom.
  await finger.move(120, 600);
  await finger.up();
  const view = await page.evaluate(() => [window.scrollX, window.scrollY, window.visualViewport.scale]);
  // A long press shows no menu: the page refuses the context menu the browser would open.
  const menuRefused = await page.evaluate(() => {
    const press = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.getElementById('canvas').dispatchEvent(press);
    return press.defaultPrevented && getComputedStyle(document.getElementById('canvas')).touchAction === 'none';
  });

  t.diagnostic(`flame region yellow-hot: ${(unlit.hot * 100).toFixed(1)}% unlit, ${(burning.hot * 100).toFixed(1)}% held`);
  assert.ok(unlit.hot < 0.01, `no flame on the start screen (${(unlit.hot * 100).toFixed(1)}% yellow-hot)`);
  assert.ok(burning.hot > 0.03, `the held finger lights the flame (${(burning.hot * 100).toFixed(1)}% yellow-hot)`);
  assert.deepEqual(view, [0, 0, 1]);
  assert.equal(menuRefused, true, 'the canvas takes no context menu and no touch gesture of the browser');
  assert.deepEqual(console.errors, []);
  await phone.context.close();
});

test('a click and a held mouse button play like a finger; a hidden page stops its frames and its sound, and comes back paused', async (t) => {
  const phone = await openPhone();
  const { page, console } = phone;
  await toStartScreen(phone, 'mouse');
  await page.mouse.click(195, 380);
  await console.waitFor(/^Executing: GAME_PLAY_STARTED$/, 10000, 'play after the click');
  await page.mouse.down();
  await h.frames(page, HOLD_FRAMES);
  const [burning] = await h.pixelStats(page, phone.helper, [FLAME]);
  await page.mouse.up();
  t.diagnostic(`flame region yellow-hot with the button held: ${(burning.hot * 100).toFixed(1)}%`);
  assert.ok(burning.hot > 0.03, `the held mouse button lights the flame (${(burning.hot * 100).toFixed(1)}% yellow-hot)`);

  const moving = async () => {
    const a = await page.screenshot({ scale: 'css' });
    await h.frames(page, 3);  // animation frames still come while paused; the game's frames do not
    return !a.equals(await page.screenshot({ scale: 'css' }));
  };
  const setHidden = (hidden) => page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: hidden ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  assert.equal(await moving(), true, 'the track runs in play');
  assert.equal(await audioState(page), 'running');

  await setHidden(true);
  await h.frames(page, 2);
  assert.equal(await moving(), false, 'no frame runs while the page is hidden');
  assert.equal(await audioState(page), 'suspended');

  const back = console.lines.length;
  await setHidden(false);
  await h.frames(page, 2);
  assert.equal(await audioState(page), 'running');
  // Back on the page, play waits on the paused screen for a tap rather than running on at once.
  await console.waitFor(/^Executing: GAME_PLAY_PAUSED$/, 10000, 'the paused screen', back);
  assert.equal(await moving(), false, 'play stays paused once the page is back');

  // Leaving the page (pagehide) pauses as well.
  await page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
  await h.frames(page, 2);
  assert.equal(await moving(), false, 'no frame runs after the page is left');
  assert.deepEqual(console.errors, []);
  await phone.context.close();
});

test('a level played to its end by the built-in player keeps its progress and the next level its music across a reload, offline', async () => {
  const phone = await openPhone('?autoplay&levels=1&seed=1&speed=12');
  const { page, console } = phone;
  await console.waitFor(/^emberchef autoplay: 1 level\(s\), stored currentLevelNumber 0$/, BOOT_MS, 'fresh progress');
  const line = await console.waitFor(/^level 1 \[Level1\]: /, 90000, 'the end of level 1');
  assert.match(line, /success .* stored currentLevelNumber 1$/);
  // The commit of the success is on its way to IndexedDB; the reload waits for it.
  await page.waitForFunction(() => Module.emberDataWrites > 0 && !Module.emberDataBusy(), null, { timeout: 10000 });
  // A rollback journal, not a write-ahead log: the browser's file system has no shared memory.
  const files = await page.evaluate(() => FS.readdir('/data'));
  assert.ok(files.includes('preferences.db'), files.join(' '));
  assert.deepEqual(files.filter((name) => /-(wal|shm)$/.test(name)), []);

  // Offline from here on: the service worker serves the page it kept on the first visit.
  await page.evaluate(() => navigator.serviceWorker.ready);
  await phone.context.setOffline(true);
  const seen = console.lines.length;
  await page.goto(url + '?autoplay&levels=1');
  const after = await console.waitFor(/^emberchef autoplay: /, BOOT_MS, 'the reloaded page', seen);
  assert.match(after, /stored currentLevelNumber 1$/, 'the progress survived the reload');
  await console.waitFor(/progression start World01:Level 2$/, BOOT_MS, 'level 2 after the reload', seen);
  // Level 2's music, fetched after the first frame, came from the worker's cache and plays.
  assert.deepEqual((await page.evaluate(() => Module.emberLaterSounds)).sort(), LATER_MUSIC);
  await page.waitForFunction(() => Module.emberAudio.started.music_level2 > 0, null, { timeout: 10000 });
  assert.deepEqual(console.errors, []);
  await phone.context.close();
});

test('a reload right after a save keeps it, even when IndexedDB never got the save', async () => {
  const phone = await openPhone('?autoplay&levels=1&seed=1&speed=12');
  const { page, console } = phone;
  await console.waitFor(/^emberchef autoplay: 1 level\(s\), stored currentLevelNumber 0$/, BOOT_MS, 'fresh progress');
  // From here no write-back reaches IndexedDB, as when the tab goes before it is done.
  await page.evaluate(() => {
    const syncfs = FS.syncfs.bind(FS);
    FS.syncfs = (populate, done) => { if (populate) syncfs(populate, done); };
  });
  const line = await console.waitFor(/^level 1 \[Level1\]: /, 90000, 'the end of level 1');
  assert.match(line, /success .* stored currentLevelNumber 1$/);
  const seen = console.lines.length;
  await page.goto(url + '?autoplay&levels=1');
  await console.waitFor(/restored from the quick copy$/, BOOT_MS, 'the quick copy taken', seen);
  const after = await console.waitFor(/^emberchef autoplay: /, BOOT_MS, 'the reloaded page', seen);
  assert.match(after, /stored currentLevelNumber 1$/, 'the save survived the reload');
  assert.deepEqual(console.errors, []);
  await phone.context.close();
});

test('a kept game starts from the cache while the network hangs, and a new build replaces it whole', async () => {
  const phone = await openPhone();
  const { page, console } = phone;
  await toStartScreen(phone);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const kept = await page.evaluate(() => caches.keys());
  assert.equal(kept.length, 1, kept.join(' '));
  control.hang = true;
  try {
    const seen = console.lines.length;
    await page.reload({ waitUntil: 'commit', timeout: BOOT_MS });
    await console.waitFor(/^Executing: GAME_INITIALIZED$/, BOOT_MS, 'the start screen with a hanging network', seen);
  } finally {
    control.release();
  }
  // A new build: its worker takes over once this page has its files, and only its cache stays.
  control.workerVersion = 'next';
  try {
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    await page.waitForFunction(() => caches.keys().then((k) => k.join() === 'emberchef-next'), null,
                               { timeout: BOOT_MS, polling: 200 });
    const seen = console.lines.length;
    await page.reload({ waitUntil: 'commit', timeout: BOOT_MS });
    await console.waitFor(/^Executing: GAME_INITIALIZED$/, BOOT_MS, 'the start screen of the new build', seen);
  } finally {
    control.workerVersion = null;
  }
  assert.deepEqual(console.errors, []);
  await phone.context.close();
});

test('a browser without WebGL 2 gets a message saying so instead of the game', async () => {
  const noWebGl = await h.launch(['--disable-webgl', '--disable-3d-apis']);
  try {
    const context = await h.phone(noWebGl);
    const page = await context.newPage();
    const console = h.watchConsole(page);
    await page.goto(url);
    const failure = page.locator('#failure');
    await failure.waitFor({ state: 'visible', timeout: 10000 });
    assert.match(await failure.textContent(), /needs WebGL 2/);
    assert.equal(await page.locator('#canvas').isVisible(), false);
    assert.deepEqual(console.errors, []);
  } finally {
    await noWebGl.close();
  }
});
