// One calculator per window: the store lives as long as the window's view.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { INITIAL_STATE, reduce, type CalculatorAction, type CalculatorState } from './calculator';

export interface CalculatorStore extends CalculatorState {
  dispatch(action: CalculatorAction): void;
}

export function createCalculatorStore(): StoreApi<CalculatorStore> {
  return createStore<CalculatorStore>((set) => ({
    ...INITIAL_STATE,
    dispatch: (action) => set((s) => reduce(s, action)),
  }));
}
