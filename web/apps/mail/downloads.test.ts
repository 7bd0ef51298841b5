import { describe, expect, it } from 'vitest';
import { lastTwoSegments, saveToDownloads, type DownloadsDeps } from './downloads';

function deps(entries: string[] | 'missing' | 'unmakeable') {
  const log: string[] = [];
  const d: DownloadsDeps = {
    readFolder: async (path) => {
      log.push(`read ${path}`);
      if (typeof entries === 'string') throw new Error('not found');
      return { kind: 'folder', entries: entries.map((name) => ({ name })) };
    },
    createFolder: async (parent, name) => {
      log.push(`create ${parent} ${name}`);
      if (entries === 'unmakeable') throw new Error('quota');
    },
    save: async (path, bytes, appId) => {
      log.push(`save ${path} ${bytes.length} ${appId}`);
      return { path };
    },
    now: () => 1700000000000,
  };
  return { d, log };
}

const bytes = async () => new Uint8Array([1, 2, 3]);

describe('saving attachments to Downloads', () => {
  it.each<[string, string[], string]>([
    ['report.pdf', [], 'report.pdf'],
    ['report.pdf', ['report.pdf', 'report (1).pdf'], 'report (2).pdf'],
    ['../../etc/passwd', [], '.._.._etc_passwd'],
    ['a\\b/c', [], 'a_b_c'],
    ['..', [], 'attachment'],
    ['notes', ['notes', ...Array.from({ length: 999 }, (_, i) => `notes (${i + 1})`)], 'notes-1700000000000'],
  ])('%j beside %j', async (name, taken, saved) => {
    const { d, log } = deps(taken);
    expect(await saveToDownloads(d, name, bytes)).toBe(`/home/user/cloud/nextcloud/Downloads/${saved}`);
    expect(log.at(-1)).toBe(`save /home/user/cloud/nextcloud/Downloads/${saved} 3 mail`);
  });

  it('makes the folder when it cannot be read, and tells when that fails', async () => {
    const made = deps('missing');
    await saveToDownloads(made.d, 'a.txt', bytes);
    expect(made.log).toEqual([
      'read /home/user/cloud/nextcloud/Downloads',
      'create /home/user/cloud/nextcloud Downloads',
      'save /home/user/cloud/nextcloud/Downloads/a.txt 3 mail',
    ]);
    await expect(saveToDownloads(deps('unmakeable').d, 'a.txt', bytes)).rejects.toThrow(
      'failed to create /home/user/cloud/nextcloud/Downloads: quota',
    );
    expect(lastTwoSegments('/home/user/cloud/nextcloud/Downloads/a.txt')).toBe('Downloads/a.txt');
  });

  it('saves under the given home folder, making its Downloads when missing', async () => {
    const home = deps('missing');
    home.d.parent = async () => '/home/ann/';
    expect(await saveToDownloads(home.d, 'a/b.txt', bytes)).toBe('/home/ann/Downloads/a_b.txt');
    expect(home.log).toEqual(['read /home/ann/Downloads', 'create /home/ann Downloads', 'save /home/ann/Downloads/a_b.txt 3 mail']);
    const none = deps([]);
    none.d.parent = async () => {
      throw new Error('no home');
    };
    await expect(saveToDownloads(none.d, 'a.txt', bytes)).rejects.toThrow('no home');
    expect(none.log).toEqual([]);
  });
});
