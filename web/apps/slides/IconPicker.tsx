// "Insert icon": search, category chips and a grid of the built-in icons.
import { useEffect, useRef, useState } from 'react';
import { useEscapeToClose } from '../../shell/ui/useEscapeToClose';
import { usePressOutside } from '../../shell/ui/usePressOutside';
import { ICON_CATEGORIES, searchIcons, type IconCategory } from './icons/icons';
import { IconSvg } from './SlideElements';

export function IconPicker({ onPick, onClose }: { onPick(iconId: string): void; onClose(): void }) {
  const [query, setQuery] = useState('');
  const [category, setCategory] = useState<IconCategory | 'All'>('All');
  const ref = useRef<HTMLDivElement>(null);
  useEscapeToClose(onClose);
  usePressOutside(ref, onClose, { ignore: '[data-testid="slides-insert-icon"]' });
  const search = useRef<HTMLInputElement>(null);
  useEffect(() => search.current?.focus({ preventScroll: true }), []);
  const found = searchIcons(query, category);
  return (
    <div ref={ref} className="ow-slides__popover ow-slides__icons" role="dialog" aria-label="Insert icon" data-testid="slides-icon-picker">
      <input
        ref={search}
        type="search"
        placeholder="Search icons…"
        aria-label="Search icons…"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      <div className="ow-slides__chips" role="group" aria-label="Categories">
        {(['All', ...ICON_CATEGORIES] as const).map((c) => (
          <button key={c} type="button" aria-pressed={category === c} className={category === c ? 'is-active' : undefined} onClick={() => setCategory(c)}>
            {c}
          </button>
        ))}
      </div>
      {found.length === 0 ? (
        <p className="ow-slides__empty">No icons match “{query.trim()}”.</p>
      ) : (
        <div className="ow-slides__icon-grid">
          {found.map((icon) => (
            <button key={icon.id} type="button" title={icon.name} aria-label={icon.name} data-icon-id={icon.id} onClick={() => onPick(icon.id)}>
              <IconSvg iconId={icon.id} color="currentColor" strokeWidth={1.8} />
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
