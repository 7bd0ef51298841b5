import { describe, expect, it } from 'vitest';
import { dataUrlBytes, editorUrl, exportName, insideRoot, readEditorMessage } from './drawioModel';

describe('the diagram editor', () => {
  it('loads the editor with the embedding parameters, dark only in the dark theme', () => {
    const url = new URL(editorUrl('https://diagrams.example.org/', true));
    expect(url.pathname).toBe('/');
    expect(Object.fromEntries(url.searchParams)).toEqual({ embed: '1', proto: 'json', spin: '1', libraries: '1', noExitBtn: '1', saveAndExit: '0', keepmodified: '1', dark: '1' });
    expect(new URL(editorUrl('https://diagrams.example.org', false)).searchParams.has('dark')).toBe(false);
  });

  it.each([
    ['an init', '{"event":"init"}', { event: 'init' }],
    ['a save with its XML', '{"event":"save","xml":"<mxfile/>","extra":1}', { event: 'save', xml: '<mxfile/>' }],
    ['an object that is not text', { event: 'init' }, null],
    ['text that is not an object', '["init"]', null],
    ['broken JSON', '{"event":', null],
    ['no event', '{"action":"load"}', null],
  ])('%s', (_, data, expected) => {
    expect(readEditorMessage(data)).toEqual(expected);
  });

  it.each([
    ['base64', 'data:image/png;base64,AAEC/w==', [0, 1, 2, 255]],
    ['percent-encoded', 'data:image/svg+xml,%3Csvg%2F%3E', [...new TextEncoder().encode('<svg/>')]],
    ['not a data URL', 'https://x.test/a.png', null],
    ['bad base64', 'data:image/png;base64,***', null],
  ])('decodes %s exports', (_, url, bytes) => {
    const got = dataUrlBytes(url);
    expect(got ? [...got] : null).toEqual(bytes);
  });

  it.each([
    ['/home/user/cloud/nextcloud/a.drawio', true],
    ['/home/user/cloud/nextcloud/../../.bashrc', false],
    ['/home/user/cloud/nextcloudx/a.drawio', false],
    ['/home/user/Documents/a.drawio', false],
  ])('%s may be written: %s', (path, ok) => {
    expect(insideRoot(path)).toBe(ok);
  });

  it('names exports after the diagram', () => {
    expect([exportName('plan.drawio', 'png'), exportName(null, 'svg'), exportName('notes', 'png')]).toEqual(['plan.png', 'diagram.svg', 'notes.png']);
  });
});
