// The reader's body. Message HTML is someone else's markup: it is never put
// into the desktop page. Until the shared untrusted-HTML frame is in place the
// reader shows the text part, or the HTML's text read through an inert parser
// (DOMParser runs no script and loads nothing).
import type { MessageDetail } from './mailModel';

export function htmlToText(html: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  doc.querySelectorAll('script, style, head, title').forEach((el) => el.remove());
  return (doc.body?.innerText ?? doc.body?.textContent ?? '').replace(/\n{3,}/g, '\n\n').trim();
}

export function MessageBody({ message }: { message: MessageDetail }) {
  const { text, html } = message.body;
  const shown = text && text.trim() !== '' ? text : html ? htmlToText(html) : null;
  if (shown === null) return null;
  return (
    <pre className="ow-mail__body" data-testid="mail-body">
      {shown}
    </pre>
  );
}
