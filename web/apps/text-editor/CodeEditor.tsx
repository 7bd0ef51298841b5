// CodeMirror inside the window, following the store: it takes a new document
// when one is loaded, reports every edit, and follows the file's language,
// the word wrap switch and the theme.
import { autocompletion, closeBrackets, closeBracketsKeymap } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { bracketMatching, foldGutter, foldKeymap, indentOnInput } from '@codemirror/language';
import { highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { Compartment, EditorState, type Extension } from '@codemirror/state';
import { drawSelection, dropCursor, EditorView, highlightActiveLine, highlightActiveLineGutter, highlightSpecialChars, keymap, lineNumbers } from '@codemirror/view';
import { useEffect, useRef } from 'react';
import { useStore } from 'zustand';
import type { StoreApi } from 'zustand/vanilla';
import { useDarkTheme } from '../../shell/ui/useDarkTheme';
import type { EditorStore } from './editorStore';
import { editorLook } from './highlight';
import { languageOf, loadLanguage } from './languages';

interface Props {
  store: StoreApi<EditorStore>;
  onSave(): void;
  onSaveAs(): void;
}

export function CodeEditor({ store, onSave, onSaveAs }: Props) {
  const hostRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const compartments = useRef({ language: new Compartment(), wrap: new Compartment(), look: new Compartment() }).current;
  const actions = useRef({ onSave, onSaveAs });
  actions.current = { onSave, onSaveAs };

  const loadId = useStore(store, (s) => s.loadId);
  const filename = useStore(store, (s) => s.filename);
  const wordWrap = useStore(store, (s) => s.wordWrap);
  const dark = useDarkTheme();

  const settings = useRef({ wordWrap, dark });
  settings.current = { wordWrap, dark };

  // A new document gets a fresh state: its own undo history, no old selection.
  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const extensions: Extension[] = [
      lineNumbers(),
      highlightActiveLineGutter(),
      highlightSpecialChars(),
      history(),
      foldGutter(),
      drawSelection(),
      dropCursor(),
      EditorState.allowMultipleSelections.of(true),
      indentOnInput(),
      bracketMatching(),
      closeBrackets(),
      autocompletion(),
      highlightActiveLine(),
      highlightSelectionMatches(),
      search({ top: true }),
      keymap.of([
        { key: 'Mod-s', preventDefault: true, run: () => (actions.current.onSave(), true) },
        { key: 'Mod-Shift-s', preventDefault: true, run: () => (actions.current.onSaveAs(), true) },
        ...closeBracketsKeymap,
        ...defaultKeymap,
        ...searchKeymap,
        ...historyKeymap,
        ...foldKeymap,
        indentWithTab,
      ]),
      compartments.language.of([]),
      compartments.wrap.of(settings.current.wordWrap ? EditorView.lineWrapping : []),
      compartments.look.of(editorLook(settings.current.dark)),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) store.getState().edited(update.state.doc);
      }),
    ];
    const state = EditorState.create({ doc: store.getState().doc, extensions });
    if (viewRef.current) {
      viewRef.current.setState(state);
    } else {
      viewRef.current = new EditorView({ state, parent: host });
    }
  }, [loadId, store, compartments]);

  useEffect(
    () => () => {
      viewRef.current?.destroy();
      viewRef.current = null;
    },
    [],
  );

  useEffect(() => {
    viewRef.current?.dispatch({ effects: compartments.wrap.reconfigure(wordWrap ? EditorView.lineWrapping : []) });
  }, [wordWrap, loadId, compartments]);

  useEffect(() => {
    viewRef.current?.dispatch({ effects: compartments.look.reconfigure(editorLook(dark)) });
  }, [dark, loadId, compartments]);

  useEffect(() => {
    const id = languageOf(filename);
    let current = true;
    const apply = (support: Extension) => {
      if (current) viewRef.current?.dispatch({ effects: compartments.language.reconfigure(support) });
    };
    if (id === null) apply([]);
    else void loadLanguage(id).then((support) => apply(support ?? []));
    return () => {
      current = false;
    };
  }, [filename, loadId, compartments]);

  return <div ref={hostRef} className="ow-te__editor" data-testid="code-editor" />;
}
