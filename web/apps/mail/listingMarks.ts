/** The steps of a listing the bench times from the page. Only the latest mark
 *  of each is kept, so a Mail window left open does not gather them. */
export type ListingStep = 'ow-mail:listing-received' | 'ow-mail:listing-answered' | 'ow-mail:list-committed';

export function markListingStep(step: ListingStep): void {
  performance.clearMarks(step);
  performance.mark(step);
}
