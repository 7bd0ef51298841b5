// What the Assistant sends and offers: the request of one turn, and the model
// menu grouped by where a model's cost falls.
import type { ChatMessage, ModelEntry, ModelSource } from '../../shell/sdk';
import { promptWithFiles, type TextAttachment } from './attachments';
import type { AssistantMessage } from './conversations';

export const ATTACHMENTS_ONLY_TEXT = 'Please review the attached file(s).';

const GROUPS: ReadonlyArray<{ source: ModelSource; label: string }> = [
  { source: 'personal', label: 'My key' },
  { source: 'company', label: 'Company' },
  { source: 'local', label: 'Local (free)' },
];

/** Models by source, in menu order; a model id appears only under its first source. */
export function groupModels(models: readonly ModelEntry[]): Array<{ label: string; models: ModelEntry[] }> {
  const seen = new Set<string>();
  const bySource = new Map<ModelSource, ModelEntry[]>();
  for (const model of models) {
    if (seen.has(model.modelId)) continue;
    seen.add(model.modelId);
    const source: ModelSource = model.source === 'personal' || model.source === 'local' ? model.source : 'company';
    bySource.set(source, [...(bySource.get(source) ?? []), model]);
  }
  return GROUPS.filter((g) => bySource.has(g.source)).map((g) => ({ label: g.label, models: bySource.get(g.source)! }));
}

/** The messages of one turn: the system prompt, the earlier turns that did not fail, and the new one. */
export function turnMessages(
  systemPrompt: string,
  history: readonly AssistantMessage[],
  userText: string,
  files: readonly TextAttachment[],
  images: readonly string[],
): ChatMessage[] {
  const earlier: ChatMessage[] = history.filter((m) => !m.error).map((m) => ({ role: m.role, content: m.content }));
  const last: ChatMessage = { role: 'user', content: promptWithFiles(userText, files), ...(images.length ? { images: [...images] } : {}) };
  return [{ role: 'system', content: systemPrompt }, ...earlier, last];
}
