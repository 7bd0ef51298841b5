// The current one-time code of a secret, refreshed every second.
import { useEffect, useState } from 'react';
import { isValidBase32, secondsLeft, totpCode } from './totp';

export interface TotpView {
  /** Six digits, or null while none is known. */
  code: string | null;
  secondsLeft: number;
  invalid: boolean;
}

export function useTotp(secret: string): TotpView {
  const trimmed = secret.trim();
  const invalid = trimmed !== '' && !isValidBase32(trimmed);
  const [view, setView] = useState<{ secret: string; code: string | null; secondsLeft: number }>({ secret: '', code: null, secondsLeft: 30 });

  useEffect(() => {
    if (!trimmed || invalid) return;
    let alive = true;
    const refresh = () => {
      const now = Date.now();
      totpCode(trimmed, now).then(
        (code) => alive && setView({ secret: trimmed, code, secondsLeft: secondsLeft(now) }),
        () => alive && setView({ secret: trimmed, code: null, secondsLeft: secondsLeft(now) }),
      );
    };
    refresh();
    const timer = window.setInterval(refresh, 1000);
    return () => {
      alive = false;
      window.clearInterval(timer);
    };
  }, [trimmed, invalid]);

  // A code computed for an earlier secret is never shown for this one.
  const current = view.secret === trimmed && !invalid;
  return { code: current ? view.code : null, secondsLeft: view.secondsLeft, invalid };
}

/** "123 456" for six digits; other lengths as they are. */
export function groupedCode(code: string): string {
  return code.length === 6 ? `${code.slice(0, 3)} ${code.slice(3)}` : code;
}
