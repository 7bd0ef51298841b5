// The benchmark's decks: every element kind, as a user's large deck holds them.

// A 4 × 4 PNG, so image elements have real pixels to decode.
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEklEQVR4nGNgYGD4z8DAwMDAAAAPAAG4B+VJAAAAAElFTkSuQmCC';
const ICONS = ['user', 'chart-bar', 'cloud', 'star', 'globe', 'lock'];
const SHAPES = ['rect', 'roundRect', 'ellipse', 'triangle', 'diamond', 'arrow'];

/** One slide of `count` elements: texts, rectangles, shapes, icons, a table, an image and bound connectors. */
function slide(n: number, count: number) {
  const elements: Array<Record<string, unknown>> = [];
  for (let i = 0; elements.length < count; i += 1) {
    const id = `s${n}-e${i}`;
    const x = 20 + ((i * 97) % 820);
    const y = 20 + ((i * 53) % 440);
    switch (i % 10) {
      case 0:
      case 1:
      case 2:
        elements.push({ id, type: 'text', x, y, w: 220, h: 48, text: `Slide ${n + 1}, point ${i}: growth in every region`, fontSize: 18 + (i % 3) * 4, bold: i % 2 === 0 });
        break;
      case 3:
        elements.push({ id, type: 'rect', x, y, w: 120, h: 60, fill: '#3b82f6', rotation: (i * 15) % 360 });
        break;
      case 4:
      case 5:
        elements.push({ id, type: 'shape', x, y, w: 140, h: 80, shape: SHAPES[i % SHAPES.length], text: `Step ${i}` });
        break;
      case 6:
        elements.push({ id, type: 'icon', x, y, w: 60, h: 60, iconId: ICONS[i % ICONS.length] });
        break;
      case 7:
        elements.push({
          id, type: 'table', x, y, w: 300, h: 120, rows: 4, cols: 4,
          cells: Array.from({ length: 4 }, (_, r) => Array.from({ length: 4 }, (_, c) => `R${r}C${c}`)),
          merges: [{ r: 2, c: 2, rowSpan: 2, colSpan: 2 }],
        });
        break;
      case 8:
        elements.push({ id, type: 'image', x, y, w: 160, h: 90, src: PNG });
        break;
      default:
        elements.push({
          id, type: 'connector', x: 0, y: 0, w: 1, h: 1, routing: i % 20 === 9 ? 'elbow' : 'straight', arrowEnd: true,
          start: { kind: 'shape', ref: `s${n}-e${i - 5}`, anchor: 'right' }, end: { kind: 'shape', ref: `s${n}-e${i - 9}`, anchor: 'left' },
        });
    }
  }
  return { id: `slide-${n}`, background: '#ffffff', elements };
}

export function deckText(slides: number, elements: number): string {
  return JSON.stringify({ slides: Array.from({ length: slides }, (_, n) => slide(n, elements)) }, null, 2);
}
