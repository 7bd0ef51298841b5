// The Assistant's conversation list, its model bar with the system prompt,
// and the thread of messages: views over the state AiChatApp keeps.
import { useState, type RefObject } from 'react';
import { MarkdownStream } from '../../shell/ui/MarkdownLite';
import type { groupModels } from './assistant';
import { DEFAULT_SYSTEM_PROMPT, type AssistantMessage, type Conversation } from './conversations';

/** Past this length a reply keeps a set width: sizing it to its text would measure all of it on every change. */
const LONG_REPLY_CHARS = 1500;

export function ConversationList(props: { conversations: Conversation[]; activeId: string | null; onOpen(c: Conversation | null): void; onRemove(id: string): void }) {
  return (
    <aside className="ow-ai__side" aria-label="Conversations">
      <button type="button" className="ow-ai__primary" onClick={() => props.onOpen(null)}>
        + New
      </button>
      <ul>
        {props.conversations.map((c) => (
          <li key={c.id} className={c.id === props.activeId ? 'is-active' : undefined}>
            <button type="button" className="ow-ai__conv" onClick={() => props.onOpen(c)}>
              {c.title}
            </button>
            <button type="button" className="ow-ai__icon" aria-label={`Delete ${c.title}`} onClick={() => props.onRemove(c.id)}>
              ×
            </button>
          </li>
        ))}
      </ul>
    </aside>
  );
}

export function ModelBar(props: {
  groups: ReturnType<typeof groupModels>;
  model: string;
  onModel(model: string): void;
  canClear: boolean;
  onClear(): void;
  systemPrompt: string;
  onSystemPrompt(text: string): void;
}) {
  const [showPrompt, setShowPrompt] = useState(false);
  const { groups } = props;
  return (
    <>
      <header className="ow-ai__bar">
        <select aria-label="Select AI model" value={props.model} onChange={(e) => props.onModel(e.target.value)} disabled={!groups.length}>
          {groups.length ? (
            groups.map((g) => (
              <optgroup key={g.label} label={g.label}>
                {g.models.map((m) => (
                  <option key={m.modelId} value={m.modelId}>
                    {m.displayName || m.modelId}
                  </option>
                ))}
              </optgroup>
            ))
          ) : (
            <option value="">No models available</option>
          )}
        </select>
        <button type="button" className="ow-ai__icon" aria-label="System prompt" aria-expanded={showPrompt} onClick={() => setShowPrompt((v) => !v)}>
          ⚙
        </button>
        <button type="button" onClick={props.onClear} disabled={!props.canClear}>
          Clear
        </button>
      </header>
      {showPrompt && (
        <div className="ow-ai__prompt">
          <label>
            System prompt
            <textarea value={props.systemPrompt} rows={3} onChange={(e) => props.onSystemPrompt(e.target.value)} />
          </label>
          <button type="button" onClick={() => props.onSystemPrompt(DEFAULT_SYSTEM_PROMPT)}>
            Reset to default
          </button>
        </div>
      )}
    </>
  );
}

export function Thread(props: { listRef: RefObject<HTMLDivElement | null>; messages: AssistantMessage[]; streamingId: string | null }) {
  return (
    <div className="ow-ai__messages" ref={props.listRef}>
      <div className="ow-ai__thread" aria-live="polite">
        {props.messages.map((m) => (
          <div
            key={m.id}
            className={`ow-ai__msg ow-ai__msg--${m.role}${m.error ? ' is-error' : ''}${m.content.length > LONG_REPLY_CHARS ? ' is-long' : ''}`}
            data-streaming={m.id === props.streamingId || undefined}
          >
            {m.role === 'assistant' && !m.error ? <MarkdownStream source={m.content} live={m.id === props.streamingId} /> : <div className="ow-ai__plain">{m.content}</div>}
          </div>
        ))}
      </div>
    </div>
  );
}
