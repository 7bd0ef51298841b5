import { useEffect, useState } from 'react';
import { getBridge } from './bridge';
import { resolveShellMode, type ShellMode } from './shellMode';

export function App() {
  const [mode, setMode] = useState<ShellMode | null>(null);

  useEffect(() => {
    let live = true;
    void resolveShellMode(getBridge()).then((m) => {
      if (live) setMode(m);
    });
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="shell">
      <h1 className="shell__name" data-testid="product-name">
        Orlinde Razadozaz
      </h1>
      <p className="shell__mode">
        Mode: <span data-testid="shell-mode">{mode ?? '…'}</span>
      </p>
    </main>
  );
}
