// Lists the longest component functions under apps/ and shell/: functions
// whose name starts with a capital letter, declared, assigned or wrapped in
// memo/forwardRef, measured in source lines from their first to their last.
// Usage: node scripts/component-lengths.mjs [how many, default 15]
// (The bundler's parser reads the sources: the TypeScript in use has no JavaScript API.)
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { parseAst } from 'rolldown/parseAst';

const root = new URL('..', import.meta.url).pathname;
const shown = Number(process.argv[2] ?? 15);

function* files(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* files(path);
    else if (/\.tsx$/.test(name) && !/\.test\.tsx$/.test(name)) yield path;
  }
}

const isComponentName = (name) => /^[A-Z]/.test(name);

const FUNCTION = new Set(['FunctionDeclaration', 'FunctionExpression', 'ArrowFunctionExpression']);

/** The component's name: its own, or the variable's it is assigned to (through memo(…) or forwardRef(…)). */
function nameOf(node, parents) {
  if (node.id?.name) return node.id.name;
  let i = parents.length - 1;
  while (i >= 0 && parents[i].type === 'CallExpression') i--;
  const up = parents[i];
  return up?.type === 'VariableDeclarator' && up.id.type === 'Identifier' ? up.id.name : null;
}

const found = [];
for (const dir of ['apps', 'shell']) {
  for (const path of files(join(root, dir))) {
    const text = readFileSync(path, 'utf8');
    const lineAt = (offset) => text.slice(0, offset).split('\n').length;
    const parents = [];
    const visit = (node) => {
      if (!node || typeof node.type !== 'string') return;
      if (FUNCTION.has(node.type)) {
        const name = nameOf(node, parents);
        if (name && isComponentName(name)) found.push({ lines: lineAt(node.end) - lineAt(node.start) + 1, name, file: relative(root, path) });
      }
      parents.push(node);
      for (const value of Object.values(node)) {
        if (Array.isArray(value)) value.forEach(visit);
        else if (value && typeof value === 'object' && typeof value.type === 'string') visit(value);
      }
      parents.pop();
    };
    visit(parseAst(text, { lang: 'tsx' }, path));
  }
}

found.sort((a, b) => b.lines - a.lines);
for (const f of found.slice(0, shown)) console.log(`${String(f.lines).padStart(5)}  ${f.name}  ${f.file}`);
console.log(`over 300 lines: ${found.filter((f) => f.lines > 300).length}`);
