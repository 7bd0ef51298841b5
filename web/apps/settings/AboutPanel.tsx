export function AboutPanel() {
  return (
    <section className="ow-settings__about">
      <div className="ow-settings__initials" aria-hidden="true">
        OR
      </div>
      <h2>Orlinde Razadozaz</h2>
      <p>Version 0.1.0 (Prototype)</p>
      <p className="ow-settings__note">A whole desktop workspace — files, mail, calendar, documents and more — in one window.</p>
      <p className="ow-settings__note">Licence: shipped under the licence in the source distribution.</p>
      <p className="ow-settings__note">Source: included with this program.</p>
      <p className="ow-settings__note">Contact: your workspace administrator.</p>
    </section>
  );
}
