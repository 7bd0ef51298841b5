// The AI features of Mail: a summary of the open message and a body drafted
// from the user's pointers, both only where a model is there for the app.
import { useEffect, useRef, useState } from 'react';
import { ai } from '../../shell/sdk';
import { bodyWithDraft, draftRequest, summaryInput } from './aiText';
import type { MessageDetail } from './mailModel';

const APP_ID = 'mail';

function failure(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : fallback;
}

/** "✨ Summarize" for the open message, and the summary once it is there. */
export function AiSummary({ message }: { message: MessageDetail }) {
  const [state, setState] = useState<{ busy: boolean; summary: string | null; error: string | null }>({ busy: false, summary: null, error: null });
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  async function summarize() {
    setState({ busy: true, summary: null, error: null });
    try {
      const summary = await ai.summarize(summaryInput(message.subject, message.body), APP_ID);
      if (live.current) setState({ busy: false, summary: summary.trim(), error: null });
    } catch (e) {
      if (live.current) setState({ busy: false, summary: null, error: failure(e, 'Could not summarize') });
    }
  }
  return (
    <div className="ow-mail__ai" data-testid="mail-ai-summary">
      <button type="button" disabled={state.busy} onClick={() => void summarize()}>
        {state.busy ? '✨ Summarizing…' : '✨ Summarize'}
      </button>
      {state.summary !== null && (
        <section className="ow-mail__ai-summary" aria-label="AI summary">
          <h3>AI summary</h3>
          <p>{state.summary}</p>
        </section>
      )}
      {state.error && (
        <p className="ow-mail__error" role="alert">
          {state.error}
        </p>
      )}
    </div>
  );
}

/**
 * "Draft with AI": pointers in, a body out. The generated text replaces the
 * body, with the body as it was kept below it. "Stop" drops the pending answer.
 */
export function AiDraft({
  context,
  body,
  onBody,
}: {
  context: { subject: string; to: string; answering?: string | undefined };
  body: string;
  onBody: (next: string) => void;
}) {
  const [open, setOpen] = useState(false);
  const [pointers, setPointers] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const request = useRef(0);
  useEffect(
    () => () => {
      request.current += 1;
    },
    [],
  );

  async function generate() {
    const id = (request.current += 1);
    const before = body;
    setBusy(true);
    setError(null);
    try {
      const answer = await ai.chat({ messages: [{ role: 'user', content: draftRequest(pointers, context) }] }, APP_ID);
      if (id !== request.current) return;
      onBody(bodyWithDraft(answer.content.trim(), before));
    } catch (e) {
      if (id === request.current) setError(failure(e, 'AI generation failed.'));
    } finally {
      if (id === request.current) setBusy(false);
    }
  }

  if (!open) {
    return (
      <button type="button" onClick={() => setOpen(true)}>
        ✨ Draft with AI
      </button>
    );
  }
  return (
    <div className="ow-mail__ai-draft" data-testid="mail-ai-draft">
      <textarea
        aria-label="Pointers"
        placeholder="What should the message say?"
        value={pointers}
        autoFocus
        onChange={(e) => setPointers(e.target.value)}
      />
      {busy ? (
        <button
          type="button"
          onClick={() => {
            request.current += 1;
            setBusy(false);
          }}
        >
          Stop
        </button>
      ) : (
        <button type="button" disabled={pointers.trim() === ''} onClick={() => void generate()}>
          Generate
        </button>
      )}
      <button
        type="button"
        aria-label="Close AI drafting"
        onClick={() => {
          request.current += 1;
          setBusy(false);
          setOpen(false);
        }}
      >
        ✕
      </button>
      {error && (
        <p className="ow-mail__error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
