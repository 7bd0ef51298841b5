// Stands in for the desktop's workspace file picker until it is in: the same
// properties, with a path typed by hand.
import { useState } from 'react';

export interface PathPickerProps {
  mode: 'open' | 'save';
  stateKey: string;
  extensions?: readonly string[];
  defaultFilename?: string;
  title?: string;
  onCancel(): void;
  onConfirm(path: string): void;
}

export function PathPicker({ mode, defaultFilename, title, onCancel, onConfirm }: PathPickerProps) {
  const [path, setPath] = useState(mode === 'save' ? `/home/user/${defaultFilename ?? 'Untitled.txt'}` : '/home/user/');
  return (
    <div className="ow-te__dialog-scrim" onMouseDown={(e) => e.target === e.currentTarget && onCancel()}>
      <form
        className="ow-te__dialog"
        role="dialog"
        aria-label={title ?? (mode === 'save' ? 'Save File' : 'Open File')}
        onSubmit={(e) => {
          e.preventDefault();
          if (path.trim()) onConfirm(path.trim());
        }}
        onKeyDown={(e) => e.key === 'Escape' && onCancel()}
      >
        <label>
          {title ?? (mode === 'save' ? 'Save File' : 'Open File')}
          <input autoFocus value={path} onChange={(e) => setPath(e.target.value)} data-testid="picker-path" />
        </label>
        <div className="ow-te__dialog-buttons">
          <button type="button" onClick={onCancel}>
            Cancel
          </button>
          <button type="submit">{mode === 'save' ? 'Save' : 'Open'}</button>
        </div>
      </form>
    </div>
  );
}
