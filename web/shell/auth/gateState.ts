// Which screen the sign-in gate shows, and the signed-in facts the desktop
// reads; kept apart from sign-in itself so that the page can paint before
// that code has loaded.
import { create } from 'zustand';
import { DEFAULT_PROVIDERS, type AuthPolicy, type ProviderStatus } from './providers';
import type { AuthSession } from './sessionRecord';

export type GatePhase = 'initialising' | 'backend-unavailable' | 'login' | 'reconnect' | 'signed-in' | 'open';

export interface AuthState {
  phase: GatePhase;
  providers: ProviderStatus;
  gateOn: boolean;
  session: AuthSession | null;
  authPolicy: AuthPolicy;
  loginError: string | null;
}

export const useAuth = create<AuthState>(() => ({
  phase: 'initialising',
  providers: DEFAULT_PROVIDERS,
  gateOn: false,
  session: null,
  authPolicy: DEFAULT_PROVIDERS.authPolicy,
  loginError: null,
}));

