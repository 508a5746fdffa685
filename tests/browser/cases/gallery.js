// sheetpaint's gallery page in the browser: the page of the three example
// files, the same with a name changed, a file of names that look like
// markup, one with a name that would act on the text around it, and the
// page of every catalogue tile (1,300). Each must hold one entry per tile, in the sheet's order,
// with its file, position, name and slot; show each tile's pixels, in the
// colours of its tile text, where the page puts the tile, at the zoom the
// control sets; leave only the matching tiles as one types in the search
// box, a file and a position too as the caption shows them; mark a name
// that is not the catalogue's; show names that look like markup as the
// text they are, and a bidi override or a C1 control as its escape, found
// by the search as written; scroll to a tile's anchor, opened or followed,
// for a file name that a fragment must encode too; keep -w columns where
// they fit and wrap to the window where not, at 16x too; follow the
// system's dark scheme around the tiles' own pixels; and reach for
// nothing outside the file. The page draws only the tiles in view: the
// entries are read as the page is scrolled through, and a tile far off is
// reached by its anchor. A page of 40,000 tiles does all that too, with
// figures for the tiles around the view alone.
//
//   node run.js gallery --sheetpaint PATH --examples DIR --catalogue-files PATH
'use strict';

const fs = require('fs');
const path = require('path');
const {
  openPage, targetInView, isDark, colourScheme, decodePng, pixelAt, readTileText, scratchDir, run,
} = require('../lib');

const SETS = ['monsters.txt', 'objects.txt', 'other.txt'];

// The tiles that the page should show, in order: each with its file, its
// position there, its header name and its pixels.
function expectedTiles(dir, files) {
  const tiles = [];
  for (const file of files)
    readTileText(path.join(dir, file)).tiles.forEach((tile, position) =>
      tiles.push({ file, position, name: tile.name, pixels: tile.pixels }));
  return tiles;
}

// What the page shows of the tiles it has drawn, as the DOM has it: the
// tiles in view and a few rows beyond, not every tile.
function shownTiles(page) {
  return page.$$eval('.tiles .tile', (figures) => figures.map((f) => ({
    id: f.id,
    where: f.querySelector('.pos').textContent,
    pos: f.dataset.pos,
    name: f.querySelector('.name').textContent,
    dataName: f.dataset.name,
    catalogue: f.querySelector('.cat') ? f.querySelector('.cat').textContent : null,
    mismatch: f.classList.contains('mismatch'),
    slot: [f.querySelector('i').style.getPropertyValue('--x'), f.querySelector('i').style.getPropertyValue('--y')],
    visible: f.getClientRects().length > 0,
    at: [f.getBoundingClientRect().top + scrollY, f.getBoundingClientRect().left],
  })));
}

// Two animation frames: what a scroll or a keystroke changes is drawn.
function frames(page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// Every tile the page draws as it is scrolled from its top to its end,
// half a window at a time, in the order of the page's layout.
async function scrolledTiles(page) {
  const seen = new Map();
  await page.evaluate(() => scrollTo(0, 0));
  for (;;) {
    await frames(page);
    for (const s of await shownTiles(page))
      if (s.visible && !seen.has(s.id)) seen.set(s.id, s);
    if (!await page.evaluate(() => { const y = scrollY; scrollBy(0, innerHeight / 2); return scrollY > y; })) break;
  }
  return [...seen.values()].sort((a, b) => a.at[0] - b.at[0] || a.at[1] - b.at[1]);
}

// The tiles drawn (`shown`) against tiles[k] for each k of `indices`:
// file, position, name and slot of the sheet, `across` a row.
function compareEntries(t, shown, tiles, indices, across, what) {
  t.equal(shown.length, indices.length, `${what}: one entry per tile`);
  let wrong = 0;
  indices.forEach((k, n) => {
    const tile = tiles[k], s = shown[n] || { slot: [] };
    const ok = s.where === `${tile.file} ${tile.position}` && s.pos === String(tile.position) &&
      s.name === tile.name && s.dataName === tile.name &&
      s.slot[0] === String(k % across) && s.slot[1] === String(Math.floor(k / across));
    if (!ok && wrong++ < 5) t.ok(false, `${what}, entry ${n}: ${JSON.stringify(s)}, expected ${tile.file} ${tile.position} ${tile.name}`);
  });
  t.equal(wrong, 0, `${what}: entries with the wrong file, position, name or slot`);
}

async function checkEntries(t, page, tiles, across) {
  compareEntries(t, await scrolledTiles(page), tiles, tiles.map((_, k) => k), across, 'scrolled through');
}

// A tile's id, as the page writes it: its file's name %-encoded as a
// fragment has it, and its position.
function idOf(tile) {
  const file = [...Buffer.from(tile.file, 'utf8')].map((b) => (/[A-Za-z0-9\-._~/]/.test(String.fromCharCode(b))
    ? String.fromCharCode(b) : '%' + b.toString(16).toUpperCase().padStart(2, '0'))).join('');
  return `${file}-${tile.position}`;
}

// Takes a screenshot with tile k in view, and compares the centre of each
// of its enlarged pixels, where the page's layout puts the tile, with the
// colours of its tile text. A tile not drawn yet is reached by its
// anchor, unless `scrolled`: then it must be drawn already.
async function checkPixels(t, page, tiles, indices, zoom, scrolled = false) {
  for (const k of indices) {
    const id = idOf(tiles[k]);
    if (!scrolled && !await page.evaluate((id) => document.getElementById(id) !== null, id)) {
      await page.evaluate((id) => { location.hash = id; }, id);
      t.ok(await targetInView(page, id), `tile ${k} (${id}): reached by its anchor`);
    }
    const box = await page.evaluate((id) => {
      const e = document.getElementById(id);
      if (!e) return null;
      e.querySelector('i').scrollIntoView({ block: 'center', inline: 'center' });
      const r = e.querySelector('i').getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    }, id);
    if (!t.ok(box !== null, `tile ${k} (${id}) drawn`)) continue;
    await frames(page);
    t.equal([box.width, box.height], [16 * zoom, 16 * zoom], `tile ${k}: its size at ${zoom}x`);
    const shot = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
    let differing = 0, first = '';
    for (let y = 0; y < 16; y++)
      for (let x = 0; x < 16; x++) {
        const sx = Math.floor(box.left + (x + 0.5) * zoom), sy = Math.floor(box.top + (y + 0.5) * zoom);
        const seen = sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height ? pixelAt(shot, sx, sy) : null;
        const want = tiles[k].pixels[y * 16 + x];
        if (JSON.stringify(seen) !== JSON.stringify(want) && differing++ === 0)
          first = ` (first at ${x},${y}: ${JSON.stringify(seen)} for ${JSON.stringify(want)})`;
      }
    t.equal(differing, 0, `tile ${k} (${tiles[k].file} ${tiles[k].position}): pixels of the screenshot ` +
      `not in the tile text's colour${first}`);
  }
}

// Types `query` into the search box, as a user does, after clearing it.
async function search(page, query) {
  await page.click('#search', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  if (query) await page.type('#search', query);
}

async function checkSearch(t, page, tiles, query, expected, across = 20) {
  await search(page, query);
  const count = await page.$eval('#shown', (o) => o.textContent);
  t.ok(expected.length > 0 || query === '#100000', `the query '${query}' is meant to match something`);
  t.equal(count, `${expected.length} of ${tiles.length} tiles`, `the count shown for '${query}'`);
  compareEntries(t, await scrolledTiles(page), tiles, expected, across, `tiles left by typing '${query}'`);
}

// Tiles whose header name holds `part`, in any case.
function named(tiles, part) {
  return tiles.flatMap((tile, k) => (tile.name.toLowerCase().includes(part.toLowerCase()) ? [k] : []));
}

function at(tiles, position) {
  return tiles.flatMap((tile, k) => (tile.position === position ? [k] : []));
}

// Tiles of a file whose name holds `part`, at `position`: what the caption
// search "part position" leaves.
function placed(tiles, part, position) {
  return tiles.flatMap((tile, k) => (tile.file.includes(part) && tile.position === position ? [k] : []));
}

// The tiles in the grid's first row, and whether the page is wider than
// the window.
function layout(page) {
  return page.evaluate(() => {
    const shown = [...document.querySelectorAll('.tiles .tile')].filter((f) => f.getClientRects().length);
    const top = shown.length ? shown[0].getBoundingClientRect().top : 0;
    return { columns: shown.filter((f) => f.getBoundingClientRect().top === top).length,
             overflow: document.documentElement.scrollWidth - innerWidth };
  });
}

async function zoomTo(page, end) {
  await page.focus('#zoom');
  await page.keyboard.press(end);
  return page.$eval('#zoomed', (o) => o.textContent);
}

async function fileLines(page) {
  return page.$$eval('.files .file', (lines) => lines.map((l) => ({ ...l.dataset })));
}

exports.run = async function run_(browser, t, o) {
  for (const option of ['sheetpaint', 'examples', 'catalogue-files']) {
    if (!o[option]) throw new Error('missing --' + option);
    o[option] = path.resolve(o[option]);
  }

  t.section('the page of the three example files');
  const dir = scratchDir();
  for (const file of SETS) fs.copyFileSync(path.join(o.examples, file), path.join(dir, file));
  run(o.sheetpaint, ['examples.html', ...SETS], { cwd: dir });
  const examples = expectedTiles(dir, SETS);
  let page = await openPage(browser, path.join(dir, 'examples.html'));
  await checkEntries(t, page, examples, 20);
  t.equal(await page.$$eval('.tile.mismatch', (m) => m.length), 0, 'no tile marked');
  t.equal((await fileLines(page)).map((l) => [l.file, l.tiles, l.catalogue, l.mismatches, l.missing]),
    [['monsters.txt', '10', '585', '0', '575'], ['objects.txt', '10', '503', '0', '493'],
     ['other.txt', '20', '212', '0', '192']], 'the line of each file');
  await checkPixels(t, page, examples, [0, 7, 12, 19, 20, 39], 4);

  t.section('search in the examples');
  await checkSearch(t, page, examples, 'ant', named(examples, 'ant'));
  await checkSearch(t, page, examples, 'BEE', named(examples, 'bee'));
  await checkSearch(t, page, examples, '7', at(examples, 7));
  await checkSearch(t, page, examples, '#12', at(examples, 12));
  await checkSearch(t, page, examples, 'objects.txt 3', placed(examples, 'objects.txt', 3));
  await checkSearch(t, page, examples, 'TXT #3', placed(examples, 'txt', 3));
  // A file's name, as every caption of its tiles shows it.
  await checkSearch(t, page, examples, 'objects.txt', examples.flatMap((tile, k) => (tile.file === 'objects.txt' ? [k] : [])));
  await checkSearch(t, page, examples, '', examples.map((_, k) => k));
  t.equal((await layout(page)).overflow, 0, '-w 20 wider than the window: the grid wraps to it');

  t.section('the dark scheme');
  const colours = () => page.evaluate(() => [document.body, document.querySelector('.controls'),
    document.querySelector('.tile')].map((e) => getComputedStyle(e).backgroundColor)
    .concat(getComputedStyle(document.body).color));
  const light = await colours();
  t.equal(light.map(isDark), [false, false, false, true], 'light at first: body, controls, tile; dark text');
  await colourScheme(page, 'dark');
  const dark = await colours();
  t.equal(dark.map(isDark), [true, true, true, false], `dark: body, controls, tile; light text (${dark})`);
  await checkPixels(t, page, examples, [0, 12, 39], 4);  // the tiles' own colours
  await colourScheme(page, 'light');
  t.equal(await colours(), light, 'light again');
  t.equal(page.problems, [], 'requests outside the page, console errors');
  await page.close();

  t.section('-w 8: its columns where they fit, wrapped to the window at 16x');
  run(o.sheetpaint, ['-w', '8', 'eight.html', ...SETS], { cwd: dir });
  page = await openPage(browser, path.join(dir, 'eight.html'));
  t.equal(await layout(page), { columns: 8, overflow: 0 }, 'at 4x: 8 a row, within the window');
  t.equal(await zoomTo(page, 'End'), '16\u00d7', 'the zoom shown');
  const wrapped = await layout(page);
  t.ok(wrapped.columns > 1 && wrapped.columns < 8, `at 16x: fewer a row (${wrapped.columns})`);
  t.equal(wrapped.overflow, 0, 'at 16x: nothing beyond the window\'s right edge');
  await checkPixels(t, page, examples, [0, 7, 8, 39], 16);
  t.equal(await zoomTo(page, 'Home'), '1\u00d7', 'the zoom shown');
  t.equal(await layout(page), { columns: 8, overflow: 0 }, 'at 1x: 8 a row again');
  t.equal(page.problems, [], 'requests outside the page, console errors');
  await page.close();

  t.section('anchors: a tile opened by its id, and its link followed');
  const odd = 'tiles #1 100% \u00e9.txt';
  const oddId = 'tiles%20%231%20100%25%20%C3%A9.txt';
  const anchored = scratchDir();
  fs.copyFileSync(path.join(o.examples, 'monsters.txt'), path.join(anchored, 'monsters.txt'));
  fs.copyFileSync(path.join(o.examples, 'other.txt'), path.join(anchored, odd));
  run(o.sheetpaint, ['-w', '4', 'anchors.html', 'monsters.txt', odd], { cwd: anchored });
  const anchoredTiles = expectedTiles(anchored, ['monsters.txt', odd]);
  page = await openPage(browser, path.join(anchored, 'anchors.html'), 1280, 400, `${oddId}-17`);
  t.ok(await targetInView(page, `${oddId}-17`), `${odd} 17, far down, in view once opened at its id`);
  t.ok(await page.evaluate(() => scrollY > 0), 'scrolled to it');
  // Back up the page, where the first tiles are drawn again.
  await page.evaluate(() => scrollTo(0, 0));
  await frames(page);
  await page.click(`[id="monsters.txt-1"] .pos`);
  t.equal(await page.evaluate(() => location.hash), '#monsters.txt-1', 'a caption\'s link: the address');
  t.ok(await targetInView(page, 'monsters.txt-1'), 'a caption\'s link: its tile the target, in view');
  await page.click(`[id="${oddId}-2"] .pos`);
  t.equal(await page.evaluate(() => location.hash), `#${oddId}-2`, 'the link of a name to encode: the address');
  t.ok(await targetInView(page, `${oddId}-2`), 'the link of a name to encode: its tile the target, in view');
  await checkSearch(t, page, anchoredTiles, `${odd} 4`, placed(anchoredTiles, odd, 4), 4);
  t.equal(page.problems, [], 'requests outside the page, console errors');
  await page.close();

  t.section('a name that is not the catalogue\'s');
  const renamed = scratchDir();
  for (const file of SETS) fs.copyFileSync(path.join(o.examples, file), path.join(renamed, file));
  const monsters = path.join(renamed, 'monsters.txt');
  const text = fs.readFileSync(monsters, 'latin1');
  t.ok(text.includes('# tile 3 (fire ant)'), 'monsters.txt has its tile 3, the fire ant');
  fs.writeFileSync(monsters, text.replace('# tile 3 (fire ant)', '# tile 3 (fire aunt)'), 'latin1');
  run(o.sheetpaint, ['renamed.html', ...SETS], { cwd: renamed });
  page = await openPage(browser, path.join(renamed, 'renamed.html'));
  const marked = (await shownTiles(page)).filter((s) => s.mismatch);
  t.equal(marked.map((s) => [s.where, s.name, s.catalogue]), [['monsters.txt 3', 'fire aunt', 'fire ant']],
    'the tiles marked, with both names');
  t.equal((await fileLines(page))[0].mismatches, '1', 'the mismatch counted in the line of monsters.txt');
  const border = await page.$eval('.tile.mismatch', (f) => getComputedStyle(f).borderTopColor);
  const plain = await page.$eval('.tile:not(.mismatch)', (f) => getComputedStyle(f).borderTopColor);
  t.ok(border !== plain, `the marked tile looks different: border ${border}, others ${plain}`);
  const renamedTiles = expectedTiles(renamed, SETS);
  await checkSearch(t, page, renamedTiles, 'fire ant', [3]);  // by the catalogue's name
  t.equal(page.problems, [], 'requests outside the page, console errors');
  await page.close();

  t.section('names that look like markup');
  const hostile = scratchDir();
  const names = ['</script><img src=x onerror=alert`1`>', '" onmouseover="alert`2`', '<b>bold</b> & <i>',
                 "' autofocus onfocus='alert`3`"];
  const examplesText = fs.readFileSync(path.join(o.examples, 'objects.txt'), 'latin1');
  let k = 0;
  fs.writeFileSync(path.join(hostile, 'mine.txt'),
    examplesText.replace(/# tile (\d+) \([^)]*\)/g, (header, n) => (k < names.length ? `# tile ${n} (${names[k++]})` : header)),
    'latin1');
  run(o.sheetpaint, ['hostile.html', 'mine.txt'], { cwd: hostile });
  page = await openPage(browser, path.join(hostile, 'hostile.html'));
  let dialogs = 0;
  page.on('dialog', async (d) => { dialogs++; await d.dismiss(); });
  await page.hover('.tiles .tile:nth-child(2)');
  await page.focus('#search');
  t.equal((await shownTiles(page)).slice(0, names.length).map((s) => [s.name, s.dataName]),
    names.map((n) => [n, n]), 'each name shown as the text it is');
  t.equal(await page.evaluate(() => [document.images.length, document.scripts.length,
    document.querySelectorAll('.tiles b, .tiles [onerror], .tiles [onmouseover], [autofocus]').length]),
    [0, 1, 0], 'no image, no script but the page\'s own, no element or handler from a name');
  t.equal(dialogs, 0, 'dialogs opened');
  t.equal(page.problems, [], 'requests outside the page, console errors');
  await page.close();

  t.section('a name that would act on the text around it');
  const unseen = scratchDir();
  const turned = 'gnp.exe\u202E txt\u009B';
  fs.writeFileSync(path.join(unseen, 'mine.txt'),
    examplesText.replace(/# tile (\d+) \([^)]*\)/, (header, n) => `# tile ${n} (${turned})`), 'utf8');
  run(o.sheetpaint, ['unseen.html', 'mine.txt'], { cwd: unseen });
  page = await openPage(browser, path.join(unseen, 'unseen.html'));
  const shownTurned = (await shownTiles(page))[0];
  t.equal([shownTurned.name, shownTurned.dataName], ['gnp.exe\\u{202e} txt\\u{009b}', turned],
    'the bidi override and the C1 control shown as escapes, kept in the data as written');
  await search(page, turned);
  t.equal((await shownTiles(page)).filter((s) => s.visible).map((s) => s.where), ['mine.txt 0'],
    'the name as written, typed, finds its tile');
  await search(page, '\\u{202e}');
  t.equal((await shownTiles(page)).filter((s) => s.visible).map((s) => s.where), ['mine.txt 0'],
    'the name as the page shows it, typed, finds its tile');
  t.equal(page.problems, [], 'requests outside the page, console errors');
  await page.close();

  t.section('the page of every catalogue tile, 25 across');
  const catalogue = scratchDir();
  run(o['catalogue-files'], [catalogue]);
  run(o.sheetpaint, ['-w', '25', 'catalogue.html', ...SETS], { cwd: catalogue });
  const all = expectedTiles(catalogue, SETS);
  t.equal(all.length, 1300, 'the fixture holds every catalogue tile');
  page = await openPage(browser, path.join(catalogue, 'catalogue.html'));
  await checkEntries(t, page, all, 25);
  t.equal(await page.$$eval('.tile.mismatch', (m) => m.length), 0, 'no tile marked');
  t.equal((await fileLines(page)).map((l) => [l.tiles, l.catalogue, l.mismatches, l.missing, l.extra]),
    [['585', '585', '0', '0', '0'], ['503', '503', '0', '0', '0'], ['212', '212', '0', '0', '0']],
    'the line of each file');
  await checkPixels(t, page, all, [0, 1, 24, 25, 584, 585, 777, 1087, 1088, 1299], 4);

  t.section('the zoom control, by its keys');
  await page.focus('#zoom');
  for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowRight');
  t.equal(await page.$eval('#zoomed', (o) => o.textContent), '8\u00d7', 'the zoom shown');
  await checkPixels(t, page, all, [0, 600, 1299], 8);
  t.equal((await layout(page)).overflow, 0, '25 across at 8x: within the window');

  t.section('search in the catalogue');
  await checkSearch(t, page, all, 'gnome', named(all, 'gnome'), 25);
  await checkSearch(t, page, all, '#100', at(all, 100), 25);
  await checkSearch(t, page, all, 'objects.txt 3', placed(all, 'objects.txt', 3), 25);
  await checkSearch(t, page, all, 'wall', named(all, 'wall'), 25);
  await checkPixels(t, page, all, named(all, 'wall').slice(0, 2), 8);  // the pixels of tiles found
  await checkSearch(t, page, all, '#100000', [], 25);
  t.equal(page.problems, [], 'requests outside the page, console errors');
  await page.close();

  t.section('a page of 40,000 tiles, 20 across, in a 1400 x 1000 window');
  const large = scratchDir();
  fs.writeFileSync(path.join(large, 'c16.txt'), manyTiles(40000));
  run(o.sheetpaint, ['-w', '20', 'c16.html', 'c16.txt'], { cwd: large });
  const many = expectedTiles(large, ['c16.txt']);
  page = await openPage(browser, path.join(large, 'c16.html'), 1400, 1000, 'c16.txt-30000');
  t.equal(await page.$eval('#shown', (o) => o.textContent), '40000 of 40000 tiles', 'the count shown');
  t.ok(await targetInView(page, 'c16.txt-30000'), 'tile 30000, not drawn before, in view once opened at its id');
  const figures = await page.$$eval('.tiles .tile', (f) => f.length);
  t.ok(figures > 0 && figures < 1000, `figures in the page: those around the view (${figures}), not one a tile`);
  await checkPixels(t, page, many, [30000, 29999, 30020], 4, true);
  await checkPixels(t, page, many, [5, 12345], 4);  // reached by the address's fragment
  await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
  await frames(page);
  const end = (await shownTiles(page)).filter((s) => s.visible).sort((a, b) => a.at[0] - b.at[0] || a.at[1] - b.at[1]);
  t.equal(end.length > 0 && end[end.length - 1].where, 'c16.txt 39999', 'scrolled to the end: the last tile drawn last');
  compareEntries(t, end, many, end.map((s) => Number(s.pos)), 20, 'drawn at the end');
  await checkPixels(t, page, many, [39999, 39980], 4, true);
  await checkSearch(t, page, many, 'c16.txt 39999', [39999]);
  await checkPixels(t, page, many, [39999], 4, true);
  await checkSearch(t, page, many, 'cave spider', named(many, 'cave spider'));
  await search(page, '');
  t.equal(await page.$eval('#shown', (o) => o.textContent), '40000 of 40000 tiles', 'the search cleared: the count');
  await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
  await frames(page);
  t.ok((await shownTiles(page)).some((s) => s.visible && s.where === 'c16.txt 39999'),
    'the search cleared: the last tile drawn at the end again');
  t.equal(page.problems, [], 'requests outside the page, console errors');
  await page.close();
};

// A tile text file of `n` tiles in 16 colours, each tile's sixteen 4 x 4
// blocks of colours of its own, so that a tile in another's slot shows;
// one tile in a hundred is a "cave spider", the others "tile N".
function manyTiles(n) {
  const keys = 'ABCDEFGHIJKLMNOP';
  const parts = [...keys].map((k, i) => `${k} = (${i * 16}, ${255 - i * 16}, ${i * 7})\n`);
  for (let t = 0; t < n; t++) {
    parts.push(`# tile ${t} (${t % 100 === 37 ? 'cave spider' : 'tile ' + t})\n{\n`);
    for (let y = 0; y < 16; y++) {
      let row = '  ';
      for (let x = 0; x < 16; x++)
        row += keys[(Math.imul(t + 1, 2654435761) + Math.imul((y >> 2) * 4 + (x >> 2) + 1, 40503)) >>> 12 & 15];
      parts.push(row + '\n');
    }
    parts.push('}\n');
  }
  return parts.join('');
}
