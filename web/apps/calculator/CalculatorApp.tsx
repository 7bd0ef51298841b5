import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useStore } from 'zustand';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { actionForKey, clearLabel, displayFontSize, highlightedOperator, type CalculatorAction, type Operator } from './calculator';
import { createCalculatorStore } from './calculatorStore';
import './calculator.css';

interface Key {
  label: string;
  name: string;
  action: CalculatorAction;
  kind: 'digit' | 'function' | 'operator';
  wide?: boolean;
}

const digit = (d: string): Key => ({ label: d, name: d, action: { type: 'digit', digit: d }, kind: 'digit' });
const operator = (label: string, name: string, op: Operator): Key => ({ label, name, action: { type: 'operator', op }, kind: 'operator' });

// The clear key's label depends on the state and is filled in when drawn.
const CLEAR: Key = { label: '', name: 'Clear', action: { type: 'clear' }, kind: 'function' };

const ROWS: Key[][] = [
  [CLEAR, { label: '±', name: 'Change sign', action: { type: 'negate' }, kind: 'function' }, { label: '%', name: 'Percent', action: { type: 'percent' }, kind: 'function' }, operator('÷', 'Divide', '/')],
  [digit('7'), digit('8'), digit('9'), operator('×', 'Multiply', '*')],
  [digit('4'), digit('5'), digit('6'), operator('−', 'Subtract', '-')],
  [digit('1'), digit('2'), digit('3'), operator('+', 'Add', '+')],
  [{ ...digit('0'), wide: true }, { label: '.', name: 'Decimal point', action: { type: 'decimal' }, kind: 'digit' }, { label: '=', name: 'Equals', action: { type: 'equals' }, kind: 'operator' }],
];

export default function CalculatorApp(_props: AppViewProps) {
  const [store] = useState(createCalculatorStore);
  const state = useStore(store);
  const rootRef = useRef<HTMLDivElement>(null);

  // Typing goes straight to the calculator once its window opens.
  useEffect(() => {
    rootRef.current?.focus({ preventScroll: true });
  }, []);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    // A focused key is pressed with Enter like any button, not taken as "=".
    if (e.key === 'Enter' && e.target instanceof HTMLButtonElement) return;
    const action = actionForKey(e.key);
    if (!action) return;
    e.preventDefault();
    state.dispatch(action);
  };

  const highlighted = highlightedOperator(state);

  return (
    <div ref={rootRef} className="ow-calc no-select" tabIndex={0} onKeyDown={onKeyDown} data-testid="calculator">
      <output className="ow-calc__display" aria-live="polite" aria-label="Display" data-testid="calculator-display" style={{ fontSize: displayFontSize(state.display) }}>
        {state.display}
      </output>
      <div className="ow-calc__keys">
        {ROWS.flat().map((key) => {
          const label = key === CLEAR ? clearLabel(state) : key.label;
          const active = key.action.type === 'operator' && key.action.op === highlighted;
          const className = ['ow-calc__key', `ow-calc__key--${key.kind}`, key.wide ? 'ow-calc__key--wide' : '', active ? 'ow-calc__key--active' : '']
            .filter(Boolean)
            .join(' ');
          return (
            <button
              key={key.name}
              type="button"
              className={className}
              aria-label={key === CLEAR ? (label === 'C' ? 'Clear entry' : 'All clear') : key.name}
              aria-pressed={key.kind === 'operator' && key.action.type === 'operator' ? active : undefined}
              // Clicks keep the focus on the calculator so that typing goes on working.
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => state.dispatch(key.action)}
            >
              {label}
            </button>
          );
        })}
      </div>
    </div>
  );
}
