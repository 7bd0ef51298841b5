import { describe, expect, it } from 'vitest';
import { onlyofficeStatusUrl } from './onlyofficeStatus';

describe('ONLYOFFICE status probe', () => {
  it.each([
    ['https://ws.example/api/files/onlyoffice/editor/abc123?token=x#y', 'https://ws.example/api/files/onlyoffice/status/abc123'],
    ['https://ws.example:8443/api/files/onlyoffice/editor/abc123/', 'https://ws.example:8443/api/files/onlyoffice/status/abc123'],
    ['https://ws.example/api/files/onlyoffice/editor/', null],
    ['https://ws.example/api/files/onlyoffice/other/abc', null],
    ['https://ws.example/prefix/api/files/onlyoffice/editor/abc', null],
    ['not a url', null],
  ])('%s → %s', (url, status) => {
    expect(onlyofficeStatusUrl(url)).toBe(status);
  });
});
