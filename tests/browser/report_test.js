#!/usr/bin/env node
// The report page in a real browser: headless Chromium driven by
// puppeteer-core over a report of a few hundred generated files, a few of
// them failing and a few with hostile names and header texts.
//
// Usage: node report_test.js --tool TOLVAN --root REPO [--chromium PATH]
//                            [--screenshot OUT.png]
// Exits 0 when every check holds, 1 with the failed checks otherwise; every
// wait is bounded, and a watchdog ends the test after five minutes.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const WAIT_MS = 15000;
const watchdog = setTimeout(() => {
  console.error('report_test: gave up after five minutes');
  process.exit(1);
}, 5 * 60 * 1000);

function argument(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : fallback;
}
const tool = argument('--tool');
const root = argument('--root');
const chromium = argument('--chromium', '/usr/bin/chromium');
const screenshotOut = argument('--screenshot');

// Hostile names: each must show as this text and run nothing. (A name
// cannot hold '/'; a line feed shows as the tool's messages show it.)
const HOSTILE_NAMES = [
  '"><img src=x onerror="window.__pwned=1">.grd',
  "'><svg onload=window.__pwned=1>.grd",
  '<script>window.__pwned=1<!--.grd',
  'line\nfeed.grd',
  '&lt;entity&gt; & amp.grd',
];
const HOSTILE_HEADER = '<img src=x onerror=window.__pwned=1></script><b>';

function shown(name) {
  return name.replace(/\n/g, '\\x0a');
}

// SRC: copies of the examples and of converting fixtures under many names,
// files that need no conversion, failing files, hostile names, a hostile
// header text.
function makeSource(src) {
  const read = (p) => fs.readFileSync(path.join(root, p));
  const converting = ['examples/bodice_front.grd', 'examples/pocket_one_size.grd',
    'examples/style_line.grd', 'tests/fixtures/e2e/road.grd',
    'tests/fixtures/e2e/worked.grd', 'tests/fixtures/e2e/worked_g.grd'].map(read);
  const clean = read('tests/fixtures/e2e/clean.grd');
  const failing = ['tests/fixtures/e2e/empty.grd', 'tests/fixtures/e2e/long_point_record.grd',
    'tests/fixtures/e2e/inter_marked.grd', 'tests/fixtures/e2e/numbers_run_out.grd'].map(read);
  const put = (name, bytes) => {
    fs.mkdirSync(path.dirname(path.join(src, name)), { recursive: true });
    fs.writeFileSync(path.join(src, name), bytes);
  };
  for (let i = 0; i < 280; i++) {
    put(`style${String(i % 7)}/piece-${String(i).padStart(3, '0')}.grd`, converting[i % converting.length]);
  }
  for (let i = 0; i < 10; i++) put(`clean/clean-${i}.grd`, clean);
  failing.forEach((bytes, i) => put(`bad/bad-${i}.grd`, bytes));
  HOSTILE_NAMES.forEach((name) => put(name, converting[3]));
  // Header texts 1 and 2 (columns 1 to 40) hostile; the rest as it was.
  const first = converting[0].toString('latin1');
  const line = first.slice(0, first.indexOf('\n'));
  const header = HOSTILE_HEADER.padEnd(40).slice(0, 40) + line.slice(40);
  put('hostile-header.grd', Buffer.from(header + first.slice(line.length), 'latin1'));
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvan-browser-'));
  const failures = [];
  const check = async (name, body) => {
    try {
      await body();
      console.log(`ok   ${name}`);
    } catch (error) {
      failures.push(name);
      console.log(`FAIL ${name}: ${error.message}`);
    }
  };
  let browser = null;
  try {
    const src = path.join(work, 'src');
    makeSource(src);
    const log = path.join(work, 'run.jsonl');
    const pagePath = path.join(work, 'report.html');
    try {
      execFileSync(tool, ['batch', '-q', '--log', log, '--html', pagePath, src, path.join(work, 'out')],
        { stdio: ['ignore', 'ignore', 'ignore'], timeout: 60000 });
    } catch (error) {
      if (error.status !== 1) throw error;  // 1: some files failed, as made.
    }
    const records = fs.readFileSync(log, 'utf8').trim().split('\n').slice(1).map((l) => JSON.parse(l));
    const failed = records.filter((r) => r.outcome === 'failed').length;

    browser = await puppeteer.launch({
      executablePath: chromium, headless: true, timeout: WAIT_MS,
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
    });
    const page = await browser.newPage();
    page.setDefaultTimeout(WAIT_MS);
    const consoleErrors = [];
    const outside = [];
    const url = 'file://' + pagePath;
    page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
    page.on('pageerror', (e) => consoleErrors.push(e.message));
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (request.url() !== url) {
        outside.push(request.url());
        request.abort();
      } else {
        request.continue();
      }
    });
    await page.setViewport({ width: 1400, height: 1000 });
    await page.goto(url, { waitUntil: 'load', timeout: WAIT_MS });
    await page.waitForSelector('button.thumb svg', { timeout: WAIT_MS });
    // The rows after the first hundred follow from a template, in steps.
    await page.waitForSelector('#files[data-complete]', { timeout: WAIT_MS });

    await check('one row per file record of the log', async () => {
      assert.equal(await page.$$eval('#files tbody tr', (rows) => rows.length), records.length);
      assert.ok(records.length > 250 && failed >= 4, `${records.length} records, ${failed} failed`);
    });

    await check('hostile names and header texts are text and run nothing', async () => {
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.equal(await page.$$eval('img', (e) => e.length), 0);
      assert.equal(await page.$$eval('#files b, #files script', (e) => e.length), 0);
      const paths = await page.$$eval('#files td.path', (cells) => cells.map((c) => c.textContent));
      for (const name of HOSTILE_NAMES) assert.ok(paths.includes(shown(name)), `${shown(name)} not shown`);
    });

    await check('filtering by outcome leaves exactly those rows', async () => {
      await page.select('#filter-outcome', 'failed');
      const visible = await page.$$eval('#files tbody tr:not([hidden])', (rows) => rows.map((r) => r.dataset.outcome));
      assert.equal(visible.length, failed);
      assert.ok(visible.every((o) => o === 'failed'));
      assert.equal(await page.$eval('#shown', (e) => e.textContent), `${failed} of ${records.length} files shown`);
      await page.select('#filter-outcome', '');
    });

    await check('filtering by text matches paths and messages', async () => {
      await page.type('#filter-text', 'style3/');
      const want = records.filter((r) => r.path.startsWith('style3/')).length;
      assert.equal(await page.$$eval('#files tbody tr:not([hidden])', (r) => r.length), want);
      await page.$eval('#filter-text', (e) => { e.value = ''; e.dispatchEvent(new Event('input')); });
      assert.equal(await page.$$eval('#files tbody tr:not([hidden])', (r) => r.length), records.length);
    });

    await check('sorting orders the rows, both ways, from the keyboard too', async () => {
      // Points promoted (column 10), numbers: ascending by a click.
      const heading = (i) => `#files thead th:nth-child(${i + 1}) button`;
      await page.click(heading(10));
      const up = await page.$$eval('#files tbody tr', (rows) => rows.map((r) => Number(r.cells[10].dataset.v)));
      assert.deepEqual(up, [...up].sort((a, b) => a - b));
      assert.equal(await page.$eval('#files thead th:nth-child(11)', (e) => e.getAttribute('aria-sort')), 'ascending');
      // Path (column 0) descending: focused and Enter twice.
      await page.focus(heading(0));
      await page.keyboard.press('Enter');
      await page.keyboard.press('Enter');
      const paths = await page.$$eval('#files tbody tr', (rows) => rows.map((r) => r.cells[0].textContent));
      const collator = new Intl.Collator(undefined, { numeric: true });
      assert.deepEqual(paths, [...paths].sort((a, b) => collator.compare(b, a)));
      assert.equal(await page.$eval('#files thead th:nth-child(1)', (e) => e.getAttribute('aria-sort')), 'descending');
    });

    await check('Tab from the files heading reaches the filters first', async () => {
      // A click on text moves the start of the keyboard's order there.
      await page.click('#files-heading');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'filter-outcome');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'filter-text');
      const unlabelled = await page.$$eval('input, select', (controls) =>
        controls.filter((c) => !(c.labels && c.labels.length) && !c.getAttribute('aria-label')).length);
      assert.equal(unlabelled, 0);
    });

    await check('a thumbnail opens the picture, whose size switches hide and show the size', async () => {
      await page.click('#files thead th:nth-child(1) button');  // Path ascending.
      const button = await page.waitForSelector('#files tbody tr button.thumb', { timeout: WAIT_MS });
      await button.scrollIntoView();
      await page.waitForFunction(() => document.querySelector('#files tbody tr button.thumb svg path'), { timeout: WAIT_MS });
      await button.click();
      await page.waitForSelector('#viewer[open] #viewer-picture g.converted.size path', { timeout: WAIT_MS });
      const lines = '#viewer-picture g.size[data-size="1"]';
      const displays = () => page.$$eval(lines, (gs) => gs.map((g) => getComputedStyle(g).display));
      assert.ok((await displays()).length >= 1);
      assert.ok((await displays()).every((d) => d !== 'none'));
      await page.click('#viewer-sizes input[data-size="1"]');
      assert.ok((await displays()).every((d) => d === 'none'), 'size 2 still shown');
      assert.ok(await page.$$eval('#viewer-picture g.size[data-size="0"]', (gs) =>
        gs.every((g) => getComputedStyle(g).display !== 'none')), 'size 1 hidden too');
      await page.click('#viewer-sizes input[data-size="1"]');
      assert.ok((await displays()).every((d) => d !== 'none'), 'size 2 not shown again');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.getElementById('viewer').open, { timeout: WAIT_MS });
    });

    await check('the hostile header text shows as text in its picture', async () => {
      await page.$eval('#filter-text', (e) => { e.value = 'hostile-header'; e.dispatchEvent(new Event('input')); });
      const button = await page.waitForSelector('#files tbody tr:not([hidden]) button.thumb', { timeout: WAIT_MS });
      await button.click();
      await page.waitForSelector('#viewer[open]', { timeout: WAIT_MS });
      const header = await page.$eval('#viewer-header', (e) => e.textContent);
      assert.ok(header.includes('<img src=x onerror=window.__pwned=1></script><b>'.slice(0, 20)), header);
      assert.equal(await page.$$eval('#viewer img, #viewer b', (e) => e.length), 0);
      await page.keyboard.press('Escape');
      await page.$eval('#filter-text', (e) => { e.value = ''; e.dispatchEvent(new Event('input')); });
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
    });

    await check('text contrast is at least 4.5:1', async () => {
      const worst = await page.evaluate(() => {
        const rgb = (c) => (c.match(/[\d.]+/g) || []).map(Number);
        const luminance = ([r, g, b]) => {
          const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
          return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
        };
        const background = (e) => {
          for (; e; e = e.parentElement) {
            const c = rgb(getComputedStyle(e).backgroundColor);
            if (c.length === 3 || (c.length === 4 && c[3] > 0)) return c.slice(0, 3);
          }
          return [255, 255, 255];
        };
        let low = { ratio: 99, text: '' };
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
          const e = n.parentElement;
          if (!n.textContent.trim() || !e.getClientRects().length || e.closest('[hidden], dialog:not([open]), script')) continue;
          const a = luminance(rgb(getComputedStyle(e).color)) + 0.05;
          const b = luminance(background(e)) + 0.05;
          const ratio = Math.max(a, b) / Math.min(a, b);
          if (ratio < low.ratio) low = { ratio: ratio, text: n.textContent.slice(0, 40) };
        }
        return low;
      });
      assert.ok(worst.ratio >= 4.5, `${worst.ratio.toFixed(2)}:1 for "${worst.text}"`);
    });

    await check('no console error and no request outside the file', async () => {
      assert.deepEqual(consoleErrors, []);
      assert.deepEqual(outside, []);
    });

    await check('the policy refuses scripts and loads the page did not bring', async () => {
      const refused = await page.evaluate(() => new Promise((resolve) => {
        const seen = [];
        document.addEventListener('securitypolicyviolation', (e) => seen.push(e.effectiveDirective));
        const script = document.createElement('script');
        script.textContent = 'window.__pwned = 1';
        document.body.appendChild(script);
        const image = document.createElement('img');
        image.src = 'https://example.invalid/x.png';
        document.body.appendChild(image);
        setTimeout(() => { image.remove(); script.remove(); resolve(seen); }, 500);
      }));
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.ok(refused.includes('script-src-elem') || refused.includes('script-src'), refused.join());
      assert.ok(refused.includes('img-src'), refused.join());
      assert.deepEqual(outside, []);
    });

    await check('a screenshot is not blank', async () => {
      await page.evaluate(() => window.scrollTo(0, 0));
      const image = await page.screenshot({ type: 'png' });
      // Counted in a page of its own: the report's policy allows no image.
      const counter = await browser.newPage();
      const dark = await counter.evaluate(async (data) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + data;
        await img.decode();
        const canvas = document.createElement('canvas');
        canvas.width = img.width;
        canvas.height = img.height;
        const context = canvas.getContext('2d');
        context.drawImage(img, 0, 0);
        const pixels = context.getImageData(0, 0, img.width, img.height).data;
        let count = 0;
        for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] < 600) count++;
        return count / (pixels.length / 4);
      }, image.toString('base64'));
      await counter.close();
      assert.ok(dark > 0.02, `only ${(dark * 100).toFixed(2)}% of the pixels are not white`);
    });

    if (screenshotOut) {
      await check('the screenshot for the documentation', async () => {
        // The first piece (the bodice front) opened over its rows.
        await page.$eval('#filter-text', (e) => { e.value = 'style0/'; e.dispatchEvent(new Event('input')); });
        await page.evaluate(() => window.scrollTo(0, 0));
        const button = await page.waitForSelector('#files tbody tr:not([hidden]) button.thumb', { timeout: WAIT_MS });
        await page.waitForFunction(() => document.querySelector('#files tbody tr:not([hidden]) button.thumb svg'), { timeout: WAIT_MS });
        await page.screenshot({ path: screenshotOut.replace(/\.png$/, '-table.png') });
        await button.click();
        await page.waitForSelector('#viewer[open] #viewer-picture path', { timeout: WAIT_MS });
        await page.screenshot({ path: screenshotOut });
      });
    }
  } finally {
    if (browser) await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
    clearTimeout(watchdog);
  }
  if (failures.length) {
    console.log(`${failures.length} checks failed: ${failures.join('; ')}`);
    process.exit(1);
  }
  console.log('every check holds');
}

main().catch((error) => {
  console.error(error);
  clearTimeout(watchdog);
  process.exit(1);
});
