// The records of the Contacts app.

export interface AddressBook {
  id: string;
  name: string;
  readOnly: boolean;
  source: string;
}

export interface TypedValue {
  value: string;
  type?: string;
}

export interface PostalAddress {
  type?: string;
  poBox?: string;
  extended?: string;
  street?: string;
  city?: string;
  region?: string;
  postalCode?: string;
  country?: string;
}

/** A link to another contact by UID, or a plain text; "co-worker" is "Reports to". */
export type Relation = { type: string; uid: string } | { type: string; text: string };

export interface Contact {
  uid: string;
  addressBookId: string;
  formattedName: string;
  givenName?: string;
  familyName?: string;
  middleName?: string;
  honorificPrefix?: string;
  honorificSuffix?: string;
  nickname?: string;
  organization?: string;
  title?: string;
  note?: string;
  url?: string;
  birthday?: string;
  photoUrl?: string;
  categories?: string[];
  emails?: TypedValue[];
  phones?: TypedValue[];
  addresses?: PostalAddress[];
  relations?: Relation[];
  raw?: { format: 'vcard'; content: string };
  etag?: string;
  href?: string;
}

export const REPORTS_TO = 'co-worker';
