// Every screen of a level on a phone, played as a person plays it: each control pressed with a
// finger (and in one phone with the mouse) and seen to act. The page's test hook runs eight
// frames a drawn frame and lets the built-in player hold the flame on the track, so a level
// takes seconds; every press on a screen is the test's own.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const WAIT_MS = 120000;  // a loaded two-core machine draws few frames a second
const SPEED = 8;

// Where a tap goes: the screens that take a tap anywhere, as fractions of the canvas from its
// top left, and the buttons, found on the screen by the colour of their face (the scenes'
// UiImage colours), wherever the layout of the phone's shape puts them.
const START = [0.5, 0.45];        // the start screen: a tap anywhere starts play
const ANYWHERE = [0.5, 0.45];     // the failure screen's "or tap anywhere", away from its button
const CHEF = [0.5, 0.45];         // the chef scene: taps anywhere
const TRY_AGAIN = { name: 'TRY AGAIN', face: [0x18, 0x64, 0xab] };
const NEXT_LEVEL = { name: 'NEXT LEVEL', face: [0x23, 0x70, 0x32] };
// The pause button: the highest patch of the plates' colour in the top left corner (the level's
// plate, of the same colour, sits under it).
const PAUSE = { name: 'the pause button', face: [0x33, 0x1f, 0x12], region: [0, 0, 0.4, 0.25], patch: 0.003 };
const PAUSED_TITLE = [0xff, 0xd4, 0x3b];  // "PAUSED", in the middle of the screen
const MIDDLE = [0.15, 0.3, 0.85, 0.55];

let server, url, browser;

before(async () => {
  ({ server, url } = await h.startServer());
  browser = await h.launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// The levels' lines, for the record.
function report(t, game) {
  for (const line of game.console.lines.filter((l) => /^level \d/.test(l))) t.diagnostic(line);
}

// A phone with the game open on its start screen; `press(at)` taps (or clicks) a control.
async function openGame(screen, how) {
  const context = await h.phone(browser, screen, { speed: SPEED, flame: false });
  const page = await context.newPage();
  const console = h.watchConsole(page);
  await page.goto(url);
  await console.waitFor(/^Executing: GAME_INITIALIZED$/, WAIT_MS, 'the start screen');
  await h.passGate(page, how);
  const helper = await context.newPage();  // decodes screenshots away from the game's page
  await page.bringToFront();
  const tapAt = (at) => (how === 'mouse' ? page.mouse.click(at.x, at.y) : page.touchscreen.tap(at.x, at.y));
  const press = async (control) => {
    if (Array.isArray(control)) {
      await tapAt(await h.canvasPoint(page, control[0], control[1]));
      return;
    }
    const found = await h.findColour(page, helper, control.face, { region: control.region, patch: control.patch });
    assert.ok(found.share > (control.patch || 0.01), `${control.name} is on the screen (${(found.share * 100).toFixed(2)}% of it)`);
    await tapAt(found);
  };
  // Presses `control` and resolves with the first line matching `pattern` after the press.
  const pressAndSee = async (control, pattern, what) => {
    const from = console.lines.length;
    await press(control);
    return console.waitFor(pattern, WAIT_MS, what, from);
  };
  const setFlame = (on) => page.evaluate((on) => { window.emberTestHooks.flame = on; }, on);
  const setSpeed = (speed) => page.evaluate((speed) => { window.emberTestHooks.speed = speed; }, speed);
  const shot = () => page.screenshot({ scale: 'css' });
  const titleShare = async () => (await h.findColour(page, helper, PAUSED_TITLE, { region: MIDDLE })).share;
  return { context, page, console, press, pressAndSee, setFlame, setSpeed, shot, titleShare };
}

// Whether the drawn frame changes within `count` animation frames.
async function moves(game, count) {
  const before = await game.shot();
  await h.frames(game.page, count);
  return !before.equals(await game.shot());
}

// During play: the pause button stops it under the paused screen, and a tap on that screen lets
// it go on. At two frames a drawn frame: the level is still running at the end, and the page
// keeps its buffer's resolution (at one it follows the machine's load, which would change the
// picture of a still scene).
async function pauseAndResume(game) {
  await game.setSpeed(2);
  await h.frames(game.page, 3);
  assert.ok(await moves(game, 5), 'play moves before the pause');
  assert.ok(await game.titleShare() < 0.001, 'no paused screen during play');
  await game.pressAndSee(PAUSE, /^Executing: GAME_PLAY_PAUSED$/, 'the pause after a tap on the pause button');
  await h.frames(game.page, 3);
  assert.ok(!(await moves(game, 30)), 'the drawn frame stands still while paused');
  assert.ok(await game.titleShare() > 0.003, '"PAUSED" is drawn');
  await game.pressAndSee(ANYWHERE, /^Executing: GAME_PLAY_STARTED$/, 'play again after a tap on the paused screen');
  await h.frames(game.page, 3);
  assert.ok(await moves(game, 5), 'play moves again after the tap');
  assert.ok(await game.titleShare() < 0.001, 'the paused screen is gone');
  await game.setSpeed(SPEED);
}

// From the start screen: play with the lighter unlit until the water enemy breaks it; `during`,
// when given, runs in play first.
async function failLevel(game, level, during = null) {
  await game.setFlame(false);
  await game.pressAndSee(START, new RegExp(`progression start World01:Level ${level}$`), `play of level ${level} after the press`);
  if (during) await during(game);
  const line = await game.console.waitFor(new RegExp(`^level ${level} \\[Level${level}\\]: fail`), WAIT_MS,
                                          `the failure of level ${level}`, game.console.lines.length);
  assert.match(line, /fail \(enemy\)/);
}

// From the failure screen: `control` reloads the level to its start screen.
async function retryWith(game, control, what) {
  await h.frames(game.page, 10);  // the screen's entrance
  const from = game.console.lines.length;
  await game.press(control);
  await game.console.waitFor(/^Executing: GAME_INITIALIZED$/, WAIT_MS, `the level again after ${what}`, from);
}

// From the start screen: the built-in player lights the food, the test taps through the chef
// scene and presses NEXT LEVEL; resolves with the level's line once the next start screen waits.
async function winLevel(game, level) {
  await game.setFlame(true);
  await game.pressAndSee(START, new RegExp(`progression start World01:Level ${level}$`), `play of level ${level} after the press`);
  await game.console.waitFor(/^Executing: GAME_PLAY_ENDED$/, WAIT_MS, `the finish of level ${level}`,
                             game.console.lines.length);
  // Slower in the chef scene, so that the taps of a loaded machine are many.
  await game.page.evaluate(() => { window.emberTestHooks.speed = 2; });
  const done = new RegExp(`^level ${level} \\[Level${level}\\]: (success|fail)`);
  let result = null;
  const from = game.console.lines.length;
  game.console.waitFor(done, WAIT_MS, `the chef's verdict of level ${level}`, from).then((l) => { result = l; }, () => {});
  for (let taps = 0; result === null && taps < 400; ++taps) {
    await game.press(CHEF);
    await h.frames(game.page, 1);
  }
  const line = await game.console.waitFor(done, WAIT_MS, `the chef's verdict of level ${level}`, from);
  await game.page.evaluate((speed) => { window.emberTestHooks.speed = speed; }, SPEED);
  // Without a tap the chef adds one spice ("Yuck!").
  assert.match(line, /success .*multiplier ([2-9]|\d\d)/, 'the taps in the chef scene added spice');
  await h.frames(game.page, 10);  // the screen's entrance
  await game.pressAndSee(NEXT_LEVEL, /^Executing: GAME_INITIALIZED$/, `the start screen of level ${level + 1} after NEXT LEVEL`);
  return line;
}

test('a small phone: the pause button and the paused screen, the failure screen\'s both controls, then three levels in a row, by touch alone', async (t) => {
  const game = await openGame(h.SMALL, 'touch');
  await failLevel(game, 1, pauseAndResume);
  await retryWith(game, TRY_AGAIN, 'TRY AGAIN');
  await failLevel(game, 1);
  await retryWith(game, ANYWHERE, 'a tap anywhere');
  for (const level of [1, 2, 3]) {
    const line = await winLevel(game, level);
    assert.match(line, new RegExp(`stored currentLevelNumber ${level}$`));
  }
  report(t, game);
  assert.deepEqual(game.console.errors, []);
  await game.context.close();
});

test('a tall phone: every screen by touch, and a turn to landscape and back between two presses', async (t) => {
  const game = await openGame(h.TALL, 'touch');
  await failLevel(game, 1);
  // Turned while the failure screen shows: the buffer follows the new shape both ways, and
  // the press lands on TRY AGAIN in the portrait layout again.
  await game.page.setViewportSize({ width: 844, height: 390 });
  await h.frames(game.page, 3);
  const landscape = await game.page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { buffer: [c.width, c.height], css: [r.width, r.height] };
  });
  assert.ok(landscape.css[1] === 390, `the canvas fits the turned screen (${landscape.css})`);
  assert.ok(Math.abs(landscape.buffer[0] / landscape.buffer[1] - landscape.css[0] / landscape.css[1]) < 0.01,
            `the buffer has the landscape canvas's shape (${landscape.buffer} for ${landscape.css})`);
  await game.page.setViewportSize({ width: 390, height: 844 });
  await h.frames(game.page, 3);
  const portrait = await game.page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
  assert.ok(Math.abs(portrait[0] / portrait[1] - 390 / 844) < 0.01, `the buffer is portrait again (${portrait})`);
  await retryWith(game, TRY_AGAIN, 'TRY AGAIN after the turns');
  await failLevel(game, 1);
  await retryWith(game, ANYWHERE, 'a tap anywhere');
  const line = await winLevel(game, 1);
  assert.match(line, /stored currentLevelNumber 1$/);
  report(t, game);
  assert.deepEqual(game.console.errors, []);
  await game.context.close();
});

test('a small phone with a mouse: each control answers a click', async (t) => {
  const game = await openGame(h.SMALL, 'mouse');
  await failLevel(game, 1);
  await retryWith(game, TRY_AGAIN, 'a click on TRY AGAIN');
  await failLevel(game, 1);
  await retryWith(game, ANYWHERE, 'a click anywhere');
  await winLevel(game, 1);
  report(t, game);
  assert.deepEqual(game.console.errors, []);
  await game.context.close();
});
