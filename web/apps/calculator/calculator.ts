// The pocket calculator's arithmetic, display rules and keyboard map, free of
// React so that every rule is a plain function of state and action.

export type Operator = '+' | '-' | '*' | '/';

export interface CalculatorState {
  /** The text shown; ERROR marks the error state. */
  display: string;
  /** Left operand waiting for an operator. */
  previous: number | null;
  /** Pending operator. */
  op: Operator | null;
  /** The next digit starts a new number. */
  replaceDisplay: boolean;
  /** Operator and right operand of the last "=", for repeating it. */
  lastOp: Operator | null;
  lastOperand: number | null;
}

export type CalculatorAction =
  | { type: 'digit'; digit: string }
  | { type: 'decimal' }
  | { type: 'operator'; op: Operator }
  | { type: 'equals' }
  | { type: 'clear' }
  | { type: 'negate' }
  | { type: 'percent' }
  | { type: 'backspace' };

export const ERROR = 'Error';
const MAX_DIGITS = 12;

export const INITIAL_STATE: CalculatorState = {
  display: '0',
  previous: null,
  op: null,
  replaceDisplay: false,
  lastOp: null,
  lastOperand: null,
};

/** A decimal digit string and exponent written out without exponent. */
function plainDecimal(digits: string, pointAfter: number): string {
  let text: string;
  if (pointAfter <= 0) text = `0.${'0'.repeat(-pointAfter)}${digits}`;
  else if (pointAfter >= digits.length) text = digits + '0'.repeat(pointAfter - digits.length);
  else text = `${digits.slice(0, pointAfter)}.${digits.slice(pointAfter)}`;
  if (text.includes('.')) text = text.replace(/0+$/, '').replace(/\.$/, '');
  return text;
}

/** How every computed value is shown. */
export function formatNumber(value: number): string {
  if (!Number.isFinite(value)) return ERROR;
  if (value === 0) return '0';
  const magnitude = Math.abs(value);
  if (magnitude < 1e-7 || magnitude >= 1e15) {
    const [mantissa = '', exponent = ''] = value.toExponential(6).split('e');
    const trimmed = mantissa.includes('.') ? mantissa.replace(/0+$/, '').replace(/\.$/, '') : mantissa;
    return `${trimmed}e${exponent}`;
  }
  // toPrecision may itself choose exponent form (below 1e-6); the display
  // never does in this range, so the digits are written out by hand.
  const [mantissa = '', exponentText] = magnitude.toPrecision(11).split('e');
  const exponent = exponentText === undefined ? 0 : Number(exponentText);
  const [whole = '', fraction = ''] = mantissa.split('.');
  const digits = (whole + fraction).replace(/^0+(?=\d)/, '');
  const leadingZeros = (whole + fraction).length - digits.length;
  const text = plainDecimal(digits, whole.length - leadingZeros + exponent);
  return value < 0 ? `-${text}` : text;
}

export function compute(left: number, op: Operator, right: number): number {
  switch (op) {
    case '+':
      return left + right;
    case '-':
      return left - right;
    case '*':
      return left * right;
    case '/':
      return right === 0 ? Number.NaN : left / right;
  }
}

function valueOf(display: string): number {
  const n = Number.parseFloat(display);
  return Number.isNaN(n) ? 0 : n;
}

/** Digits of the display that count towards the limit: no sign, point or leading zeros. */
export function countDigits(display: string): number {
  return display.replace(/[^0-9]/g, '').replace(/^0+/, '').length;
}

export function isError(state: CalculatorState): boolean {
  return state.display === ERROR;
}

/** Whether the user is in the middle of typing a number (clear then only clears it). */
export function isTypingEntry(state: CalculatorState): boolean {
  return !state.replaceDisplay && state.display !== '0' && !isError(state);
}

export function clearLabel(state: CalculatorState): 'C' | 'AC' {
  return isTypingEntry(state) ? 'C' : 'AC';
}

/** The operator key to highlight: pending, while its right operand is not typed yet. */
export function highlightedOperator(state: CalculatorState): Operator | null {
  return state.op !== null && state.replaceDisplay ? state.op : null;
}

function forgetLast(state: CalculatorState): CalculatorState {
  return { ...state, lastOp: null, lastOperand: null };
}

export function reduce(state: CalculatorState, action: CalculatorAction): CalculatorState {
  if (action.type === 'clear') {
    return isTypingEntry(state) ? { ...state, display: '0' } : INITIAL_STATE;
  }
  // The error state stays until it is cleared: a digit does not start anew.
  if (isError(state)) return state;

  switch (action.type) {
    case 'digit': {
      if (state.replaceDisplay) return { ...state, display: action.digit, replaceDisplay: false };
      if (state.display === '0') return { ...state, display: action.digit };
      if (countDigits(state.display) >= MAX_DIGITS) return state;
      return { ...state, display: state.display + action.digit };
    }
    case 'decimal': {
      if (state.replaceDisplay) return { ...state, display: '0.', replaceDisplay: false };
      if (state.display.includes('.')) return state;
      return { ...state, display: `${state.display}.` };
    }
    case 'operator': {
      if (state.op !== null && state.previous !== null && !state.replaceDisplay) {
        const result = compute(state.previous, state.op, valueOf(state.display));
        if (!Number.isFinite(result)) {
          return forgetLast({ ...state, display: ERROR, previous: null, op: null, replaceDisplay: true });
        }
        return forgetLast({ ...state, display: formatNumber(result), previous: result, op: action.op, replaceDisplay: true });
      }
      const keepLeft = state.replaceDisplay && state.previous !== null;
      const previous = keepLeft ? state.previous : valueOf(state.display);
      return forgetLast({ ...state, previous, op: action.op, replaceDisplay: true });
    }
    case 'equals': {
      if (state.op !== null && state.previous !== null) {
        const operand = valueOf(state.display);
        const result = compute(state.previous, state.op, operand);
        return {
          ...state,
          display: formatNumber(result),
          previous: null,
          op: null,
          replaceDisplay: true,
          lastOp: state.op,
          lastOperand: operand,
        };
      }
      if (state.lastOp !== null && state.lastOperand !== null) {
        const result = compute(valueOf(state.display), state.lastOp, state.lastOperand);
        return { ...state, display: formatNumber(result), replaceDisplay: true };
      }
      return { ...state, replaceDisplay: true };
    }
    case 'negate': {
      if (state.display === '0') return state;
      const display = state.display.startsWith('-') ? state.display.slice(1) : `-${state.display}`;
      return { ...state, display };
    }
    case 'percent':
      return { ...state, display: formatNumber(valueOf(state.display) / 100) };
    case 'backspace': {
      if (state.replaceDisplay) return state;
      const shorter = state.display.slice(0, -1);
      return { ...state, display: shorter === '' || shorter === '-' ? '0' : shorter };
    }
  }
}

/** The action of a key pressed while the calculator has focus, or null. */
export function actionForKey(key: string): CalculatorAction | null {
  if (key.length === 1 && key >= '0' && key <= '9') return { type: 'digit', digit: key };
  switch (key) {
    case '.':
    case ',':
      return { type: 'decimal' };
    case '+':
    case '-':
    case '*':
    case '/':
      return { type: 'operator', op: key };
    case '=':
    case 'Enter':
      return { type: 'equals' };
    case 'Backspace':
      return { type: 'backspace' };
    case '%':
      return { type: 'percent' };
    case 'Escape':
    case 'c':
    case 'C':
      return { type: 'clear' };
    default:
      return null;
  }
}

/** Smaller type for longer numbers, so that 12 digits, sign and point fit the window. */
export function displayFontSize(display: string): number {
  if (display.length <= 8) return 44;
  if (display.length <= 11) return 34;
  return 26;
}
