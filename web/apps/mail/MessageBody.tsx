// The reader's body: HTML only through the shared untrusted-HTML frame (no
// script, no styles reaching the desktop, remote content only when the user
// allows it for this message); otherwise the text part.
import { UntrustedHtmlFrame } from '../../shell/ui/UntrustedHtmlFrame';
import type { MessageDetail } from './mailModel';

export function MessageBody({ message }: { message: MessageDetail }) {
  const { text, html } = message.body;
  if (html) {
    return <UntrustedHtmlFrame html={html} title={message.subject || 'Message'} contentNoun="message" className="ow-mail__html" />;
  }
  if (text === null) return null;
  return (
    <div className="ow-mail__text-scroll">
      <pre className="ow-mail__body" data-testid="mail-body">
        {text}
      </pre>
    </div>
  );
}
