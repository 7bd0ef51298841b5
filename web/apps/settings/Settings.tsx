import { isLocalMode } from '../../shell/accounts';
import { AccountsPanel } from '../../shell/accounts/AccountsPanel';
import { AppUnavailable, type AppViewProps } from '../../shell/apps/AppUnavailable';

// Stands in until the app itself is built; kept as its own module so that the
// app stays a chunk of its own. In local mode the Accounts panel is already
// here, since Mail, Calendar and Contacts need accounts to reach anything.
export default function Settings(props: AppViewProps) {
  if (!isLocalMode()) return <AppUnavailable {...props} />;
  return (
    <div style={{ height: '100%', overflow: 'auto' }}>
      <AccountsPanel />
      <AppUnavailable {...props} />
    </div>
  );
}
