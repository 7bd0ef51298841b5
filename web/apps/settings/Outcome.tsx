/** The result line of a panel's last action: success or failure. */
export interface OutcomeText {
  ok: boolean;
  text: string;
}

export function Outcome({ outcome, testId }: { outcome: OutcomeText | null; testId?: string }) {
  if (!outcome) return null;
  return (
    <p className={outcome.ok ? 'ow-settings__ok' : 'ow-settings__error'} role="status" data-testid={testId}>
      {outcome.text}
    </p>
  );
}
