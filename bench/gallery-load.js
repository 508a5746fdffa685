// Load time of a gallery page in headless Chromium: opens the page RUNS
// times, each in a new tab of the same browser, and prints the median,
// fastest and slowest of
//
//   load   navigation start to the end of the load event (the PNG decoded,
//          the script run), from the page's own Navigation Timing entry;
//   shown  navigation start to the first frame drawn after the load, as
//          the user sees the tiles laid out (two animation frames later);
//
// and the page's size. A benchmark, not a test: nothing here fails on time.
//
//   node bench/gallery-load.js PAGE.html [RUNS]     (default 9)
'use strict';

const fs = require('fs');
const path = require('path');
const lib = require(path.join(__dirname, '..', 'tests', 'browser', 'lib'));

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

async function main() {
  const [file, runsText] = process.argv.slice(2);
  const runs = Number(runsText || 9);
  if (!file || !(runs > 0)) {
    console.error('usage: node bench/gallery-load.js PAGE.html [RUNS]');
    return 2;
  }
  return lib.withBrowser('bench', async (browser) => {
    const load = [], shown = [];
    let tiles = 0;
    for (let i = 0; i < runs; i++) {
      const page = await lib.openPage(browser, file, 1280, 900);
      const t = await page.evaluate(() => new Promise((resolve) => {
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const nav = performance.getEntriesByType('navigation')[0];
          resolve({ load: nav.loadEventEnd, shown: performance.now(),
                    tiles: document.querySelectorAll('.tile').length });
        }));
      }));
      if (page.problems.length) throw new Error(page.problems.join('\n'));
      load.push(t.load);
      shown.push(t.shown);
      tiles = t.tiles;
      await page.close();
    }
    const ms = (v) => v.toFixed(0) + ' ms';
    const size = fs.statSync(file).size;
    console.log(`${path.basename(file)}: ${tiles} tiles, ${size} bytes (${(size / 1024).toFixed(0)} KiB), ${runs} runs`);
    for (const [name, v] of [['load', load], ['shown', shown]])
      console.log(`  ${name.padEnd(6)} median ${ms(median(v))}, fastest ${ms(Math.min(...v))}, slowest ${ms(Math.max(...v))}`);
  });
}

main().then((status) => process.exit(status));
