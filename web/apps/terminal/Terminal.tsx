import { lazy, Suspense } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { isNativeShell } from '../../shell/bridge';
import { DemoConsole } from './DemoConsole';
import './terminal.css';

// The emulator is a large library; a plain browser, which shows the
// demonstration console instead, never loads it.
const NativeTerminal = lazy(() => import('./NativeTerminal'));

export default function Terminal(_props: AppViewProps) {
  if (!isNativeShell()) return <DemoConsole />;
  return (
    <Suspense fallback={<div className="ow-term" />}>
      <NativeTerminal />
    </Suspense>
  );
}
