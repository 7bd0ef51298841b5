// The AI writing aids' texts: what each action asks for, and how a generated
// letter becomes paragraphs (always as text, never as markup).

export type AiAction = 'improve' | 'fix' | 'shorten' | 'expand' | 'continue';

export const AI_ACTIONS: { id: AiAction; label: string; instruction: string }[] = [
  { id: 'improve', label: 'Improve writing', instruction: 'Rewrite the following text to be clearer and more polished. Output only the rewritten text, with no preamble:' },
  { id: 'fix', label: 'Fix spelling & grammar', instruction: 'Correct the spelling and grammar in the following text. Output only the corrected text, with no preamble:' },
  { id: 'shorten', label: 'Make concise', instruction: 'Make the following text more concise. Output only the result, with no preamble:' },
  { id: 'expand', label: 'Expand', instruction: 'Expand the following text with more detail. Output only the result, with no preamble:' },
  { id: 'continue', label: 'Continue writing', instruction: 'Continue the following text naturally. Output only the continuation, with no preamble:' },
];

export const LETTER_INSTRUCTION = 'Write a complete letter based on these instructions. Output only the letter text — no preamble, no markdown:';

export function aiRequestText(action: AiAction, input: string): string {
  const entry = AI_ACTIONS.find((a) => a.id === action)!;
  return `${entry.instruction}\n\n${input}`;
}

export function letterRequestText(instructions: string): string {
  return `${LETTER_INSTRUCTION}\n\n${instructions.trim()}`;
}

export interface TextContent {
  type: string;
  text?: string;
  content?: TextContent[];
}

/** Text as inline content: line breaks become hard breaks. */
export function inlineText(text: string): TextContent[] {
  const out: TextContent[] = [];
  text.split('\n').forEach((line, i) => {
    if (i > 0) out.push({ type: 'hardBreak' });
    if (line !== '') out.push({ type: 'text', text: line });
  });
  return out;
}

/** A generated letter as paragraphs: split at blank lines, single line breaks kept as hard breaks. Text only, never markup. */
export function letterParagraphs(text: string): TextContent[] {
  return text
    .replace(/\r\n?/g, '\n')
    .split(/\n{2,}/)
    .map((p) => p.trim())
    .filter((p) => p !== '')
    .map((p) => ({ type: 'paragraph', content: inlineText(p) }));
}
