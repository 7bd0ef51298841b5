// What Mail sends to the AI client: the text of a message to summarise, and
// the request that drafts a body from the user's pointers.

/** HTML as plain text: every tag removed, entities of the common kind read, white space runs collapsed. */
export function htmlToText(html: string): string {
  return html
    .replace(/<(script|style)\b[\s\S]*?<\/\1\s*>/gi, ' ')
    .replace(/<[^>]*>/g, ' ')
    .replace(/&nbsp;/gi, ' ')
    .replace(/&lt;/gi, '<')
    .replace(/&gt;/gi, '>')
    .replace(/&quot;/gi, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/gi, '&')
    .replace(/\s+/g, ' ')
    .trim();
}

/** The subject and the body text (else the HTML without its tags). */
export function summaryInput(subject: string, body: { text: string | null; html: string | null }): string {
  const text = body.text?.trim() ? body.text : htmlToText(body.html ?? '');
  return `Subject: ${subject}\n\n${text}`;
}

export const DRAFT_INSTRUCTION =
  'Write the body of an email from these pointers. Output ONLY the email body — no subject line, no preamble, no code fences.';

/** The single user message asking for a body: the pointers, and what is known of the message as context. */
export function draftRequest(pointers: string, context: { subject: string; to: string; answering?: string | undefined }): string {
  const lines = [DRAFT_INSTRUCTION, '', `Pointers: ${pointers}`];
  const subject = context.subject.trim();
  const to = context.to.trim();
  const answering = context.answering?.trim() ?? '';
  if (subject || to || answering) {
    lines.push('', 'Context:');
    if (subject) lines.push(`Subject: ${subject}`);
    if (to) lines.push(`Recipient: ${to}`);
    if (answering) lines.push('This is a reply to:', answering);
  }
  return lines.join('\n');
}

/** The generated text in place of the body, the body as it was kept below it. */
export function bodyWithDraft(generated: string, before: string): string {
  return before.trim() ? `${generated}\n\n${before}` : generated;
}
