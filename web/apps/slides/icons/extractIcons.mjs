// Writes iconData.ts: the path data of the 89 slide icons, taken from the
// lucide-static package (ISC; see LICENSE beside this file). Only the icons
// listed here are shipped. Run with the unpacked package's folder:
//   node apps/slides/icons/extractIcons.mjs /path/to/lucide-static > apps/slides/icons/iconData.ts
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

// [id, display name or null, category, source icon]
const ICONS = [
  ['user', 'Person', 'People', 'user'],
  ['users', 'People', 'People', 'users'],
  ['user-circle', 'Profile', 'People', 'circle-user'],
  ['user-add', 'Add person', 'People', 'user-plus'],
  ['id-card', 'ID card', 'People', 'id-card'],
  ['speaker', 'Presenter', 'People', 'mic-vocal'],
  ['briefcase', null, 'Business', 'briefcase'],
  ['chart-bar', 'Bar chart', 'Business', 'chart-column'],
  ['chart-line', 'Line chart', 'Business', 'chart-line'],
  ['chart-pie', 'Pie chart', 'Business', 'chart-pie'],
  ['trending-up', 'Growth', 'Business', 'trending-up'],
  ['target', null, 'Business', 'target'],
  ['presentation', null, 'Business', 'presentation'],
  ['coins', 'Money', 'Business', 'coins'],
  ['building', null, 'Business', 'building-2'],
  ['idea', null, 'Business', 'lightbulb'],
  ['mail', 'Email', 'Communication', 'mail'],
  ['chat', null, 'Communication', 'message-circle'],
  ['phone', null, 'Communication', 'phone'],
  ['bell', 'Notification', 'Communication', 'bell'],
  ['megaphone', 'Announce', 'Communication', 'megaphone'],
  ['at-sign', 'At sign', 'Communication', 'at-sign'],
  ['send', null, 'Communication', 'send'],
  ['laptop', null, 'Technology', 'laptop'],
  ['smartphone', 'Phone', 'Technology', 'smartphone'],
  ['monitor', null, 'Technology', 'monitor'],
  ['cloud', null, 'Technology', 'cloud'],
  ['database', null, 'Technology', 'database'],
  ['wifi', 'Wi-Fi', 'Technology', 'wifi'],
  ['gear', 'Settings', 'Technology', 'settings'],
  ['server', null, 'Technology', 'server'],
  ['code', null, 'Technology', 'code'],
  ['chip', null, 'Technology', 'cpu'],
  ['arrow-right', null, 'Arrows', 'arrow-right'],
  ['arrow-left', null, 'Arrows', 'arrow-left'],
  ['arrow-up', null, 'Arrows', 'arrow-up'],
  ['arrow-down', null, 'Arrows', 'arrow-down'],
  ['refresh', null, 'Arrows', 'refresh-cw'],
  ['swap', null, 'Arrows', 'arrow-left-right'],
  ['expand', null, 'Arrows', 'maximize-2'],
  ['return', null, 'Arrows', 'undo-2'],
  ['file', null, 'Files', 'file'],
  ['file-text', 'Document', 'Files', 'file-text'],
  ['folder', null, 'Files', 'folder'],
  ['clipboard', null, 'Files', 'clipboard'],
  ['download', null, 'Files', 'download'],
  ['upload', null, 'Files', 'upload'],
  ['save', null, 'Files', 'save'],
  ['copy', null, 'Files', 'copy'],
  ['trash', 'Delete', 'Files', 'trash-2'],
  ['play', null, 'Media', 'play'],
  ['pause', null, 'Media', 'pause'],
  ['image', null, 'Media', 'image'],
  ['camera', null, 'Media', 'camera'],
  ['video', null, 'Media', 'video'],
  ['music', null, 'Media', 'music'],
  ['microphone', null, 'Media', 'mic'],
  ['volume', null, 'Media', 'volume-2'],
  ['sun', null, 'Nature', 'sun'],
  ['moon', null, 'Nature', 'moon'],
  ['star', null, 'Nature', 'star'],
  ['heart', null, 'Nature', 'heart'],
  ['droplet', 'Water', 'Nature', 'droplet'],
  ['leaf', null, 'Nature', 'leaf'],
  ['flame', null, 'Nature', 'flame'],
  ['tree', null, 'Nature', 'tree-deciduous'],
  ['check', null, 'Symbols', 'check'],
  ['check-circle', 'Success', 'Symbols', 'circle-check'],
  ['close', null, 'Symbols', 'x'],
  ['plus', null, 'Symbols', 'plus'],
  ['minus', null, 'Symbols', 'minus'],
  ['search', null, 'Symbols', 'search'],
  ['lock', null, 'Symbols', 'lock'],
  ['key', null, 'Symbols', 'key'],
  ['shield', null, 'Symbols', 'shield'],
  ['info', null, 'Symbols', 'info'],
  ['warning', null, 'Symbols', 'triangle-alert'],
  ['question', null, 'Symbols', 'circle-question-mark'],
  ['calendar', null, 'Symbols', 'calendar'],
  ['clock', null, 'Symbols', 'clock'],
  ['location', null, 'Symbols', 'map-pin'],
  ['link', null, 'Symbols', 'link'],
  ['edit', null, 'Symbols', 'pencil'],
  ['eye', 'View', 'Symbols', 'eye'],
  ['home', null, 'Symbols', 'house'],
  ['flag', null, 'Symbols', 'flag'],
  ['bookmark', null, 'Symbols', 'bookmark'],
  ['bolt', 'Energy', 'Symbols', 'zap'],
  ['globe', null, 'Symbols', 'globe'],
];

const root = process.argv[2];
/** The drawing elements of one icon's SVG file, as [tag, attributes]. */
function nodesOf(source) {
  const svg = readFileSync(join(root, 'icons', `${source}.svg`), 'utf8');
  const found = [];
  for (const m of svg.matchAll(/<(path|circle|ellipse|rect|line|polyline|polygon)\b([^>]*?)\/>/g)) {
    const attrs = {};
    for (const a of m[2].matchAll(/([a-z0-9-]+)="([^"]*)"/g)) attrs[a[1]] = a[2];
    found.push([m[1], attrs]);
  }
  if (found.length === 0) throw new Error(`no drawing in ${source}`);
  return found;
}
const tags = JSON.parse(readFileSync(join(root, 'tags.json'), 'utf8'));
const version = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8')).version;

const n = (v) => Number(v ?? 0);
const fmt = (v) => String(Math.round(v * 1000) / 1000);

const NUMBER = '[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?';

/**
 * A path's first moveto made absolute: joined after another element's path, a
 * leading "m" would move relative to where that one ended. Pairs that follow
 * it stay relative line-tos.
 */
function absoluteStart(d) {
  const m = new RegExp(`^\\s*m\\s*(${NUMBER})[\\s,]*(${NUMBER})`).exec(d);
  if (!m) return d;
  const rest = d.slice(m[0].length);
  return `M${m[1]} ${m[2]}${/^[\s,]*[-+.\d]/.test(rest) ? 'l' : ''}${rest}`;
}

/** One SVG element of the 24 × 24 grid as path data. */
function toPath([tag, a]) {
  switch (tag) {
    case 'path':
      return absoluteStart(a.d);
    case 'circle':
    case 'ellipse': {
      const rx = n(a.r ?? a.rx);
      const ry = n(a.r ?? a.ry);
      const cx = n(a.cx);
      const cy = n(a.cy);
      return `M${fmt(cx - rx)} ${fmt(cy)}a${fmt(rx)} ${fmt(ry)} 0 1 0 ${fmt(2 * rx)} 0a${fmt(rx)} ${fmt(ry)} 0 1 0 ${fmt(-2 * rx)} 0`;
    }
    case 'rect': {
      const x = n(a.x), y = n(a.y), w = n(a.width), h = n(a.height);
      const r = Math.min(n(a.rx ?? a.ry), w / 2, h / 2);
      if (r <= 0) return `M${fmt(x)} ${fmt(y)}h${fmt(w)}v${fmt(h)}h${fmt(-w)}Z`;
      return `M${fmt(x + r)} ${fmt(y)}h${fmt(w - 2 * r)}a${fmt(r)} ${fmt(r)} 0 0 1 ${fmt(r)} ${fmt(r)}v${fmt(h - 2 * r)}a${fmt(r)} ${fmt(r)} 0 0 1 ${fmt(-r)} ${fmt(r)}h${fmt(-(w - 2 * r))}a${fmt(r)} ${fmt(r)} 0 0 1 ${fmt(-r)} ${fmt(-r)}v${fmt(-(h - 2 * r))}a${fmt(r)} ${fmt(r)} 0 0 1 ${fmt(r)} ${fmt(-r)}Z`;
    }
    case 'line':
      return `M${fmt(n(a.x1))} ${fmt(n(a.y1))}L${fmt(n(a.x2))} ${fmt(n(a.y2))}`;
    case 'polyline':
    case 'polygon': {
      const pts = String(a.points).trim().split(/[\s,]+/).map(Number);
      let d = '';
      for (let i = 0; i < pts.length; i += 2) d += `${i === 0 ? 'M' : 'L'}${fmt(pts[i])} ${fmt(pts[i + 1])}`;
      return tag === 'polygon' ? `${d}Z` : d;
    }
    default:
      throw new Error(`unknown element ${tag}`);
  }
}

// Words that fill up the keywords of an icon whose tags are few.
const CATEGORY_WORDS = {
  People: ['person', 'human'],
  Business: ['work', 'office'],
  Communication: ['message', 'contact'],
  Technology: ['computer', 'device'],
  Arrows: ['direction', 'pointer'],
  Files: ['document', 'storage'],
  Media: ['multimedia', 'playback'],
  Nature: ['weather', 'outdoors'],
  Symbols: ['sign', 'mark'],
};

function keywordsOf(id, name, category, source) {
  const words = [];
  const add = (w) => {
    const word = String(w).toLowerCase();
    if (/^[a-z][a-z0-9-]*$/.test(word) && !words.includes(word) && word !== id) words.push(word);
  };
  for (const t of tags[source] ?? []) add(t);
  for (const w of `${name ?? ''} ${source}`.split(/[\s-]+/)) add(w);
  add(category);
  for (const w of CATEGORY_WORDS[category]) add(w);
  return words.slice(0, 4);
}

const rows = ICONS.map(([id, name, category, source]) => {
  const d = nodesOf(source).map(toPath).join('');
  const keywords = keywordsOf(id, name, category, source);
  if (keywords.length < 3) throw new Error(`too few keywords for ${id}`);
  return `  [${JSON.stringify(id)}, ${JSON.stringify(name)}, ${JSON.stringify(category)}, ${JSON.stringify(keywords)}, ${JSON.stringify(d)}],`;
});

process.stdout.write(`// Generated by extractIcons.mjs from lucide-static ${version} (ISC, see LICENSE
// beside this file): id, display name (null: from the id), category, search
// keywords and path data on a 24 × 24 grid.
export type IconRow = [id: string, name: string | null, category: string, keywords: string[], path: string];

export const ICON_ROWS: IconRow[] = [
${rows.join('\n')}
];
`);
