import { describe, expect, it } from 'vitest';
import { criticalQuestion, filterAudit } from './security';

const rec = (appId: string, capability: string, changedAt: string) => ({ appId, capability, changedAt });
const LOG = [
  rec('files', 'fs.read', '2026-12-18T10:00:00Z'),
  rec('mail', 'notifications.show', '2026-12-17T23:59:59Z'),
  rec('files', 'fs.write', '2026-12-16T00:00:00Z'),
];

describe('audit filters', () => {
  it.each([
    [{ appId: '', capability: '', from: '', to: '' }, 3],
    [{ appId: 'files', capability: '', from: '', to: '' }, 2],
    [{ appId: 'files', capability: 'fs.write', from: '', to: '' }, 1],
    [{ appId: '', capability: '', from: '2026-12-17', to: '' }, 2],
    [{ appId: '', capability: '', from: '2026-12-17', to: '2026-12-17' }, 1],
    [{ appId: '', capability: '', from: '', to: '2026-12-16' }, 1],
  ])('%j keeps %d', (filter, n) => {
    expect(filterAudit(LOG, filter)).toHaveLength(n);
  });

  it('shows at most the first fifty', () => {
    const many = Array.from({ length: 70 }, (_, i) => rec('files', 'fs.read', `2026-12-18T00:00:${String(i % 60).padStart(2, '0')}Z`));
    expect(filterAudit(many, { appId: '', capability: '', from: '', to: '' })).toEqual(many.slice(0, 50));
  });

  it.each([
    ['hello-workspace', 'fs.read', 'Disable critical capability "fs.read" for "hello-workspace"? This can break app features.'],
    ['hello-workspace', 'fs.write', null],
    ['files', 'fs.read', null],
  ])('unticking %s %s asks %j', (app, cap, question) => {
    expect(criticalQuestion(app, cap)).toBe(question);
  });
});
