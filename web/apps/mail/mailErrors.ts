// The mail commands' failures as a desktop program words them: what went
// wrong, and where to look, instead of the protocol layer's own text.
const ACCOUNTS = 'Settings → Accounts';

/** The cause without the system's error number, with a lower-case start to follow a colon. */
function cause(text: string): string {
  const bare = text.replace(/\s*\(os error \d+\)\s*$/, '').trim();
  return /^[A-Z][a-z]/.test(bare) ? bare[0]!.toLowerCase() + bare.slice(1) : bare;
}

const AUTH = /auth|login|credential|password|535|534|530/i;

export function mailErrorText(text: string): string {
  const connect = /^IMAP connect to (.+?) failed: (.*)$/s.exec(text);
  if (connect) {
    return `Could not connect to the mail server ${connect[1]} (${cause(connect[2]!)}). Check that you are online and that the account's server in ${ACCOUNTS} is right.`;
  }
  const login = /^IMAP login failed: (.*)$/s.exec(text);
  if (login) {
    return `The mail server did not accept the sign-in (${cause(login[1]!)}). Check the account's user name and password in ${ACCOUNTS}.`;
  }
  const send = /^SMTP (?:send|relay setup|STARTTLS setup) failed: (.*)$/s.exec(text);
  if (send && AUTH.test(send[1]!)) {
    return `The outgoing mail server did not accept the sign-in (${cause(send[1]!)}). Check the account's user name and password in ${ACCOUNTS}.`;
  }
  return text.replace(/\s*\(os error \d+\)/g, '');
}
