import { describe, expect, it } from 'vitest';
import { collaboraStatusUrl, editorOrigin, hostReadyMessage, insertGraphicMessage, isDocumentLoaded } from './collaboraMessages';

describe('Collabora status probe', () => {
  it.each([
    [
      'https://office.example/browser/x/cool.html?WOPISrc=https%3A%2F%2Fcloud.example%3A8443%2Fwopi%2Ffiles%2F42&access_token=a%2Fb%20c',
      'https://cloud.example:8443/api/files/wopi/status/a%2Fb%20c',
    ],
    ['https://office.example/cool.html?access_token=t', null],
    ['https://office.example/cool.html?WOPISrc=https%3A%2F%2Fcloud.example%2Fw', null],
    ['https://office.example/cool.html?WOPISrc=not%20a%20url&access_token=t', null],
    ['https://office.example/cool.html?WOPISrc=https%3A%2F%2Fcloud.example%2Fw&access_token=', null],
    ['not a url', null],
  ])('%s → %s', (url, status) => {
    expect(collaboraStatusUrl(url)).toBe(status);
  });
});

describe('editor messages', () => {
  const frame = { name: 'editor frame' };
  const origin = 'https://office.example';
  const loaded = JSON.stringify({ MessageId: 'App_LoadingStatus', Values: { Status: 'Document_Loaded' } });
  it.each([
    ['the editor reporting a loaded document', { source: frame, origin, data: loaded }, true],
    ['the same as an object', { source: frame, origin, data: { MessageId: 'App_LoadingStatus', Values: { Status: 'Document_Loaded' } } }, true],
    ['another frame', { source: { name: 'other' }, origin, data: loaded }, false],
    ['the editor frame after it went elsewhere', { source: frame, origin: 'https://evil.example', data: loaded }, false],
    ['no source', { source: null, origin, data: loaded }, false],
    ['an earlier loading state', { source: frame, origin, data: JSON.stringify({ MessageId: 'App_LoadingStatus', Values: { Status: 'Frame_Ready' } }) }, false],
    ['another message', { source: frame, origin, data: JSON.stringify({ MessageId: 'Doc_ModifiedStatus', Values: { Status: 'Document_Loaded' } }) }, false],
    ['text that is not JSON', { source: frame, origin, data: 'Document_Loaded' }, false],
  ])('%s: %s', (_, event, accepted) => {
    expect(isDocumentLoaded(event, frame, origin)).toBe(accepted);
  });

  it('hears nothing without a frame or an origin', () => {
    expect(isDocumentLoaded({ source: frame, origin, data: loaded }, null, origin)).toBe(false);
    expect(isDocumentLoaded({ source: frame, origin: 'null', data: loaded }, frame, editorOrigin('data:text/html,x'))).toBe(false);
  });

  it('answers and inserts in the editor protocol', () => {
    expect(JSON.parse(hostReadyMessage(5))).toEqual({ MessageId: 'Host_PostmessageReady', SendTime: 5, Values: {} });
    expect(JSON.parse(insertGraphicMessage('https://cloud.example/i.png', 6))).toEqual({ MessageId: 'Action_InsertGraphic', SendTime: 6, Values: { url: 'https://cloud.example/i.png' } });
    expect(editorOrigin('https://office.example:9980/cool.html?x=1')).toBe('https://office.example:9980');
  });
});
