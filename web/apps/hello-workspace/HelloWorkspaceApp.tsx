import { AppUnavailable, type AppViewProps } from '../../shell/apps/AppUnavailable';

// Stands in until the app itself is built; kept as its own module so that the
// app stays a chunk of its own.
export default function HelloWorkspaceApp(props: AppViewProps) {
  return <AppUnavailable {...props} />;
}
