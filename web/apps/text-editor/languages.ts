// Syntax highlighting by file extension. Each language package is its own
// chunk, fetched the first time a document needs it and kept afterwards.
import type { Extension } from '@codemirror/state';
import { extensionOf } from './document';

export type LanguageId =
  | 'markdown'
  | 'json'
  | 'javascript'
  | 'typescript'
  | 'python'
  | 'html'
  | 'css'
  | 'yaml'
  | 'rust'
  | 'sql'
  | 'go'
  | 'xml'
  | 'shell';

const BY_EXTENSION: Readonly<Record<string, LanguageId>> = {
  md: 'markdown',
  markdown: 'markdown',
  json: 'json',
  js: 'javascript',
  mjs: 'javascript',
  cjs: 'javascript',
  jsx: 'javascript',
  ts: 'typescript',
  tsx: 'typescript',
  py: 'python',
  html: 'html',
  htm: 'html',
  css: 'css',
  yaml: 'yaml',
  yml: 'yaml',
  rs: 'rust',
  sql: 'sql',
  go: 'go',
  xml: 'xml',
  svg: 'xml',
  sh: 'shell',
  bash: 'shell',
  zsh: 'shell',
};

export const LANGUAGE_LABELS: Readonly<Record<LanguageId, string>> = {
  markdown: 'Markdown',
  json: 'JSON',
  javascript: 'JavaScript',
  typescript: 'TypeScript',
  python: 'Python',
  html: 'HTML',
  css: 'CSS',
  yaml: 'YAML',
  rust: 'Rust',
  sql: 'SQL',
  go: 'Go',
  xml: 'XML',
  shell: 'Shell',
};

export const PLAIN_TEXT_LABEL = 'Plain Text';

/** The language of a file name, or null for plain text. */
export function languageOf(filename: string): LanguageId | null {
  return BY_EXTENSION[extensionOf(filename)] ?? null;
}

const LOADERS: Readonly<Record<LanguageId, () => Promise<Extension>>> = {
  markdown: () => import('@codemirror/lang-markdown').then((m) => m.markdown()),
  json: () => import('@codemirror/lang-json').then((m) => m.json()),
  javascript: () => import('@codemirror/lang-javascript').then((m) => m.javascript({ jsx: true })),
  typescript: () => import('@codemirror/lang-javascript').then((m) => m.javascript({ jsx: true, typescript: true })),
  python: () => import('@codemirror/lang-python').then((m) => m.python()),
  html: () => import('@codemirror/lang-html').then((m) => m.html()),
  css: () => import('@codemirror/lang-css').then((m) => m.css()),
  yaml: () => import('@codemirror/lang-yaml').then((m) => m.yaml()),
  rust: () => import('@codemirror/lang-rust').then((m) => m.rust()),
  sql: () => import('@codemirror/lang-sql').then((m) => m.sql()),
  go: () => import('@codemirror/lang-go').then((m) => m.go()),
  xml: () => import('@codemirror/lang-xml').then((m) => m.xml()),
  shell: () =>
    Promise.all([import('@codemirror/language'), import('@codemirror/legacy-modes/mode/shell')]).then(([language, mode]) =>
      language.StreamLanguage.define(mode.shell),
    ),
};

type Loaders = Readonly<Record<LanguageId, () => Promise<Extension>>>;

/** Loads each language once and keeps it; a failed load leaves plain text and may be tried again. */
export function languageLoader(loaders: Loaders): (id: LanguageId) => Promise<Extension | null> {
  const loaded = new Map<LanguageId, Promise<Extension | null>>();
  return (id) => {
    const known = loaded.get(id);
    if (known) return known;
    const loading = loaders[id]().catch((error: unknown) => {
      console.error('[code-editor] failed to load language', id, error);
      loaded.delete(id);
      return null;
    });
    loaded.set(id, loading);
    return loading;
  };
}

/** The language's editor support, or null (plain text) when it cannot be loaded. */
export const loadLanguage = languageLoader(LOADERS);

export const LANGUAGE_IDS = Object.keys(LOADERS) as LanguageId[];
