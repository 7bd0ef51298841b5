// The form panel: every fillable field of the file by name.
import { useStore } from 'zustand';
import { setFormValue } from './editState';
import { NO_FIELDS, type EditorStore } from './editorStore';
import { fieldValue } from './PageView';

export function FormPanel({ store }: { store: EditorStore }) {
  const fields = useStore(store, (s) => s.doc?.fields ?? NO_FIELDS);
  const values = useStore(store, (s) => s.history.present.formValues);
  const supported = fields.filter((f) => f.type !== 'unsupported');
  const set = (name: string, value: string) => store.getState().change((s) => setFormValue(s, name, value), `field:${name}`);
  return (
    <aside className="ow-pdf__form" aria-label="Form fields">
      <h2>Form fields</h2>
      {supported.length === 0 ? <p className="ow-pdf__note">This PDF has no fillable fields.</p> : null}
      {supported.map((field) => {
        const value = fieldValue(values, fields, field.name);
        const id = `ow-pdf-field-${field.name}`;
        switch (field.type) {
          case 'text':
            return (
              <label key={field.name} className="ow-pdf__field">
                <span>{field.name}</span>
                <input id={id} value={value} onChange={(e) => set(field.name, e.target.value)} />
              </label>
            );
          case 'checkbox':
            return (
              <label key={field.name} className="ow-pdf__field ow-pdf__field--inline">
                <input type="checkbox" checked={value === 'on' || value === 'true'} onChange={(e) => set(field.name, e.target.checked ? 'on' : 'off')} />
                <span>{field.name}</span>
              </label>
            );
          case 'radio':
            return (
              <fieldset key={field.name} className="ow-pdf__field">
                <legend>{field.name}</legend>
                {field.options.map((o) => (
                  <label key={o} className="ow-pdf__field--inline">
                    <input type="radio" name={id} checked={value === o} onChange={() => set(field.name, o)} />
                    <span>{o}</span>
                  </label>
                ))}
              </fieldset>
            );
          default:
            return (
              <label key={field.name} className="ow-pdf__field">
                <span>{field.name}</span>
                <select value={value} onChange={(e) => set(field.name, e.target.value)}>
                  <option value="" />
                  {field.options.map((o) => (
                    <option key={o} value={o}>
                      {o}
                    </option>
                  ))}
                </select>
              </label>
            );
        }
      })}
    </aside>
  );
}
