// The level makers' difficulty report (emberchef --report, from the desktop build) opened in
// Debian's Chromium: it needs nothing outside the page, logs no error and shows its charts.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const h = require('./harness');

const GAME = process.env.EMBER_GAME_BINARY || path.resolve(__dirname, '../../build/default/app/emberchef');

test('the difficulty report opens with its charts, no error and no request outside the page', { skip: !fs.existsSync(GAME) && `no desktop build at ${GAME}` }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'emberchef-report-'));
  const browser = await h.launch();
  try {
    execFileSync(GAME, ['--report', dir, '--seeds', '4', '--levels', '1,2'], { stdio: 'pipe' });
    const context = await browser.newContext({ viewport: { width: 1000, height: 1800 } });
    const page = await context.newPage();
    const console = h.watchConsole(page);
    const outside = [];
    page.on('request', (request) => { if (!request.url().startsWith('file://')) outside.push(request.url()); });
    await page.goto('file://' + path.join(dir, 'report.html'));
    // The win-rate chart, the strip chart, food, seconds and taps.
    const charts = await page.$$eval('svg', (svgs) => svgs.map((svg) => svg.id));
    assert.deepEqual(charts, ['winrate', 'ends', 'food', 'seconds', 'taps']);
    assert.equal(await page.$$eval('#levels tr[data-level]', (rows) => rows.length), 2);
    assert.equal(await page.$$eval('#ends g.strip', (strips) => strips.length), 2);
    const shot = path.resolve(__dirname, '../../build/web/report.png');
    fs.mkdirSync(path.dirname(shot), { recursive: true });
    const png = await page.screenshot({ path: shot, fullPage: true });
    assert.ok(png.length > 10000, 'the screenshot shows the charts');
    assert.deepEqual(console.errors, []);
    assert.deepEqual(outside, []);
    await context.close();
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
