// Content lines of iCalendar and vCard: unfolding, splitting a line into name,
// parameters and value, escaping text values and folding long lines.

export interface ContentLine {
  /** Upper-cased. */
  name: string;
  /** Parameters by upper-cased name; a repeated name or a value list is joined by ",". */
  params: Record<string, string>;
  value: string;
}

/** Physical lines to logical lines: a line starting with a space or tab continues the one before. */
export function unfoldLines(text: string): string[] {
  const lines: string[] = [];
  for (const physical of text.split(/\r\n|\r|\n/)) {
    if (physical.startsWith(' ') || physical.startsWith('\t')) {
      if (lines.length) lines[lines.length - 1] += physical.slice(1);
      continue;
    }
    lines.push(physical);
  }
  return lines.filter((l) => l !== '');
}

/**
 * Splits at the first ":" and the ";" that are outside double-quoted parameter
 * values, so `ORGANIZER;SENT-BY="mailto:a@x":mailto:b@x` keeps its value.
 * `bareParam` names the parameter that a value without "=" belongs to (vCard's
 * TYPE); without it such parameters are ignored. Null for a line without ":".
 */
export function parseContentLine(line: string, bareParam?: string): ContentLine | null {
  const nameEnd = line.search(/[;:]/);
  if (nameEnd < 0) return null;
  const name = line.slice(0, nameEnd).toUpperCase();
  let i = nameEnd;
  const params: Record<string, string> = {};
  const add = (key: string, value: string) => {
    params[key] = params[key] === undefined ? value : `${params[key]},${value}`;
  };
  while (line[i] === ';') {
    i++;
    const values: string[] = [];
    let key = '';
    let current = '';
    let sawEquals = false;
    let quoted = false;
    for (; i < line.length; i++) {
      const c = line[i]!;
      if (quoted) {
        if (c === '"') quoted = false;
        else current += c;
      } else if (c === '"') {
        quoted = true;
      } else if (c === ';' || c === ':') {
        break;
      } else if (c === '=' && !sawEquals) {
        sawEquals = true;
        key = current.trim().toUpperCase();
        current = '';
      } else if (c === ',' && sawEquals) {
        values.push(current);
        current = '';
      } else {
        current += c;
      }
    }
    if (i >= line.length) return null;
    if (sawEquals) {
      values.push(current);
      if (key) add(key, values.join(','));
    } else if (bareParam && current.trim()) {
      add(bareParam, current.trim().toUpperCase());
    }
  }
  if (line[i] !== ':') return null;
  return { name, params, value: line.slice(i + 1) };
}

/** Backslash, line breaks, "," and ";" escaped, in that order. */
export function escapeText(text: string): string {
  return text
    .replace(/\\/g, '\\\\')
    .replace(/\r\n|\r|\n/g, '\\n')
    .replace(/,/g, '\\,')
    .replace(/;/g, '\\;');
}

/** "\n" and "\N" become line breaks; "\,", "\;" and "\\" their character. */
export function unescapeText(text: string): string {
  return text.replace(/\\([\\;,nN])/g, (_, c: string) => (c === 'n' || c === 'N' ? '\n' : c));
}

/** Splits on separators not escaped by a backslash; the pieces stay escaped. */
export function splitUnescaped(value: string, separator: ',' | ';'): string[] {
  const parts: string[] = [];
  let current = '';
  for (let i = 0; i < value.length; i++) {
    const c = value[i]!;
    if (c === '\\' && i + 1 < value.length) {
      current += c + value[i + 1];
      i++;
    } else if (c === separator) {
      parts.push(current);
      current = '';
    } else {
      current += c;
    }
  }
  parts.push(current);
  return parts;
}

/** A parameter value, quoted when it holds a separator; its own quotes cannot be written and are dropped. */
export function paramValue(value: string): string {
  const clean = value.replace(/"/g, '');
  return /[:;,]/.test(clean) ? `"${clean}"` : clean;
}

const LIMIT = 75;

function utf8Length(codePoint: number): number {
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

/**
 * Lines of at most 75 octets: a continuation line is a space and up to 74
 * more. Breaks fall between code points, never inside a UTF-8 sequence.
 */
export function foldLine(line: string): string {
  const out: string[] = [];
  let current = '';
  let octets = 0;
  for (const ch of line) {
    const size = utf8Length(ch.codePointAt(0)!);
    if (octets + size > LIMIT) {
      out.push(current);
      current = ' ';
      octets = 1;
    }
    current += ch;
    octets += size;
  }
  out.push(current);
  return out.join('\r\n');
}

/** Lines folded, joined with CRLF and ending with CRLF. */
export function joinContentLines(lines: readonly string[]): string {
  return lines.map(foldLine).join('\r\n') + '\r\n';
}

/** A content line's parameters as written ("CN=\"Ann\"" stays quoted), keyed by upper-cased name. */
function rawParameters(line: string): { name: string; params: Array<[string, string]>; rest: string } | null {
  const nameEnd = line.search(/[;:]/);
  if (nameEnd < 0) return null;
  const params: Array<[string, string]> = [];
  let i = nameEnd;
  while (line[i] === ';') {
    let j = i + 1;
    let quoted = false;
    for (; j < line.length; j++) {
      const c = line[j]!;
      if (c === '"') quoted = !quoted;
      else if (!quoted && (c === ';' || c === ':')) break;
    }
    if (j >= line.length) return null;
    const text = line.slice(i + 1, j);
    const eq = text.indexOf('=');
    params.push([(eq >= 0 ? text.slice(0, eq) : text).trim().toUpperCase(), text]);
    i = j;
  }
  if (line[i] !== ':') return null;
  return { name: line.slice(0, nameEnd), params, rest: line.slice(i) };
}

/**
 * The fresh line with the parameters of the stored one that the writer does
 * not manage carried over as they were written (SENT-BY, CUTYPE, X-…):
 * `managed` parameters come from the fresh line when it has them, else from
 * the stored one.
 */
export function mergeParameters(stored: string, fresh: string, managed: readonly string[]): string {
  const old = rawParameters(stored);
  const now = rawParameters(fresh);
  if (!old || !now) return fresh;
  const freshByKey = new Map(now.params);
  const unquoted = (text: string) => text.slice(text.indexOf('=') + 1).replace(/"/g, '');
  // In place, and as written before when the value did not change.
  const merged: Array<[string, string]> = old.params.map(([k, text]) => {
    const fresh = managed.includes(k) ? freshByKey.get(k) : undefined;
    return fresh === undefined || unquoted(fresh) === unquoted(text) ? [k, text] : [k, fresh];
  });
  const added = now.params.filter(([k]) => !old.params.some(([o]) => o === k));
  const all = [...merged, ...added];
  return `${now.name}${all.map(([, text]) => `;${text}`).join('')}${now.rest}`;
}
