// Time of a gallery page in headless Chromium, in a 1400 x 1000 window:
// opens the page RUNS times, each in a new tab of the same browser, and
// prints the median, fastest and slowest of
//
//   load    navigation start to the end of the load event (the page parsed,
//           the script run), from the page's own Navigation Timing entry;
//   shown   navigation start to the second animation frame after the load:
//           the first frame drawn once the page has loaded, as the user
//           sees the tiles;
//   search  for each QUERY, from its input event in the search box (the
//           whole query at once, as pasted) to the second animation frame
//           after it, with the count of tiles the page then shows;
//
// and the page's size. A benchmark, not a test: nothing here fails on time.
//
//   node bench/gallery-load.js PAGE.html [RUNS [QUERY...]]   (default 9)
'use strict';

const fs = require('fs');
const path = require('path');
const lib = require(path.join(__dirname, '..', 'tests', 'browser', 'lib'));

const WIDTH = 1400;
const HEIGHT = 1000;

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

// Installed before the page's own script: the time of the second frame
// after the load event, in the page's clock (0 at navigation start).
function watchLoad() {
  window.addEventListener('load', () => {
    requestAnimationFrame(() => requestAnimationFrame(() => { window.__shownAt = performance.now(); }));
  });
}

// One query typed at once; resolves with the time from its input event to
// the second frame after it, and the count the page shows then.
function timeSearch(query) {
  return new Promise((resolve) => {
    const box = document.getElementById('search');
    box.focus();
    box.value = query;
    const input = new Event('input', { bubbles: true });
    box.dispatchEvent(input);
    requestAnimationFrame(() => requestAnimationFrame(() => {
      resolve({ ms: performance.now() - input.timeStamp, shown: document.getElementById('shown').textContent });
    }));
  });
}

async function main() {
  const [file, runsText, ...queries] = process.argv.slice(2);
  const runs = Number(runsText || 9);
  if (!file || !(runs > 0)) {
    console.error('usage: node bench/gallery-load.js PAGE.html [RUNS [QUERY...]]');
    return 2;
  }
  return lib.withBrowser('bench', async (browser) => {
    const load = [], shown = [], searches = queries.map(() => []), counts = [];
    for (let i = 0; i < runs; i++) {
      const page = await browser.newPage();
      await page.setViewport({ width: WIDTH, height: HEIGHT, deviceScaleFactor: 1 });
      await page.evaluateOnNewDocument(watchLoad);
      await page.goto('file://' + path.resolve(file), { waitUntil: 'load', timeout: 300000 });
      await page.waitForFunction(() => window.__shownAt !== undefined, { timeout: 300000, polling: 50 });
      const t = await page.evaluate(() => ({
        load: performance.getEntriesByType('navigation')[0].loadEventEnd, shown: window.__shownAt,
      }));
      load.push(t.load);
      shown.push(t.shown);
      for (let q = 0; q < queries.length; q++) {
        const s = await page.evaluate(timeSearch, queries[q]);
        searches[q].push(s.ms);
        counts[q] = s.shown;
        await page.evaluate(timeSearch, '');
      }
      await page.close();
    }
    const ms = (v) => v.toFixed(0) + ' ms';
    const size = fs.statSync(file).size;
    console.log(`${path.basename(file)}: ${size} bytes (${(size / 1024).toFixed(0)} KiB), ${runs} runs, ` +
                `${WIDTH} x ${HEIGHT}`);
    const rows = [['load', load], ['shown', shown]];
    queries.forEach((q, k) => rows.push([`search '${q}' (${counts[k]})`, searches[k]]));
    for (const [name, v] of rows)
      console.log(`  ${name}: median ${ms(median(v))}, fastest ${ms(Math.min(...v))}, slowest ${ms(Math.max(...v))}`);
  });
}

main().then((status) => process.exit(status));
