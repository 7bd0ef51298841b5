import { describe, expect, it } from 'vitest';
import { mailErrorText } from './mailErrors';

describe('mail failures as the user reads them', () => {
  it.each([
    [
      'IMAP connect to localhost:49181 failed: Connection refused (os error 111)',
      "Could not connect to the mail server localhost:49181 (connection refused). Check that you are online and that the account's server in Settings → Accounts is right.",
    ],
    [
      'IMAP login failed: NO [AUTHENTICATIONFAILED] Authentication failed.',
      "The mail server did not accept the sign-in (NO [AUTHENTICATIONFAILED] Authentication failed.). Check the account's user name and password in Settings → Accounts.",
    ],
    [
      'SMTP send failed: 535 5.7.8 Authentication credentials invalid',
      "The outgoing mail server did not accept the sign-in (535 5.7.8 Authentication credentials invalid). Check the account's user name and password in Settings → Accounts.",
    ],
    // Other failures keep their words, less the system's error number.
    ['SMTP send failed: 550 mailbox unavailable', 'SMTP send failed: 550 mailbox unavailable'],
    ['failed to open: Permission denied (os error 13)', 'failed to open: Permission denied'],
    ['No outgoing mail (SMTP) account is configured.', 'No outgoing mail (SMTP) account is configured.'],
  ])('%s', (raw, shown) => {
    expect(mailErrorText(raw)).toBe(shown);
  });
});
