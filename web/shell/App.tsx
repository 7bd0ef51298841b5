import { Desktop } from './Desktop';

export function App() {
  return <Desktop />;
}
