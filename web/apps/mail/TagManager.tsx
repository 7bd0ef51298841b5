// Tags: chips for a message's keywords, and "Manage Mail Tags" (tags are
// kept by the workspace server).
import { useState } from 'react';
import { MailDialog } from './MailDialog';
import { TAG_KEYWORD, type MailTag } from './mailServerApi';

export const TAG_COLOURS: readonly { name: string; color: string }[] = [
  { name: 'Blue', color: 'var(--color-info)' },
  { name: 'Green', color: 'var(--color-success)' },
  { name: 'Amber', color: 'var(--color-warning)' },
  { name: 'Red', color: 'var(--color-error)' },
  { name: 'Accent', color: 'var(--accent)' },
  { name: 'Grey', color: 'var(--text-secondary)' },
];

/** A tag colour as a CSS value: a palette variable, or a free value only when it reads as a plain colour. */
export function safeTagColor(color: string): string | undefined {
  const c = color.trim();
  if (TAG_COLOURS.some((t) => t.color === c)) return c;
  if (/^#[0-9a-f]{3,8}$/i.test(c) || /^[a-z]{3,20}$/i.test(c) || /^(rgb|hsl)a?\([\d\s.,%/]+\)$/i.test(c)) return c;
  return undefined;
}

export function TagChips({ keywords, tags }: { keywords: readonly string[]; tags: readonly MailTag[] }) {
  if (keywords.length === 0) return null;
  return (
    <span className="ow-mail__tags">
      {keywords.map((keyword) => {
        const tag = tags.find((t) => t.keyword === keyword);
        const color = tag ? safeTagColor(tag.color) : undefined;
        return (
          <span
            key={keyword}
            className={`ow-mail__tag${tag ? '' : ' is-unknown'}`}
            style={color ? { background: color } : undefined}
            title={tag ? tag.displayName : `${keyword} (no registered tag)`}
          >
            {tag ? tag.displayName : keyword}
          </span>
        );
      })}
    </span>
  );
}

export function TagManager({
  tags,
  onCreate,
  onUpdate,
  onDelete,
  onClose,
}: {
  tags: readonly MailTag[];
  onCreate: (tag: Omit<MailTag, 'id'>) => Promise<void>;
  onUpdate: (id: string, patch: Pick<MailTag, 'displayName' | 'color'>) => Promise<void>;
  onDelete: (tag: MailTag) => Promise<void>;
  onClose: () => void;
}) {
  const [keyword, setKeyword] = useState('');
  const [displayName, setDisplayName] = useState('');
  const [color, setColor] = useState(TAG_COLOURS[0]!.color);
  const [error, setError] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<MailTag | null>(null);

  const run = (work: Promise<void>) =>
    work.then(
      () => setError(null),
      (e: unknown) => setError(e instanceof Error ? e.message : String(e)),
    );

  function create() {
    if (!TAG_KEYWORD.test(keyword)) {
      setError('Letters, digits, underscore, hyphen — max 64.');
      return;
    }
    if (tags.some((t) => t.keyword === keyword)) {
      setError('A tag with this keyword already exists.');
      return;
    }
    void run(onCreate({ keyword, displayName: displayName.trim() || keyword, color })).then(() => {
      setKeyword('');
      setDisplayName('');
    });
  }

  return (
    <MailDialog title="Manage Mail Tags" onClose={onClose} testId="mail-tags">
      <div className="ow-mail__rule-line">
        <input className="ow-mail__input" aria-label="Keyword" placeholder="Keyword" value={keyword} onChange={(e) => setKeyword(e.target.value.replace(/\s/g, ''))} />
        <input className="ow-mail__input" aria-label="Display name" placeholder="Display name" value={displayName} onChange={(e) => setDisplayName(e.target.value)} />
        <ColourPicker value={color} onChange={setColor} />
        <button type="button" className="ow-mail__primary" onClick={create}>
          Create
        </button>
      </div>
      {error && (
        <p className="ow-mail__error" role="alert">
          {error}
        </p>
      )}
      {tags.length === 0 ? (
        <p className="ow-mail__empty">No tags yet. Create one above.</p>
      ) : (
        <ul className="ow-mail__rules">
          {tags.map((tag) => (
            <li key={tag.id} className="ow-mail__rule">
              <TagChips keywords={[tag.keyword]} tags={[tag]} />
              <input
                className="ow-mail__input"
                aria-label={`Display name of ${tag.keyword}`}
                defaultValue={tag.displayName}
                onBlur={(e) => {
                  if (e.target.value !== tag.displayName) void run(onUpdate(tag.id, { displayName: e.target.value, color: tag.color }));
                }}
              />
              <ColourPicker value={tag.color} onChange={(c) => void run(onUpdate(tag.id, { displayName: tag.displayName, color: c }))} />
              <button type="button" onClick={() => setConfirm(tag)}>
                Delete
              </button>
            </li>
          ))}
        </ul>
      )}
      {confirm && (
        <div className="ow-mail__confirm" role="alertdialog" aria-label="Delete tag">
          <p>
            {`Delete tag "${confirm.displayName}"?`}
            <br />
            <br />
            {`Messages tagged with "${confirm.keyword}" will keep the keyword on the IMAP server, but the chip will lose its display name and colour.`}
          </p>
          <button
            type="button"
            className="ow-mail__danger"
            onClick={() => {
              const tag = confirm;
              setConfirm(null);
              void run(onDelete(tag));
            }}
          >
            Delete
          </button>
          <button type="button" onClick={() => setConfirm(null)}>
            Cancel
          </button>
        </div>
      )}
    </MailDialog>
  );
}

function ColourPicker({ value, onChange }: { value: string; onChange: (c: string) => void }) {
  const known = TAG_COLOURS.some((t) => t.color === value);
  return (
    <>
      <select aria-label="Colour" value={known ? value : 'custom'} onChange={(e) => onChange(e.target.value === 'custom' ? '#888888' : e.target.value)}>
        {TAG_COLOURS.map((t) => (
          <option key={t.name} value={t.color}>
            {t.name}
          </option>
        ))}
        <option value="custom">Custom…</option>
      </select>
      {!known && <input className="ow-mail__input ow-mail__days" aria-label="Custom colour" value={value} onChange={(e) => onChange(e.target.value)} />}
    </>
  );
}
