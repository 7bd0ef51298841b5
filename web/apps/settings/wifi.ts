// The Wi-Fi panel's list: the program's scan answer and which networks need a
// key before joining.
export interface WifiNetwork {
  ssid: string;
  signal: number;
  security: string;
  active: boolean;
  saved: boolean;
}

export function parseNetworks(raw: readonly unknown[]): WifiNetwork[] {
  const list: WifiNetwork[] = [];
  for (const item of raw) {
    if (typeof item !== 'object' || item === null) continue;
    const r = item as Record<string, unknown>;
    if (typeof r.ssid !== 'string' || !r.ssid) continue;
    list.push({
      ssid: r.ssid,
      signal: typeof r.signal === 'number' && Number.isFinite(r.signal) ? r.signal : 0,
      security: typeof r.security === 'string' ? r.security.trim() : '',
      active: r.active === true,
      saved: r.saved === true,
    });
  }
  return list;
}

export function isSecured(network: WifiNetwork): boolean {
  return network.security !== '' && network.security !== '--';
}

/** An open or remembered network joins at once; a new secured one asks for its key. */
export function needsPassword(network: WifiNetwork): boolean {
  return !network.active && isSecured(network) && !network.saved;
}
