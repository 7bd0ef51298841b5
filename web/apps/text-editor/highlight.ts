// The two highlight palettes and the editor's look, light and dark.
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import type { Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { tags as t } from '@lezer/highlight';

interface Palette {
  keyword: string;
  atom: string;
  string: string;
  variable: string;
  function: string;
  comment: string;
  type: string;
  operator: string;
  link: string;
  invalid: string;
}

const LIGHT: Palette = {
  keyword: '#9b2393',
  atom: '#1c00cf',
  string: '#c41a16',
  variable: '#0f172a',
  function: '#326d74',
  comment: '#5d6c79',
  type: '#0f5d6b',
  operator: '#0f172a',
  link: '#0066cc',
  invalid: '#dc2626',
};

const DARK: Palette = {
  keyword: '#ff7ab2',
  atom: '#d0bcff',
  string: '#ff8170',
  variable: '#e0e0ea',
  function: '#67d2c4',
  comment: '#7c8694',
  type: '#5fc4d8',
  operator: '#c8c8d0',
  link: '#67aaff',
  invalid: '#ff5b5b',
};

function highlightStyle(p: Palette): HighlightStyle {
  return HighlightStyle.define([
    { tag: [t.keyword, t.heading], color: p.keyword, fontWeight: 'bold' },
    { tag: [t.atom, t.bool, t.special(t.variableName), t.number, t.literal], color: p.atom },
    { tag: [t.string, t.special(t.string), t.regexp], color: p.string },
    { tag: [t.variableName, t.propertyName], color: p.variable },
    { tag: [t.function(t.variableName), t.function(t.propertyName)], color: p.function },
    { tag: t.comment, color: p.comment, fontStyle: 'italic' },
    { tag: [t.typeName, t.className, t.namespace], color: p.type },
    { tag: [t.operator, t.punctuation, t.bracket], color: p.operator },
    { tag: [t.link, t.url], color: p.link, textDecoration: 'underline' },
    { tag: t.invalid, color: p.invalid },
    { tag: t.emphasis, fontStyle: 'italic' },
    { tag: t.strong, fontWeight: 'bold' },
    { tag: t.strikethrough, textDecoration: 'line-through' },
  ]);
}

const LIGHT_STYLE = highlightStyle(LIGHT);
const DARK_STYLE = highlightStyle(DARK);

const FONT = 'Consolas, "Cascadia Mono", Menlo, "SF Mono", "Courier New", monospace';

function chrome(dark: boolean): Extension {
  return EditorView.theme(
    {
      '&': { height: '100%', fontSize: '13px', color: 'var(--text-primary)', backgroundColor: 'var(--editor-bg)' },
      '.cm-scroller': { fontFamily: FONT, lineHeight: '1.5' },
      '.cm-content': { caretColor: 'var(--text-primary)' },
      '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--text-primary)' },
      '.cm-gutters': { backgroundColor: 'var(--editor-gutter)', color: 'var(--editor-line-number)', borderRight: '1px solid var(--border-subtle)' },
      '.cm-activeLine': { backgroundColor: dark ? '#ffffff0d' : '#0000000a' },
      '.cm-activeLineGutter': { backgroundColor: dark ? '#ffffff14' : '#0000000f', color: 'var(--text-primary)' },
      '&.cm-focused .cm-selectionBackground, .cm-selectionBackground, ::selection': { backgroundColor: dark ? '#3b82f659' : '#2563eb33' },
      '.cm-selectionMatch': { backgroundColor: dark ? '#fbbf2433' : '#fde68a99' },
      '.cm-panels': { backgroundColor: 'var(--editor-toolbar)', color: 'var(--text-primary)' },
      '.cm-panels.cm-panels-top': { borderBottom: '1px solid var(--border-subtle)' },
      '.cm-textfield': { backgroundColor: 'var(--input-bg)', border: '1px solid var(--input-border)', color: 'var(--text-primary)' },
      '.cm-button': { backgroundImage: 'none', backgroundColor: 'var(--button-bg)', color: 'var(--button-text)', border: '1px solid var(--border-primary)' },
      '.cm-tooltip': { backgroundColor: 'var(--surface-menu)', color: 'var(--text-primary)', border: '1px solid var(--border-primary)' },
      '.cm-foldPlaceholder': { backgroundColor: 'var(--surface-tertiary)', border: 'none', color: 'var(--text-secondary)' },
    },
    { dark },
  );
}

export function editorLook(dark: boolean): Extension {
  return [chrome(dark), syntaxHighlighting(dark ? DARK_STYLE : LIGHT_STYLE)];
}
