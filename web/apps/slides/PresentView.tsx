// Presenting: the slide alone over the whole page, scaled to fit; a click,
// Right, Space or Page Down goes on, Left or Page Up back, Escape leaves.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { fitScale } from './geometry';
import { StaticSlide } from './SlideElements';
import { useSlidesStore } from './slidesStore';

function useWindowSize() {
  const [size, setSize] = useState({ width: window.innerWidth, height: window.innerHeight });
  useLayoutEffect(() => {
    const onResize = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return size;
}

export function PresentView({ index }: { index: number }) {
  const deck = useSlidesStore((s) => s.deck);
  const store = useSlidesStore.getState;
  const root = useRef<HTMLDivElement>(null);
  const { width, height } = useWindowSize();
  const scale = fitScale(width, height, 0);
  const slide = deck.slides[index] ?? deck.slides[0]!;

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    root.current?.focus();
    return () => previous?.focus?.({ preventScroll: true });
  }, []);

  const onKeyDown = (e: React.KeyboardEvent) => {
    const next = e.key === 'ArrowRight' || e.key === ' ' || e.key === 'PageDown';
    const back = e.key === 'ArrowLeft' || e.key === 'PageUp';
    if (!next && !back && e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    if (e.key === 'Escape') store().exitPresent();
    else store().presentStep(next ? 1 : -1);
  };

  return createPortal(
    <div
      ref={root}
      className="ow-slides-present"
      data-testid="slides-present"
      role="dialog"
      aria-label="Presenting"
      tabIndex={-1}
      onKeyDown={onKeyDown}
      onClick={() => store().presentStep(1)}
    >
      <StaticSlide slide={slide} scale={scale} lineHeight={1.2} />
      <div className="ow-slides-present__bar" onClick={(e) => e.stopPropagation()}>
        <span data-testid="slides-present-counter">
          {index + 1} / {deck.slides.length}
        </span>
        <button type="button" onClick={() => store().exitPresent()}>
          Exit (Esc)
        </button>
      </div>
    </div>,
    document.body,
  );
}
