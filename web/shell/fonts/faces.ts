// The twelve Liberation faces the build ships as assets (from Debian's
// fonts-liberation2, under the SIL Open Font License; the licence text ships
// beside them as assets/LiberationFonts-LICENSE.txt).
export const LIBERATION_FACES = [
  'LiberationSans-Regular',
  'LiberationSans-Bold',
  'LiberationSans-Italic',
  'LiberationSans-BoldItalic',
  'LiberationSerif-Regular',
  'LiberationSerif-Bold',
  'LiberationSerif-Italic',
  'LiberationSerif-BoldItalic',
  'LiberationMono-Regular',
  'LiberationMono-Bold',
  'LiberationMono-Italic',
  'LiberationMono-BoldItalic',
] as const;

export type LiberationFace = (typeof LIBERATION_FACES)[number];

export const LIBERATION_LICENSE_ASSET = 'LiberationFonts-LICENSE.txt';
