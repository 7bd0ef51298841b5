import { describe, expect, it } from 'vitest';
import { bodyWithDraft, draftRequest, htmlToText, summaryInput } from './aiText';

describe('text for the AI client', () => {
  it.each([
    ['<p>Hi&nbsp;<b>Bo</b></p><script>x()</script><style>p{}</style>', 'Hi Bo'],
    ['a &lt;b&gt; &amp;amp; &quot;c&quot;', 'a <b> &amp; "c"'],
    ['', ''],
  ])('strips %j', (html, text) => {
    expect(htmlToText(html)).toBe(text);
  });

  it('summarises the text body, else the HTML without tags', () => {
    expect(summaryInput('Plans', { text: 'Shall we?', html: '<p>x</p>' })).toBe('Subject: Plans\n\nShall we?');
    expect(summaryInput('Plans', { text: '  ', html: '<p>Shall <i>we</i>?</p>' })).toBe('Subject: Plans\n\nShall we ?');
  });

  it.each([
    [{ subject: '', to: '' }, ''],
    [{ subject: ' Re: Plans ', to: 'ann@x.test', answering: 'Shall we?' }, '\n\nContext:\nSubject: Re: Plans\nRecipient: ann@x.test\nThis is a reply to:\nShall we?'],
    [{ subject: '', to: 'bo@x.test', answering: '  ' }, '\n\nContext:\nRecipient: bo@x.test'],
  ])('drafts with context %j', (context, tail) => {
    expect(draftRequest('say yes, Friday', context)).toBe(
      `Write the body of an email from these pointers. Output ONLY the email body — no subject line, no preamble, no code fences.\n\nPointers: say yes, Friday${tail}`,
    );
  });

  it('puts the draft above a body that was not blank', () => {
    expect(bodyWithDraft('Yes.', '')).toBe('Yes.');
    expect(bodyWithDraft('Yes.', ' \n')).toBe('Yes.');
    expect(bodyWithDraft('Yes.', '\n\n-- \nAnn')).toBe('Yes.\n\n\n\n-- \nAnn');
  });
});
