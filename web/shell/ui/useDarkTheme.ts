// Whether the desktop shows its dark theme, for views that draw colours of
// their own (editors, charts).
import { useTheme } from '../theme/theme';

export function useDarkTheme(): boolean {
  return useTheme((s) => s.isDark);
}
