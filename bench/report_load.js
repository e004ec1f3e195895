#!/usr/bin/env node
// How long headless Chromium takes to open a report page: from the start of
// the navigation to its load event, and until the table's first rows are
// drawn (the first animation frame after the load event, with a row
// visible), and until every row is in the table (the script adds the rows
// after the first hundred in steps). Usage: node report_load.js PAGE.html
// [ROUNDS]
'use strict';
const path = require('node:path');
const puppeteer = require(path.join(__dirname, '../tests/browser/node_modules/puppeteer-core'));

const page_path = path.resolve(process.argv[2]);
const rounds = Number(process.argv[3] || 5);
const watchdog = setTimeout(() => { console.error('report_load: gave up'); process.exit(1); }, 300000);

(async () => {
  const browser = await puppeteer.launch({
    executablePath: process.env.TOLVAN_CHROMIUM || '/usr/bin/chromium',
    headless: true, timeout: 30000, args: ['--no-sandbox', '--disable-gpu'],
  });
  const loads = [];
  const drawn = [];
  const all = [];
  let errors = 0;
  for (let round = 0; round < rounds; round++) {
    const page = await browser.newPage();
    page.on('pageerror', () => errors++);
    page.on('console', (m) => { if (m.type() === 'error') errors++; });
    await page.setViewport({ width: 1400, height: 1000 });
    await page.goto('file://' + page_path, { waitUntil: 'load', timeout: 60000 });
    const times = await page.evaluate(() => new Promise((resolve) => {
      requestAnimationFrame(() => {
        const row = document.querySelector('#files tbody tr');
        const box = row.getBoundingClientRect();
        const nav = performance.getEntriesByType('navigation')[0];
        resolve({ load: nav.loadEventStart, drawn: performance.now(), visible: box.height > 0 && box.top < innerHeight });
      });
    }));
    if (!times.visible) throw new Error('the first row is not drawn');
    loads.push(times.load);
    drawn.push(times.drawn);
    await page.waitForSelector('#files[data-complete]', { timeout: 60000 });
    all.push(await page.evaluate(() => performance.now()));
    await page.close();
  }
  await browser.close();
  const sorted = (a) => [...a].sort((x, y) => x - y);
  const median = (a) => sorted(a)[Math.floor(a.length / 2)];
  console.log(`load event: best ${sorted(loads)[0].toFixed(0)} ms, median ${median(loads).toFixed(0)} ms; ` +
              `first rows drawn: best ${sorted(drawn)[0].toFixed(0)} ms, median ${median(drawn).toFixed(0)} ms; ` +
              `every row in the table: median ${median(all).toFixed(0)} ms ` +
              `(${rounds} loads, ${errors} console errors)`);
  clearTimeout(watchdog);
})().catch((e) => { console.error(e); process.exit(1); });
