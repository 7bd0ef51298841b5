// Whether the AI gateway is there for an app: its health probe answers and it
// lists at least one model for the app. Apps show their AI aids only then.
import { useEffect, useState } from 'react';
import { ai } from '../sdk';

export function useAiAvailable(appId: string): boolean {
  const [available, setAvailable] = useState(false);
  useEffect(() => {
    let live = true;
    ai.availability(appId).then(
      (state) => live && setAvailable(state.ready),
      () => live && setAvailable(false),
    );
    return () => {
      live = false;
    };
  }, [appId]);
  return available;
}
