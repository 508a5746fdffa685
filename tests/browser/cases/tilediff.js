// tilediff's page in the browser: the diff page of a changed example file
// must show exactly the changed tiles, each at its position with its name
// and kind; a changed tile's before and after in the colours of the two
// tile texts, its marked picture marking exactly the pixels that differ,
// and the list of which colours became which at how many pixels; added
// and removed tiles alone; each entry at its anchor, opened or followed;
// the zoom control enlarging every picture, the entries wrapping to the
// window at 16x; the system's dark scheme around the tiles' own pixels;
// and reach for nothing outside the file.
//
//   node run.js tilediff --tilediff PATH --examples DIR
'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const {
  openPage, targetInView, isDark, colourScheme, decodePng, pixelAt, readTileText, scratchDir,
} = require('../lib');

// The page's enlargement of a tile, and the colour that marks a changed
// pixel (tilediff(1), PAGE).
const ZOOM = 8;
const MARK = [255, 0, 255];

// Runs tilediff, which exits 1 when the files differ.
function tilediff(program, args, cwd) {
  const r = spawnSync(program, args, { cwd, encoding: 'latin1' });
  if (r.status !== 1) throw new Error(`tilediff ${args.join(' ')}: exit ${r.status}: ${r.stderr}`);
  return r.stdout;
}

// Tile blocks of a tile text file: the text before the first header, and
// each block from its header on.
function blocks(text) {
  const first = text.indexOf('# tile');
  return { head: text.slice(0, first), tiles: text.slice(first).split(/(?=^# tile)/m) };
}

// The block with key number n (from 0, in reading order) made `key`.
function withKey(block, n, key) {
  let seen = -1;
  const open = block.indexOf('{');
  return block.slice(0, open) + block.slice(open).replace(/[A-Za-z0-9]/g, (k) => (++seen === n ? key : k));
}

// A block under another header name.
function renamed(block, name) {
  return block.replace(/\([^)\n]*\)/, `(${name})`);
}

function entries(page) {
  return page.$$eval('figure.entry', (figures) => figures.map((f) => ({
    id: f.id,
    link: f.querySelector('figcaption a') ? f.querySelector('figcaption a').getAttribute('href') : null,
    kind: f.dataset.kind,
    position: f.dataset.position,
    oldPosition: f.dataset.oldPosition,
    newPosition: f.dataset.newPosition,
    name: f.dataset.name,
    oldName: f.dataset.oldName,
    pixels: f.dataset.pixels,
    border: getComputedStyle(f).borderTopColor + ' ' + getComputedStyle(f).borderTopStyle,
    caption: f.querySelector('figcaption').textContent,
    images: [...f.querySelectorAll('img')].map((i) => i.className),
    colours: [...f.querySelectorAll('.colours li')].map((li) => ({
      text: li.textContent,
      swatches: [...li.querySelectorAll('.swatch')].map((w) => getComputedStyle(w).backgroundColor),
    })),
  })));
}

// Which colours of a tile became which, and at how many pixels: most
// first, a tie in the order of its first pixel, as the page lists them.
function colourChanges(before, after) {
  const pairs = new Map();
  before.forEach((p, i) => {
    if (same(p, after[i])) return;
    const key = JSON.stringify([p, after[i]]);
    if (!pairs.has(key)) pairs.set(key, { from: p, to: after[i], pixels: 0, first: i });
    pairs.get(key).pixels++;
  });
  return [...pairs.values()].sort((a, b) => b.pixels - a.pixels || a.first - b.first).map((c) => ({
    text: `(${c.from.join(', ')}) \u2192 (${c.to.join(', ')}): ${c.pixels} ${c.pixels === 1 ? 'pixel' : 'pixels'}`,
    swatches: [`rgb(${c.from.join(', ')})`, `rgb(${c.to.join(', ')})`],
  }));
}

// Whether the page is wider than the window.
function overflow(page) {
  return page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
}

// The 256 colours the page shows of image `selector`, read from a
// screenshot at the centre of each enlarged pixel.
async function shownPixels(page, selector, zoom = ZOOM) {
  const box = await page.$eval(selector, (img) => {
    img.scrollIntoView({ block: 'center', inline: 'center' });
    const r = img.getBoundingClientRect();
    const s = getComputedStyle(img);
    return { left: r.left + parseFloat(s.borderLeftWidth), top: r.top + parseFloat(s.borderTopWidth),
             width: img.clientWidth, height: img.clientHeight };
  });
  const shot = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
  const pixels = [];
  for (let y = 0; y < 16; y++)
    for (let x = 0; x < 16; x++)
      pixels.push(pixelAt(shot, Math.floor(box.left + (x + 0.5) * zoom), Math.floor(box.top + (y + 0.5) * zoom)));
  return { size: [box.width, box.height], pixels };
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

exports.run = async function run_(browser, t, o) {
  for (const option of ['tilediff', 'examples']) {
    if (!o[option]) throw new Error('missing --' + option);
    o[option] = path.resolve(o[option]);
  }

  t.section('pixels changed in three tiles of monsters.txt');
  const dir = scratchDir();
  const original = fs.readFileSync(path.join(o.examples, 'monsters.txt'), 'latin1');
  const { head, tiles } = blocks(original);
  const edited = [...tiles];
  edited[1] = withKey(withKey(edited[1], 0, 'B'), 200, 'B');
  edited[4] = withKey(edited[4], 17, 'K');
  edited[9] = withKey(edited[9], 255, 'G');
  fs.writeFileSync(path.join(dir, 'old.txt'), original, 'latin1');
  fs.writeFileSync(path.join(dir, 'new.txt'), head + edited.join(''), 'latin1');
  tilediff(o.tilediff, ['old.txt', 'new.txt', 'diff.html'], dir);

  // The changed tiles, found here from the two tile texts alone.
  const before = readTileText(path.join(dir, 'old.txt')).tiles;
  const after = readTileText(path.join(dir, 'new.txt')).tiles;
  const changed = before.flatMap((tile, k) => {
    const differing = tile.pixels.flatMap((p, i) => (same(p, after[k].pixels[i]) ? [] : [i]));
    return differing.length ? [{ k, differing }] : [];
  });
  t.equal(changed.map((c) => c.k), [1, 4, 9], 'the edit changes tiles 1, 4 and 9');

  let page = await openPage(browser, path.join(dir, 'diff.html'));
  const shown = await entries(page);
  t.equal(shown.map((e) => [e.kind, e.position, e.name, e.pixels, e.images]),
    changed.map((c) => ['changed', String(c.k), before[c.k].name, String(c.differing.length),
                        ['before', 'after', 'marked']]),
    'one entry per changed tile: kind, position, name, pixels changed, images');
  t.equal(shown.map((e) => e.caption),
    changed.map((c) => `changed ${c.k} (${before[c.k].name}): ${c.differing.length} ` +
                       (c.differing.length === 1 ? 'pixel' : 'pixels')),
    'each entry\'s caption, as tilediff\'s line');
  for (const [n, c] of changed.entries()) {
    const entry = `figure.entry:nth-of-type(${n + 1})`;
    const old = await shownPixels(page, `${entry} img.before`);
    const now = await shownPixels(page, `${entry} img.after`);
    const marked = await shownPixels(page, `${entry} img.marked`);
    t.equal(old.size, [16 * ZOOM, 16 * ZOOM], `tile ${c.k}: enlarged ${ZOOM} times`);
    t.equal(old.pixels, before[c.k].pixels, `tile ${c.k}: before shows the old tile's colours`);
    t.equal(now.pixels, after[c.k].pixels, `tile ${c.k}: after shows the new tile's colours`);
    const marks = marked.pixels.flatMap((p, i) => (same(p, MARK) ? [i] : []));
    t.equal(marks, c.differing, `tile ${c.k}: the pixels marked are those that differ`);
  }
  t.equal(shown.map((e) => e.colours), changed.map((c) => colourChanges(before[c.k].pixels, after[c.k].pixels)),
    'each changed tile\'s colours: which became which, at how many pixels, each with its swatch');
  t.equal(shown.map((e) => [e.id, e.link]), changed.map((c) => [`new.txt-${c.k}`, `#new.txt-${c.k}`]),
    'each entry\'s id, its file and place, and its caption\'s link to it');

  t.section('the zoom control, by its keys; the entries wrap at 16x');
  t.equal(await page.$eval('#zoomed', (o) => o.textContent), '8\u00d7', 'the zoom at first');
  await page.focus('#zoom');
  await page.keyboard.press('End');
  t.equal(await page.$eval('#zoomed', (o) => o.textContent), '16\u00d7', 'the zoom shown');
  for (const role of ['before', 'after', 'marked']) {
    const big = await shownPixels(page, `figure.entry:nth-of-type(3) img.${role}`, 16);
    t.equal(big.size, [256, 256], `tile 9's ${role} picture at 16x`);
    if (role !== 'marked')
      t.equal(big.pixels, (role === 'before' ? before : after)[9].pixels, `tile 9's ${role} picture's colours at 16x`);
  }
  t.equal(await overflow(page), 0, 'at 16x: nothing beyond the window\'s right edge');
  await page.setViewport({ width: 700, height: 900, deviceScaleFactor: 1 });
  t.equal(await overflow(page), 0, 'at 16x in a window 700 wide: nothing beyond its right edge');
  await page.setViewport({ width: 1280, height: 900, deviceScaleFactor: 1 });
  await page.keyboard.press('Home');
  const small = await shownPixels(page, 'figure.entry:nth-of-type(1) img.after', 1);
  t.equal(small.size, [16, 16], 'at 1x: a tile is its own size');

  t.section('the dark scheme');
  const colours = () => page.evaluate(() => [getComputedStyle(document.body).backgroundColor,
    getComputedStyle(document.querySelector('.controls')).backgroundColor, getComputedStyle(document.body).color]);
  t.equal((await colours()).map(isDark), [false, false, true], 'light at first: body, controls; dark text');
  await colourScheme(page, 'dark');
  const dark = await colours();
  t.equal(dark.map(isDark), [true, true, false], `dark: body, controls; light text (${dark})`);
  await page.keyboard.press('End');
  const darkened = await shownPixels(page, 'figure.entry:nth-of-type(2) img.after', 16);
  t.equal(darkened.pixels, after[4].pixels, 'the tiles\' own colours in the dark scheme');
  t.equal((await entries(page))[0].colours.map((c) => c.swatches), colourChanges(before[1].pixels, after[1].pixels)
    .map((c) => c.swatches), 'the swatches\' colours in the dark scheme');
  t.equal(page.problems, [], 'requests outside the page, console errors');
  await page.close();

  t.section('anchors: an entry opened by its id, and its link followed');
  page = await openPage(browser, path.join(dir, 'diff.html'), 1280, 300, 'new.txt-9');
  t.ok(await targetInView(page, 'new.txt-9'), 'tile 9, below the window, in view once opened at its id');
  t.ok(await page.evaluate(() => scrollY > 0), 'scrolled to it');
  await page.click('[id="new.txt-1"] figcaption a');
  t.equal(await page.evaluate(() => location.hash), '#new.txt-1', 'a caption\'s link: the address');
  t.ok(await targetInView(page, 'new.txt-1'), 'a caption\'s link: its entry the target, in view');
  t.equal(page.problems, [], 'requests outside the page, console errors');
  await page.close();

  t.section('a tile inserted and one removed in the middle');
  const moved = [...tiles];
  const inserted = blocks(fs.readFileSync(path.join(o.examples, 'objects.txt'), 'latin1')).tiles[2];
  moved.splice(3, 0, inserted);
  moved.splice(8, 1);  // monsters.txt's tile 7
  fs.writeFileSync(path.join(dir, 'moved.txt'), head + moved.join(''), 'latin1');
  tilediff(o.tilediff, ['old.txt', 'moved.txt', 'moved.html'], dir);
  page = await openPage(browser, path.join(dir, 'moved.html'));
  const movedEntries = await entries(page);
  const insertedName = readTileText(path.join(dir, 'moved.txt')).tiles[3].name;
  t.equal(movedEntries.map((e) => [e.kind, e.position, e.oldPosition, e.newPosition, e.name, e.images]),
    [['added', '3', undefined, '3', insertedName, ['after']],
     ['removed', '7', '7', undefined, before[7].name, ['before']]],
    'the added and the removed tile alone; the tiles between and after unchanged');
  t.equal(movedEntries.map((e) => [e.id, e.link, e.colours]),
    [['moved.txt-3', '#moved.txt-3', []], ['old.txt-7', '#old.txt-7', []]],
    'ids: the added tile\'s its new file and place, the removed tile\'s its old ones; no colours listed');
  const addedShown = await shownPixels(page, 'figure.entry[data-kind=added] img.after');
  t.equal(addedShown.pixels, readTileText(path.join(dir, 'moved.txt')).tiles[3].pixels,
    'the added tile in its colours');
  const removedShown = await shownPixels(page, 'figure.entry[data-kind=removed] img.before');
  t.equal(removedShown.pixels, before[7].pixels, 'the removed tile in its colours');
  t.equal(page.problems, [], 'requests outside the page, console errors');
  await page.close();

  t.section('a tile renamed, one moved to the end, one with a pixel changed');
  const shuffled = [...tiles];
  shuffled[5] = renamed(shuffled[5], 'shiny beetle');
  shuffled[8] = withKey(shuffled[8], 0, shuffled[8].slice(shuffled[8].indexOf('{')).match(/[A-Za-z0-9]/)[0] === 'A' ? 'B' : 'A');
  shuffled.push(shuffled.splice(1, 1)[0]);
  fs.writeFileSync(path.join(dir, 'shuffled.txt'), head + shuffled.join(''), 'latin1');
  const lines = tilediff(o.tilediff, ['old.txt', 'shuffled.txt', 'shuffled.html'], dir);
  page = await openPage(browser, path.join(dir, 'shuffled.html'));
  const kinds = await entries(page);
  t.equal(kinds.map((e) => [e.kind, e.oldPosition, e.newPosition, e.oldName, e.name, e.images]),
    [['renamed', '5', '4', 'giant beetle', 'shiny beetle', ['same']],
     ['changed', '8', '7', undefined, before[8].name, ['before', 'after', 'marked']],
     ['moved', '1', '9', before[1].name, before[1].name, ['same']]],
    'renamed and moved tiles as entries of their own, with both places and names, shown once');
  t.equal(kinds.map((e) => e.caption),
    ['renamed 5 \u2192 4 (giant beetle \u2192 shiny beetle)', `changed 8 \u2192 7 (${before[8].name}): 1 pixel`,
     `moved 1 \u2192 9 (${before[1].name})`],
    'each caption as tilediff\'s line, arrows for "->"');
  t.equal(lines.split('\n').slice(0, 3),
    ['renamed 5 -> 4 (giant beetle -> shiny beetle)', `changed 8 -> 7 (${before[8].name}): 1 pixel`,
     `moved 1 -> 9 (${before[1].name})`], 'the lines, in the same order');
  t.equal(new Set(kinds.map((e) => e.border)).size, 3, 'renamed, changed and moved framed each their own way');
  for (const [kind, k] of [['renamed', 5], ['moved', 1]]) {
    const one = await shownPixels(page, `figure.entry[data-kind=${kind}] img.same`);
    t.equal(one.pixels, before[k].pixels, `the ${kind} tile in its colours`);
  }
  t.equal(page.problems, [], 'requests outside the page, console errors');
  await page.close();
};
