// The printable page behind "Export PDF": one landscape page per slide, the
// elements placed in percent of the slide and sized in container units, so
// the page prints at any paper size. Every value is escaped, and the page's
// policy lets nothing run and nothing load but inline images.
import { arrowHeads, elementsById, routePoints, type Point } from './connectors';
import { iconById } from './icons/icons';
import { CANVAS_H, CANVAS_W, type ConnectorElement, type PlacedElement, type Slide, type Deck, type TableElement } from './model';
import { shapeOutline } from './shapes';
import { cellLayout } from './tableOps';

export function escapeHtml(value: string): string {
  return value.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

const e = (v: string | number) => escapeHtml(String(v));
const pct = (v: number, of: number) => `${Math.round((v / of) * 1e6) / 1e4}%`;
const cqh = (fontSize: number) => `${Math.round((fontSize / CANVAS_H) * 100 * 1e4) / 1e4}cqh`;

const STYLE = `@page { size: landscape; margin: 0; }
* { box-sizing: border-box; margin: 0; padding: 0; }
body { font-family: system-ui, -apple-system, "Segoe UI", "Liberation Sans", Arial, sans-serif; color: #1f2937; }
section { position: relative; width: 100%; aspect-ratio: 16 / 9; container-type: size; overflow: hidden; }
section:not(:last-child) { break-after: page; page-break-after: always; }
.el { position: absolute; overflow: hidden; }
.text { line-height: 1.2; white-space: pre-wrap; overflow-wrap: anywhere; }
.el > svg { display: block; width: 100%; height: 100%; }
.el > img { display: block; width: 100%; height: 100%; object-fit: contain; }
.label { position: absolute; inset: 0; display: flex; align-items: center; justify-content: center; text-align: center; padding: 4px; white-space: pre-wrap; line-height: 1.15; }
table { width: 100%; height: 100%; border-collapse: collapse; table-layout: fixed; }
td { padding: 2px 6px; vertical-align: top; white-space: pre-wrap; line-height: 1.15; overflow-wrap: anywhere; }
.connectors { position: absolute; inset: 0; width: 100%; height: 100%; overflow: visible; }`;

function textWithBreaks(text: string): string {
  return text.split(/\r\n|\r|\n/).map(e).join('<br>');
}

function boxStyle(el: PlacedElement): string {
  const parts = [`left:${pct(el.x, CANVAS_W)}`, `top:${pct(el.y, CANVAS_H)}`, `width:${pct(el.w, CANVAS_W)}`, `height:${pct(el.h, CANVAS_H)}`];
  if (el.rotation) parts.push(`transform:rotate(${Number(el.rotation)}deg)`);
  return parts.join(';');
}

function tableHtml(t: TableElement): string {
  const layout = cellLayout(t);
  const cols = t.colFractions.map((f) => `<col style="width:${e(pct(f, 1))}">`).join('');
  const rows = t.cells
    .map((row, r) => {
      const tds = row
        .map((cell, c) => {
          const l = layout[r]![c]!;
          if (l.hidden) return '';
          const header = t.headerRow && r === 0;
          const style = [`border:1px solid ${t.borderColor}`];
          const bg = cell.bg ?? (header ? '#f3f4f6' : undefined);
          if (bg) style.push(`background:${bg}`);
          if (cell.color) style.push(`color:${cell.color}`);
          if (header) style.push('font-weight:bold');
          const spans = `${l.rowSpan > 1 ? ` rowspan="${l.rowSpan}"` : ''}${l.colSpan > 1 ? ` colspan="${l.colSpan}"` : ''}`;
          return `<td${spans} style="${e(style.join(';'))}">${textWithBreaks(cell.text)}</td>`;
        })
        .join('');
      return `<tr>${tds}</tr>`;
    })
    .join('');
  return `<table style="${e(`color:${t.color};font-size:${cqh(t.fontSize)}`)}"><colgroup>${cols}</colgroup><tbody>${rows}</tbody></table>`;
}

function elementHtml(el: PlacedElement): string {
  const box = boxStyle(el);
  switch (el.type) {
    case 'text': {
      const style = `${box};color:${el.color};font-size:${cqh(el.fontSize)};text-align:${el.align};font-weight:${el.bold ? 'bold' : 'normal'};font-style:${el.italic ? 'italic' : 'normal'}`;
      return `<div class="el text" style="${e(style)}">${textWithBreaks(el.text)}</div>`;
    }
    case 'rect':
      return `<div class="el" style="${e(`${box};background:${el.fill}`)}"></div>`;
    case 'image':
      return `<div class="el" style="${e(box)}"><img alt="" src="${e(el.src)}"></div>`;
    case 'table':
      return `<div class="el" style="${e(box)}">${tableHtml(el)}</div>`;
    case 'shape': {
      const o = shapeOutline(el.shape, el.w, el.h, el.strokeWidth);
      const paint = `fill="${e(el.fill)}" stroke="${e(el.stroke)}" stroke-width="${e(el.strokeWidth)}"`;
      const outline =
        o.tag === 'rect'
          ? `<rect x="${o.x}" y="${o.y}" width="${o.width}" height="${o.height}" rx="${o.rx}" ${paint}/>`
          : o.tag === 'ellipse'
            ? `<ellipse cx="${o.cx}" cy="${o.cy}" rx="${o.rx}" ry="${o.ry}" ${paint}/>`
            : `<polygon points="${e(o.points)}" stroke-linejoin="round" ${paint}/>`;
      const label = el.text
        ? `<div class="label" style="${e(`color:${el.color};font-size:${cqh(el.fontSize)}`)}">${textWithBreaks(el.text)}</div>`
        : '';
      return `<div class="el" style="${e(box)}"><svg viewBox="0 0 ${e(el.w)} ${e(el.h)}" preserveAspectRatio="none">${outline}</svg>${label}</div>`;
    }
    case 'icon': {
      const icon = iconById(el.iconId);
      const path = icon
        ? `<path d="${e(icon.path)}" fill="none" stroke="${e(el.color)}" stroke-width="${e(el.strokeWidth)}" stroke-linecap="round" stroke-linejoin="round"/>`
        : '';
      return `<div class="el" style="${e(box)}"><svg viewBox="0 0 24 24">${path}</svg></div>`;
    }
  }
}

const pointList = (points: readonly Point[]) => points.map((p) => `${Math.round(p.x * 100) / 100},${Math.round(p.y * 100) / 100}`).join(' ');

function connectorsHtml(slide: Slide): string {
  const connectors = slide.elements.filter((el): el is ConnectorElement => el.type === 'connector');
  if (connectors.length === 0) return '';
  const byId = elementsById(slide.elements);
  const shapes = connectors
    .map((c) => {
      const points = routePoints(c, byId);
      const heads = arrowHeads(c, points)
        .map((h) => `<polygon points="${e(pointList(h))}" fill="${e(c.stroke)}"/>`)
        .join('');
      return `<polyline points="${e(pointList(points))}" fill="none" stroke="${e(c.stroke)}" stroke-width="${e(c.strokeWidth)}" stroke-linejoin="round" stroke-linecap="round"/>${heads}`;
    })
    .join('');
  return `<svg class="connectors" viewBox="0 0 ${CANVAS_W} ${CANVAS_H}" preserveAspectRatio="none">${shapes}</svg>`;
}

function slideHtml(slide: Slide): string {
  const elements = slide.elements
    .filter((el): el is PlacedElement => el.type !== 'connector')
    .map(elementHtml)
    .join('');
  return `<section style="${e(`background:${slide.background}`)}">${elements}${connectorsHtml(slide)}</section>`;
}

/** The whole print page of the deck. */
export function buildPrintPage(deck: Deck, title: string): string {
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'none'">
<title>${e(title)}</title>
<style>${STYLE}</style>
</head>
<body>
${deck.slides.map(slideHtml).join('\n')}
</body>
</html>
`;
}
