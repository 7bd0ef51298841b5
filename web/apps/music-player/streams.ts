// The built-in internet radio stations, by genre.

/** An internet radio station: built in, or added by the user. */
export interface Stream {
  id: string;
  title: string;
  genre: string;
  url: string;
}

export const GENRES = [
  'Pop', 'Electronic', 'Rock & Metal', 'Ambient & Chill', 'Jazz & Lounge',
  'Oldies & Classics', 'Folk & Americana', 'World & Reggae', 'Eclectic',
] as const;

const soma = (channel: string) => `https://ice1.somafm.com/${channel}-128-mp3`;

const LIST: Array<[genre: (typeof GENRES)[number], slug: string, title: string, url: string]> = [
  ['Pop', 'indiepop', 'Indie Pop Rocks!', soma('indiepop')],
  ['Pop', 'poptron', 'PopTron', soma('poptron')],
  ['Pop', 'covers', 'Covers', soma('covers')],
  ['Pop', 'swiss-pop', 'Radio Swiss Pop', 'https://stream.srg-ssr.ch/m/rsp/mp3_128'],
  ['Electronic', 'beatblender', 'Beat Blender', soma('beatblender')],
  ['Electronic', 'cliqhop', 'cliqhop idm', soma('cliqhop')],
  ['Electronic', 'defcon', 'DEF CON Radio', soma('defcon')],
  ['Electronic', 'dubstep', 'Dub Step Beyond', soma('dubstep')],
  ['Electronic', 'fluid', 'Fluid', soma('fluid')],
  ['Electronic', 'thetrip', 'The Trip', soma('thetrip')],
  ['Electronic', 'spacestation', 'Space Station Soma', soma('spacestation')],
  ['Electronic', 'vaporwaves', 'Vaporwaves', soma('vaporwaves')],
  ['Electronic', 'n5md', 'n5MD Radio', soma('n5md')],
  ['Electronic', 'synphaera', 'Synphaera Radio', soma('synphaera')],
  ['Rock & Metal', 'metal', 'Metal Detector', soma('metal')],
  ['Rock & Metal', 'bagel', 'BAGeL Radio', soma('bagel')],
  ['Rock & Metal', 'digitalis', 'Digitalis', soma('digitalis')],
  ['Ambient & Chill', 'groovesalad', 'Groove Salad', soma('groovesalad')],
  ['Ambient & Chill', 'gsclassic', 'Groove Salad Classic', soma('gsclassic')],
  ['Ambient & Chill', 'dronezone', 'Drone Zone', soma('dronezone')],
  ['Ambient & Chill', 'deepspaceone', 'Deep Space One', soma('deepspaceone')],
  ['Ambient & Chill', 'lush', 'Lush', soma('lush')],
  ['Ambient & Chill', 'missioncontrol', 'Mission Control', soma('missioncontrol')],
  ['Ambient & Chill', 'darkzone', 'The Dark Zone', soma('darkzone')],
  ['Ambient & Chill', 'chillits', 'Chillits Radio', soma('chillits')],
  ['Ambient & Chill', 'sf1033', 'SF 10-33', soma('sf1033')],
  ['Ambient & Chill', 'rp-mellow', 'Radio Paradise Mellow Mix', 'https://stream.radioparadise.com/mellow-128'],
  ['Ambient & Chill', 'asp', 'Ambient Sleeping Pill', 'https://radio.stereoscenic.com/asp-h'],
  ['Jazz & Lounge', 'secretagent', 'Secret Agent', soma('secretagent')],
  ['Jazz & Lounge', 'sonicuniverse', 'Sonic Universe', soma('sonicuniverse')],
  ['Jazz & Lounge', 'illstreet', 'Illinois Street Lounge', soma('illstreet')],
  ['Jazz & Lounge', 'bossa', 'Bossa Beyond', soma('bossa')],
  ['Jazz & Lounge', 'swiss-jazz', 'Radio Swiss Jazz', 'https://stream.srg-ssr.ch/m/rsj/mp3_128'],
  ['Oldies & Classics', 'seventies', 'Left Coast 70s', soma('seventies')],
  ['Oldies & Classics', 'u80s', 'Underground 80s', soma('u80s')],
  ['Oldies & Classics', 'swiss-classic', 'Radio Swiss Classic', 'https://stream.srg-ssr.ch/m/rsc_de/mp3_128'],
  ['Folk & Americana', 'folkfwd', 'Folk Forward', soma('folkfwd')],
  ['Folk & Americana', 'bootliquor', 'Boot Liquor', soma('bootliquor')],
  ['World & Reggae', 'suburbsofgoa', 'Suburbs of Goa', soma('suburbsofgoa')],
  ['World & Reggae', 'reggae', 'Heavyweight Reggae', soma('reggae')],
  ['World & Reggae', 'thistle', 'ThistleRadio', soma('thistle')],
  ['World & Reggae', 'rp-global', 'Radio Paradise Global Mix', 'https://stream.radioparadise.com/global-128'],
  ['Eclectic', 'rp-main', 'Radio Paradise Main Mix', 'https://stream.radioparadise.com/mp3-128'],
  ['Eclectic', 'kexp', 'KEXP', 'https://kexp-mp3-128.streamguys1.com/kexp128.mp3'],
  ['Eclectic', 'brfm', 'Black Rock FM', soma('brfm')],
];

export const BUILT_IN_STREAMS: readonly Stream[] = LIST.map(([genre, slug, title, url]) => ({ id: `builtin-${slug}`, title, genre, url }));
