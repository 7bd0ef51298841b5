import { AppUnavailable, type AppViewProps } from '../apps/AppUnavailable';

// Stands in until the web-app hosts are built; a chunk of its own.
export default function PwaHost(props: AppViewProps) {
  return <AppUnavailable {...props} />;
}
