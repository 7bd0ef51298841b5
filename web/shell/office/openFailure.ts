// What a user reads when a document cannot be opened. The file layer reports
// causes as a program would ("Failed to read file /home/user/a.owsheet:
// Permission denied (os error 13)"); the document apps say the same thing
// as a desktop program does, naming the file.

/** Causes known by their system error number. */
const BY_ERRNO: Record<number, string> = {
  1: 'you do not have permission to read it.',
  2: 'the file no longer exists.',
  13: 'you do not have permission to read it.',
  20: 'the file no longer exists.',
  21: 'it is a folder, not a file.',
};

function causeOf(text: string): string | null {
  const errno = /\(os error (\d+)\)\s*$/.exec(text);
  if (errno) {
    const known = BY_ERRNO[Number(errno[1])];
    if (known) return known;
    // The system's own words, without the program's prefix and number.
    const words = text.slice(0, errno.index).replace(/^.*: /, '').trim();
    return words ? `${words.charAt(0).toLowerCase()}${words.slice(1)}.` : null;
  }
  if (/valid UTF-8/i.test(text)) return 'it is not a text file.';
  if (/^Not a file: /.test(text)) return 'it is a folder, not a file.';
  return null;
}

/**
 * The message for a failed open of the file called `name`: the cause in
 * plain words when it is known, else the error's own message, else `fallback`.
 */
export function openFailureMessage(name: string, error: unknown, fallback: string): string {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  if (!text) return fallback;
  const cause = causeOf(text);
  return cause ? `Could not open “${name}”: ${cause}` : text;
}
