import { useState } from 'react';
import { readBool, STORAGE_KEYS, writeBool } from '../../shell/storage';

function StoredSwitch({ label, storageKey, fallback }: { label: string; storageKey: string; fallback: boolean }) {
  const [on, setOn] = useState(() => readBool(storageKey, fallback));
  return (
    <div className="ow-settings__row">
      <label>
        {label}
        <input
          type="checkbox"
          role="switch"
          checked={on}
          style={{ float: 'right' }}
          onChange={(e) => {
            setOn(e.target.checked);
            writeBool(storageKey, e.target.checked);
          }}
        />
      </label>
    </div>
  );
}

export function GeneralPanel() {
  return (
    <section>
      <h2>General</h2>
      <h3>Text Editor</h3>
      <StoredSwitch label="Word Wrap" storageKey={STORAGE_KEYS.textEditorWordWrap} fallback />
      <StoredSwitch label="Auto-save when switching files" storageKey={STORAGE_KEYS.textEditorAutoSave} fallback={false} />
    </section>
  );
}
