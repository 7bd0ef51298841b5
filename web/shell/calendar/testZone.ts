// Tests that depend on this machine's zone set it for their run and check
// that the switch took effect, so a runner that cannot switch fails loudly.
import { afterAll, beforeAll, expect } from 'vitest';

const JANUARY_OFFSET: Record<string, number> = { 'Europe/Berlin': -60, 'Europe/London': 0, 'America/Los_Angeles': 480, 'Australia/Sydney': -660, UTC: 0 };

export function inLocalZone(zone: keyof typeof JANUARY_OFFSET | string): void {
  let previous: string | undefined;
  beforeAll(() => {
    previous = process.env.TZ;
    process.env.TZ = zone;
    expect(new Date(2024, 0, 1).getTimezoneOffset()).toBe(JANUARY_OFFSET[zone]);
  });
  afterAll(() => {
    if (previous === undefined) delete process.env.TZ;
    else process.env.TZ = previous;
  });
}
