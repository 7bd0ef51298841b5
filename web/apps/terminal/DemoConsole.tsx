import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { historyDown, historyUp, initialConsole, prompt, submit, type ConsoleState } from './demoConsole';
import { demoTree } from './demoTree';

function createConsoleStore() {
  return createStore<ConsoleState>(() => initialConsole());
}

export function DemoConsole() {
  const [store] = useState(createConsoleStore);
  const state = useStore(store);
  const inputRef = useRef<HTMLInputElement>(null);
  const endRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    inputRef.current?.focus({ preventScroll: true });
  }, []);
  useLayoutEffect(() => {
    endRef.current?.scrollIntoView({ block: 'end' });
  }, [state.lines]);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    const change = e.key === 'Enter' ? (s: ConsoleState) => submit(s, demoTree) : e.key === 'ArrowUp' ? historyUp : e.key === 'ArrowDown' ? historyDown : null;
    if (!change) return;
    e.preventDefault();
    store.setState(change(store.getState()), true);
  };

  return (
    <div className="ow-term ow-term--demo" data-testid="terminal-demo" onMouseUp={() => {
      // A click puts the caret back on the input line, unless text was selected.
      if (!window.getSelection()?.toString()) inputRef.current?.focus({ preventScroll: true });
    }}>
      <div className="ow-term__lines">
        {state.lines.map((line, i) => (
          <div key={i} className="ow-term__line">
            {line}
          </div>
        ))}
        <label className="ow-term__input-line">
          <span className="ow-term__prompt">{prompt(state.cwd)}</span>
          <input
            ref={inputRef}
            className="ow-term__input"
            value={state.input}
            onChange={(e) => store.setState({ input: e.target.value, historyIndex: -1 })}
            onKeyDown={onKeyDown}
            spellCheck={false}
            autoComplete="off"
            autoCapitalize="off"
            aria-label="Command"
            data-testid="terminal-input"
          />
        </label>
        <div ref={endRef} />
      </div>
    </div>
  );
}
