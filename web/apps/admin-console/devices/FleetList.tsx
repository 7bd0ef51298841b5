// The fleet table. Only the rows in view are in the document, so a fleet of
// thousands scrolls and filters as fast as a few dozen.
import { useState, type UIEvent } from 'react';
import type { Classified } from './classify';

const ROW = 44;
const OVERSCAN = 8;

const BADGE: Record<string, string> = {
  compliant: 'ok',
  healthy: 'ok',
  ready: 'ok',
  degraded: 'warn',
  warning: 'warn',
  pending: 'warn',
  non_compliant: 'bad',
  critical: 'bad',
};

export function Badge({ status, label }: { status: string; label: string }) {
  return <span className={`ow-admin__badge ow-admin__badge--${BADGE[status] ?? 'warn'}`}>{label}</span>;
}

export default function FleetList({ rows, selected, onSelect, height = 360 }: { rows: Classified[]; selected: string | null; onSelect(key: string): void; height?: number }) {
  const [top, setTop] = useState(0);
  const first = Math.max(0, Math.floor(top / ROW) - OVERSCAN);
  const last = Math.min(rows.length, Math.ceil((top + height) / ROW) + OVERSCAN);
  const onScroll = (e: UIEvent<HTMLDivElement>) => setTop(e.currentTarget.scrollTop);
  return (
    <div className="ow-admin__fleet" role="listbox" aria-label="Devices" style={{ height }} onScroll={onScroll}>
      <div style={{ height: rows.length * ROW, position: 'relative' }}>
        {rows.slice(first, last).map((c, i) => {
          const d = c.device;
          const key = `${d.userId}/${d.deviceId}`;
          return (
            <div
              key={key}
              role="option"
              aria-selected={selected === key}
              tabIndex={0}
              data-device={d.deviceId}
              className="ow-admin__fleet-row"
              style={{ top: (first + i) * ROW, height: ROW }}
              onClick={() => onSelect(key)}
              onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && (e.preventDefault(), onSelect(key))}
            >
              <span className="ow-admin__fleet-name">
                <strong>{d.hostname || d.deviceId}</strong>
                <small>
                  {d.userId} · {d.deviceId}
                </small>
              </span>
              <Badge status={c.compliance.status} label={c.compliance.label} />
              <Badge status={c.recovery.status} label={c.recovery.label} />
              <Badge status={c.editor.status} label={c.editor.label} />
              <small className="ow-admin__fleet-seen">{d.lastSeenAt ? new Date(d.lastSeenAt).toLocaleString() : 'never'}</small>
            </div>
          );
        })}
      </div>
    </div>
  );
}
