// The AI tab: edits of the selected text and a panel that writes a whole
// letter. Answers go into the document as text, never as markup.
import type { Editor } from '@tiptap/react';
import { useRef, useState } from 'react';
import { ai } from '../../shell/sdk';
import { Dialog } from '../../shell/ui/Dialog';
import { AI_ACTIONS, aiRequestText, inlineText, letterParagraphs, letterRequestText, type AiAction } from './aiText';
import { APP_ID, useLettersStore } from './lettersStore';

function message(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : fallback;
}

export function AiTab({ editor, onWriteLetter }: { editor: Editor; onWriteLetter(): void }) {
  const [busy, setBusy] = useState(false);
  const store = useLettersStore.getState;

  const run = async (action: AiAction) => {
    const { from, to, empty } = editor.state.selection;
    const doc = editor.state.doc;
    const selected = empty ? '' : doc.textBetween(from, to, '\n').trim();
    const input = action === 'continue' ? selected || doc.textBetween(0, doc.content.size, '\n').slice(-2000).trim() : selected;
    if (!input) {
      store().showError(action === 'continue' ? 'Write or select some text first.' : 'Select some text first.');
      return;
    }
    setBusy(true);
    store().showInfo('Thinking…');
    try {
      const answer = (await ai.draft(aiRequestText(action, input), APP_ID)).trim();
      if (action === 'continue') {
        editor.chain().focus().insertContent([{ type: 'text', text: ' ' }, ...inlineText(answer)]).run();
        store().showInfo('Inserted AI continuation.');
      } else {
        editor.chain().focus().insertContentAt({ from, to }, inlineText(answer)).run();
        store().showInfo('Applied AI edit.');
      }
    } catch (e) {
      store().showError(message(e, 'AI request failed.'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <select
        aria-label="AI writing aids"
        value=""
        disabled={busy}
        onChange={(e) => {
          const action = e.target.value as AiAction;
          if (action) void run(action);
        }}
      >
        <option value="">{busy ? '✨ …' : '✨ AI'}</option>
        {AI_ACTIONS.map((a) => (
          <option key={a.id} value={a.id}>{a.label}</option>
        ))}
      </select>
      <button type="button" onClick={onWriteLetter}>✍️ Write a letter with AI</button>
    </>
  );
}

export function LetterWriter({ editor, onClose }: { editor: Editor; onClose(): void }) {
  const [instructions, setInstructions] = useState('');
  const [result, setResult] = useState('');
  const [streaming, setStreaming] = useState(false);
  const request = useRef(0);
  const store = useLettersStore.getState;

  const generate = async () => {
    const id = ++request.current;
    setStreaming(true);
    setResult('');
    try {
      const answer = await ai.chat({ messages: [{ role: 'user', content: letterRequestText(instructions) }] }, APP_ID);
      if (request.current === id) setResult(answer.content);
    } catch (e) {
      if (request.current === id) store().showError(message(e, 'AI generation failed.'));
    } finally {
      if (request.current === id) setStreaming(false);
    }
  };
  const stop = () => {
    request.current++;
    setStreaming(false);
  };
  const insert = () => {
    editor.chain().focus().insertContent(letterParagraphs(result)).run();
    onClose();
    store().showInfo('Inserted AI letter.');
  };

  return (
    <Dialog
      title="✍️ Write a letter with AI"
      onClose={() => (stop(), onClose())}
      className="ow-letters__dialog ow-letters__writer"
      buttons={
        <>
          {streaming ? (
            <button type="button" onClick={stop}>Stop</button>
          ) : (
            <button type="button" onClick={onClose}>Close</button>
          )}
          {result !== '' && !streaming && <button type="button" onClick={insert}>Insert into letter</button>}
          <button type="button" className="is-primary" disabled={instructions.trim() === '' || streaming} onClick={() => void generate()}>
            {streaming ? 'Writing…' : result !== '' ? 'Regenerate' : 'Generate'}
          </button>
        </>
      }
    >
        <textarea
          rows={3}
          aria-label="Instructions"
          placeholder="For example: a polite letter to my landlord asking to fix the heating by next week"
          value={instructions}
          onChange={(e) => setInstructions(e.target.value)}
        />
        {result !== '' && <div className="ow-letters__writer-result">{result}</div>}
    </Dialog>
  );
}
