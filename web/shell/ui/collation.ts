// Ordering names and titles for people. Started without a language (LANG=C),
// the engine takes the POSIX variant, which orders by character code: every
// capital before every small letter, accents after "z". Nobody reading a list
// expects that, so such a start orders as English does.
export function userLocale(locale = new Intl.Collator().resolvedOptions().locale): string {
  return /-u-va-posix|^posix$/i.test(locale) ? 'en' : locale;
}

/** One collator for many comparisons: `localeCompare` with options builds one per call. */
export function userCollator(options?: Intl.CollatorOptions, locale?: string): Intl.Collator {
  return new Intl.Collator(userLocale(locale), options);
}
