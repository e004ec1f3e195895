#include "report/page_assets.h"

namespace tolvan::cli {

// Text at least 4.5:1 against its background everywhere; each outcome has
// its word as well as its colour.
const char kPageStyle[] = R"CSS(
:root { color: #1a1a1a; background: #ffffff; font: 15px/1.4 system-ui, sans-serif; }
body { margin: 0 1.5rem 2rem; }
h1 { font-size: 1.5rem; margin: 1rem 0 0.5rem; }
h2 { font-size: 1.15rem; margin: 1.5rem 0 0.5rem; }
dl.run { display: grid; grid-template-columns: max-content 1fr; gap: 0.1rem 1rem; margin: 0; }
dl.run dt { font-weight: 600; }
dl.run dd { margin: 0; overflow-wrap: anywhere; }
table { border-collapse: collapse; }
th, td { border-bottom: 1px solid #d0d0d0; padding: 0.25rem 0.5rem; text-align: left; vertical-align: top; }
thead th { background: #f2f2f2; position: sticky; top: 0; z-index: 1; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
.o { display: inline-block; padding: 0 0.4rem; border-radius: 0.2rem; color: #ffffff; font-weight: 600; }
.o-converted { background: #1b7837; }
.o-exported { background: #5e3c99; }
.o-copied { background: #2166ac; }
.o-skipped { background: #595959; }
.o-failed { background: #b2182b; }
.bar-converted { fill: #1b7837; } .bar-exported { fill: #5e3c99; }
.bar-copied { fill: #2166ac; } .bar-skipped { fill: #595959; } .bar-failed { fill: #b2182b; }
.controls { display: flex; flex-wrap: wrap; gap: 0.5rem 1rem; align-items: center; margin: 0.5rem 0; }
.controls input, .controls select { font: inherit; padding: 0.15rem 0.3rem; }
#files { table-layout: fixed; width: 100%; min-width: 84rem; }
#files .c-path { width: 13rem; } #files .c-outcome { width: 7.5rem; }
#files .c-number { width: 5rem; } #files .c-state { width: 6rem; }
#files .c-picture { width: 11rem; }
#files td { overflow-wrap: anywhere; }
#files thead th { font-size: 0.85rem; }
#files td.n, #files th.n { padding: 0.25rem 0.35rem; }
.o { white-space: nowrap; }
.report { display: block; color: #4d4d4d; font-family: ui-monospace, monospace; font-size: 0.85rem; }
.state { color: #8a1c1c; font-weight: 600; }
th button { font: inherit; font-weight: 600; background: none; border: 0; padding: 0; cursor: pointer; color: inherit; text-align: left; }
th[aria-sort="ascending"] button::after { content: " \25B2"; }
th[aria-sort="descending"] button::after { content: " \25BC"; }
button:focus-visible, input:focus-visible, select:focus-visible { outline: 3px solid #1f5fbf; outline-offset: 2px; }
button.thumb { display: flex; gap: 4px; padding: 2px; border: 1px solid #8c8c8c; background: #ffffff; cursor: pointer; min-width: 8rem; min-height: 3rem; color: #1a1a1a; font: inherit; font-size: 0.8rem; }
button.thumb figure { margin: 0; }
button.thumb figcaption { white-space: nowrap; font-size: 0.75rem; color: #4d4d4d; text-align: center; }
.nopic { color: #4d4d4d; font-size: 0.85rem; }
dialog { max-width: 95vw; max-height: 95vh; padding: 1rem; border: 1px solid #595959; }
dialog::backdrop { background: rgba(0, 0, 0, 0.4); }
dialog .sizes { display: flex; flex-wrap: wrap; gap: 0.25rem 0.75rem; border: 1px solid #d0d0d0; margin: 0.5rem 0; }
.swatch { display: inline-block; width: 0.9rem; height: 0.9rem; margin-right: 0.25rem; vertical-align: -0.1rem; border: 1px solid #1a1a1a; }
dialog .full { width: min(80vw, 900px); height: min(65vh, 700px); border: 1px solid #d0d0d0; }
.notes { color: #4d4d4d; }
)CSS";

// Filtering, sorting, the thumbnails drawn as their rows come into view and
// the full picture with its size switches. Everything from a file comes from
// the page's JSON and goes into the page as text (textContent), never as
// markup.
const char kPageScript[] = R"JS(
'use strict';
(function () {
  const table = document.getElementById('files');
  const tbody = table.tBodies[0];
  const more = document.getElementById('more-rows');
  // Every row, those still in the template included, in the table's order.
  const rows = Array.from(tbody.rows).concat(more ? Array.from(more.content.children) : []);
  let attached = tbody.rows.length;
  let observe = () => {};
  const outcome = document.getElementById('filter-outcome');
  const text = document.getElementById('filter-text');
  const shown = document.getElementById('shown');
  let lowered = null;

  function filter() {
    if (lowered === null) lowered = rows.map((r) => r.textContent.toLowerCase());
    const want = outcome.value;
    const needle = text.value.trim().toLowerCase();
    let count = 0;
    rows.forEach((row, i) => {
      const keep = (!want || row.dataset.outcome === want) &&
                   (!needle || lowered[i].includes(needle));
      row.hidden = !keep;
      if (keep) count++;
    });
    shown.textContent = count + ' of ' + rows.length + ' files shown';
  }
  outcome.addEventListener('change', filter);
  text.addEventListener('input', filter);

  const headers = Array.from(table.tHead.rows[0].cells);
  function sortBy(column, numeric, direction) {
    const keys = rows.map((row, i) => {
      const cell = row.cells[column];
      const key = numeric ? Number(cell.dataset.v) : cell.textContent;
      return { key: key, row: row, i: i };
    });
    const collator = new Intl.Collator(undefined, { numeric: true });
    keys.sort((a, b) => {
      const c = numeric ? a.key - b.key : collator.compare(a.key, b.key);
      return (c !== 0 ? c : a.i - b.i) * direction;
    });
    const fragment = document.createDocumentFragment();
    keys.forEach((k) => fragment.appendChild(k.row));
    tbody.appendChild(fragment);
    rows.length = 0;
    keys.forEach((k) => rows.push(k.row));
    lowered = null;
    if (attached < rows.length) {
      attached = rows.length;
      rows.forEach((row) => observe(row));
      done();
    }
  }

  function done() { table.dataset.complete = 'true'; }
  // The rows of the template into the table, a step per frame.
  function attachMore() {
    if (attached >= rows.length) { done(); return; }
    const end = Math.min(attached + 500, rows.length);
    const fragment = document.createDocumentFragment();
    for (let i = attached; i < end; i++) fragment.appendChild(rows[i]);
    const added = rows.slice(attached, end);
    attached = end;
    tbody.appendChild(fragment);
    added.forEach((row) => observe(row));
    setTimeout(attachMore, 0);
  }
  headers.forEach((th, column) => {
    const button = th.querySelector('button');
    if (!button) return;
    button.addEventListener('click', () => {
      const direction = th.getAttribute('aria-sort') === 'ascending' ? -1 : 1;
      headers.forEach((h) => { if (h.querySelector('button')) h.setAttribute('aria-sort', 'none'); });
      th.setAttribute('aria-sort', direction === 1 ? 'ascending' : 'descending');
      sortBy(column, th.dataset.kind === 'number', direction);
    });
  });

  // The pictures' data, read once the table is up.
  let pictures = null;
  function picturesData() {
    if (pictures === null) {
      pictures = JSON.parse(document.getElementById('pictures').textContent);
    }
    return pictures;
  }

  function reader(bytes) {
    let at = 0;
    return {
      next() {
        let value = 0;
        let scale = 1;
        for (;;) {
          if (at >= bytes.length) throw new Error('picture data ends early');
          const b = bytes[at++];
          value += (b & 0x7f) * scale;
          if (b < 0x80) return value;
          scale *= 128;
        }
      },
      signed() {
        const v = this.next();
        return v % 2 === 1 ? -(v + 1) / 2 : v / 2;
      },
    };
  }

  function parse(bytes) {
    const r = reader(bytes);
    const nests = [];
    const count = r.next();
    for (let n = 0; n < count; n++) {
      const sizes = r.next();
      const lineCount = r.next();
      const lines = [];
      for (let l = 0; l < lineCount; l++) {
        const kind = r.next();
        lines.push({ style: kind & 3, closed: (kind & 4) !== 0, points: r.next() });
      }
      let x = 0;
      let y = 0;
      const sets = [];
      for (let s = 0; s <= sizes; s++) {
        const set = [];
        for (const line of lines) {
          const spots = [];
          for (let i = 0; i < line.points; i++) {
            const v = r.next();
            if (v === 0) { spots.push(null); continue; }
            const z = (v - 1) / 2;
            x += z % 2 === 1 ? -(z + 1) / 2 : z / 2;
            y += r.signed();
            spots.push([x, y]);
          }
          set.push(spots);
        }
        sets.push(set);
      }
      nests.push({ sizes: sizes, lines: lines, sets: sets });
    }
    return nests;
  }

  const decoded = new Map();
  function decode(index) {
    if (!decoded.has(index)) {
      decoded.set(index, (async () => {
        const binary = atob(picturesData()[index].data);
        const bytes = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
        const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
        return parse(new Uint8Array(await new Response(stream).arrayBuffer()));
      })());
    }
    return decoded.get(index);
  }

  const SVG = 'http://www.w3.org/2000/svg';
  function svgElement(name, attributes) {
    const e = document.createElementNS(SVG, name);
    for (const k in attributes) e.setAttribute(k, attributes[k]);
    return e;
  }

  function pathOf(line, spots) {
    let d = '';
    let run = 0;
    let broken = false;
    for (const spot of spots) {
      if (spot === null) {
        if (run === 1) d += 'h0';
        broken = true;
        run = 0;
        continue;
      }
      d += (run === 0 ? 'M' : 'L') + spot[0] + ' ' + spot[1];
      run++;
    }
    if (line.closed && !broken && run > 1) d += 'Z';
    else if (run === 1) d += 'h0';
    return d;
  }

  function boxOf(nests) {
    let box = [Infinity, Infinity, -Infinity, -Infinity];
    for (const nest of nests) {
      for (const set of nest.sets) {
        for (const spots of set) {
          for (const s of spots) {
            if (s === null) continue;
            box = [Math.min(box[0], s[0]), Math.min(box[1], s[1]),
                   Math.max(box[2], s[0]), Math.max(box[3], s[1])];
          }
        }
      }
    }
    if (box[0] > box[2]) box = [0, 0, 1, 1];
    const pad = Math.max(box[2] - box[0], box[3] - box[1], 1) * 0.04;
    return [box[0] - pad, box[1] - pad, box[2] + pad, box[3] + pad];
  }

  // One nest's groups: a group per size in `colours` (or all in `grey`),
  // then its base positions in black unless `base` is false.
  function drawNest(svg, nest, colours, options) {
    const top = svgElement('g', { transform: 'scale(1,-1)', fill: 'none',
      'stroke-linejoin': 'round', 'stroke-linecap': 'round' });
    const widths = [options.width * 1.6, options.width, options.width];
    const group = (set, attributes) => {
      const g = svgElement('g', attributes);
      nest.lines.forEach((line, l) => {
        const d = pathOf(line, set[l]);
        if (!d) return;
        const path = svgElement('path', { d: d, 'stroke-width': widths[line.style],
          'vector-effect': 'non-scaling-stroke' });
        if (line.style === 2 && options.dashes) path.setAttribute('stroke-dasharray', '7 4');
        g.appendChild(path);
      });
      top.appendChild(g);
      return g;
    };
    for (let s = 0; s < nest.sizes; s++) {
      group(nest.sets[s], { class: options.layer + ' size', 'data-size': String(s),
        stroke: options.grey || colours[s] || '#000000' });
    }
    if (options.base) group(nest.sets[nest.sizes], { class: options.layer + ' base', stroke: '#000000' });
    svg.appendChild(top);
  }

  function frame(nests, width, height, label) {
    const box = boxOf(nests);
    return svgElement('svg', { width: width, height: height, role: 'img',
      'aria-label': label, preserveAspectRatio: 'xMidYMid meet',
      viewBox: box[0] + ' ' + (-box[3]) + ' ' + (box[2] - box[0]) + ' ' + (box[3] - box[1]) });
  }

  function drawThumb(button) {
    if (button.dataset.drawn) return;
    button.dataset.drawn = '1';
    const index = Number(button.dataset.p);
    decode(index).then((nests) => {
      const data = picturesData()[index];
      button.textContent = '';
      const parts = [[nests[0], data.colours, 'as converted'], [nests[1], data.loaded_colours, 'as loaded']];
      for (const [nest, colours, caption] of parts) {
        const figure = document.createElement('figure');
        const svg = frame([nest], 64, 48, caption);
        drawNest(svg, nest, colours, { width: 1, base: true, layer: 'thumb', dashes: false });
        figure.appendChild(svg);
        const figcaption = document.createElement('figcaption');
        figcaption.textContent = caption;
        figure.appendChild(figcaption);
        button.appendChild(figure);
      }
    }).catch((error) => { button.textContent = 'no picture: ' + error.message; });
  }

  const viewer = document.getElementById('viewer');
  function openPicture(button) {
    const index = Number(button.dataset.p);
    decode(index).then((nests) => {
      const data = picturesData()[index];
      const row = button.closest('tr');
      document.getElementById('viewer-title').textContent = row.cells[0].textContent;
      document.getElementById('viewer-header').textContent =
        'header: ' + data.header.filter((t) => t !== '').join(' | ');
      const area = document.getElementById('viewer-picture');
      area.textContent = '';
      const svg = frame(nests, '100%', '100%', 'the piece as converted over the piece as loaded');
      svg.setAttribute('class', 'full');
      drawNest(svg, nests[1], data.loaded_colours, { width: 6, base: false, layer: 'loaded', grey: '#bbbbbb', dashes: false });
      drawNest(svg, nests[0], data.colours, { width: 1.5, base: true, layer: 'converted', dashes: true });
      area.appendChild(svg);
      const sizes = document.getElementById('viewer-sizes');
      sizes.textContent = '';
      const legend = document.createElement('legend');
      legend.textContent = 'Sizes';
      sizes.appendChild(legend);
      data.sizes.forEach((name, s) => {
        const label = document.createElement('label');
        const box = document.createElement('input');
        box.type = 'checkbox';
        box.checked = true;
        box.dataset.size = String(s);
        box.addEventListener('change', () => {
          svg.querySelectorAll('g.size[data-size="' + s + '"]').forEach((g) => {
            if (box.checked) g.removeAttribute('display'); else g.setAttribute('display', 'none');
          });
        });
        const swatch = svgElement('svg', { class: 'swatch', width: 14, height: 14, 'aria-hidden': 'true' });
        swatch.appendChild(svgElement('rect', { width: 14, height: 14, fill: data.colours[s] }));
        label.appendChild(box);
        label.appendChild(swatch);
        label.appendChild(document.createTextNode(name));
        sizes.appendChild(label);
      });
      const layers = [['loaded', 'as loaded (grey)'], ['base', 'base positions (black)']];
      for (const [layer, caption] of layers) {
        const label = document.createElement('label');
        const box = document.createElement('input');
        box.type = 'checkbox';
        box.checked = true;
        box.dataset.layer = layer;
        box.addEventListener('change', () => {
          svg.querySelectorAll(layer === 'base' ? 'g.converted.base' : 'g.loaded').forEach((g) => {
            if (box.checked) g.removeAttribute('display'); else g.setAttribute('display', 'none');
          });
        });
        label.appendChild(box);
        label.appendChild(document.createTextNode(caption));
        sizes.appendChild(label);
      }
      if (!viewer.open) viewer.showModal();
    }).catch((error) => { button.textContent = 'no picture: ' + error.message; });
  }
  document.getElementById('viewer-close').addEventListener('click', () => viewer.close());
  tbody.addEventListener('click', (event) => {
    const button = event.target.closest('button.thumb');
    if (button) openPicture(button);
  });

  function startThumbs() {
    const observer = new IntersectionObserver((entries) => {
      for (const entry of entries) {
        if (entry.isIntersecting) {
          observer.unobserve(entry.target);
          drawThumb(entry.target);
        }
      }
    }, { rootMargin: '200px' });
    observe = (row) => { const b = row.querySelector('button.thumb'); if (b) observer.observe(b); };
    for (let i = 0; i < attached; i++) observe(rows[i]);
    attachMore();
  }
  if (document.readyState === 'complete') setTimeout(startThumbs, 0);
  else window.addEventListener('load', () => setTimeout(startThumbs, 0));
})();
)JS";

}  // namespace tolvan::cli
