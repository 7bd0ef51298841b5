import { describe, expect, it } from 'vitest';
import type { AppRecord } from './appRecord';
import { appsForExtension, openingAppFor, type FileAssociations } from './fileOpening';

const record = (id: string, fileTypes?: string[]): AppRecord => ({
  id,
  title: id,
  defaultWidth: 1,
  defaultHeight: 1,
  view: () => Promise.reject(new Error('never loaded')),
  ...(fileTypes ? { fileTypes } : {}),
});
const RECORDS = [record('files'), record('editor', ['txt', 'csv']), record('grid', ['csv', 'owsheet']), record('viewer', ['png'])];

describe('the file table', () => {
  it.each<[string, string, FileAssociations, string | undefined]>([
    ['registry default: the only app listing it', 'owsheet', {}, 'grid'],
    ['registry default: the first of two in registry order', 'csv', {}, 'editor'],
    ['registry default, whatever the case of the extension', 'CSV', {}, 'editor'],
    ['user association over the registry default', 'csv', { csv: 'grid' }, 'grid'],
    ['user association with an app that does not list it', 'txt', { txt: 'viewer' }, 'viewer'],
    ['user association with an app that does not exist', 'csv', { csv: 'gone' }, 'editor'],
    ['an association for another extension is not used', 'png', { csv: 'grid' }, 'viewer'],
    ['none: no app lists it', 'xyz', {}, undefined],
    ['none: an association cannot invent a listing app that does not exist', 'xyz', { xyz: 'gone' }, undefined],
    ['none: an inherited name is no association', 'constructor', {}, undefined],
  ])('%s (.%s with %j opens in %s)', (_case, ext, associations, appId) => {
    expect(openingAppFor(ext, associations, RECORDS)).toBe(appId);
  });

  it('offers every app listing the extension, in registry order, for "Open with"', () => {
    expect(appsForExtension('csv', RECORDS).map((r) => r.id)).toEqual(['editor', 'grid']);
    expect(appsForExtension('xyz', RECORDS)).toEqual([]);
  });

  it.each([
    ['owsheet', 'sheets'], ['owdoc', 'letters'], ['owslide', 'slides'], ['ics', 'calendar'], ['py', 'text-editor'], ['csv', 'text-editor'],
  ])('with the built-in records, .%s opens in %s', (ext, appId) => {
    expect(openingAppFor(ext)).toBe(appId);
  });
});
