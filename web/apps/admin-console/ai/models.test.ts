import { describe, expect, it } from 'vitest';
import { registeredModels } from './models';

describe('registered models', () => {
  it('keeps only registrations, in order, each field read as text', () => {
    const body = {
      models: [
        // Offered by a provider on its own: no registration status.
        { modelId: 'llama3', displayName: 'Llama 3', source: 'local' },
        { id: 'reg-1', modelId: 'gpt-x', displayName: 'GPT X', provider: 'openai-1', providerClass: 'external_public', status: 'approved' },
        { modelId: 'claude-y', status: 'pending', displayName: 7 },
        { modelId: 'old', status: 'retired' },
        { modelId: '', status: 'denied' },
        null,
        'gpt-z',
      ],
    };
    expect(registeredModels(body)).toEqual([
      { id: 'reg-1', modelId: 'gpt-x', displayName: 'GPT X', provider: 'openai-1', providerClass: 'external_public', status: 'approved' },
      { id: 'claude-y', modelId: 'claude-y', displayName: '', provider: '', providerClass: '', status: 'pending' },
    ]);
  });

  it.each([null, {}, { models: 'x' }, []])('reads %j as none', (body) => {
    expect(registeredModels(body)).toEqual([]);
  });
});
