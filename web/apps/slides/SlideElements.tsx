// How elements look: the same drawing in the editor, the thumbnails and
// while presenting. Everything is laid out in canvas units on a 960 × 540
// stage that its owner scales.
import { memo, type CSSProperties, type ReactNode } from 'react';
import { arrowHeads, elementsById, routePoints, type Point } from './connectors';
import { iconById } from './icons/icons';
import { CANVAS_H, CANVAS_W, type ConnectorElement, type PlacedElement, type Slide, type SlideElement, type TableElement } from './model';
import { shapeOutline } from './shapes';
import { cellLayout } from './tableOps';

export function boxStyle(el: PlacedElement): CSSProperties {
  return {
    left: el.x,
    top: el.y,
    width: el.w,
    height: el.h,
    transform: el.rotation ? `rotate(${el.rotation}deg)` : undefined,
  };
}

export function ShapeSvg({ el }: { el: Extract<SlideElement, { type: 'shape' }> }) {
  const o = shapeOutline(el.shape, el.w, el.h, el.strokeWidth);
  const paint = { fill: el.fill, stroke: el.stroke, strokeWidth: el.strokeWidth };
  return (
    <svg className="ow-slides__fill" viewBox={`0 0 ${el.w} ${el.h}`} preserveAspectRatio="none" aria-hidden="true">
      {o.tag === 'rect' ? (
        <rect x={o.x} y={o.y} width={o.width} height={o.height} rx={o.rx} {...paint} />
      ) : o.tag === 'ellipse' ? (
        <ellipse cx={o.cx} cy={o.cy} rx={o.rx} ry={o.ry} {...paint} />
      ) : (
        <polygon points={o.points} strokeLinejoin="round" {...paint} />
      )}
    </svg>
  );
}

export function IconSvg({ iconId, color, strokeWidth, className }: { iconId: string; color: string; strokeWidth: number; className?: string }) {
  const icon = iconById(iconId);
  return (
    <svg className={className} viewBox="0 0 24 24" aria-hidden="true">
      {icon && <path d={icon.path} fill="none" stroke={color} strokeWidth={strokeWidth} strokeLinecap="round" strokeLinejoin="round" />}
    </svg>
  );
}

/** The table's cells; the editor may wrap each cell's content. */
export function TableGrid({ el, renderCell, cellClass }: {
  el: TableElement;
  renderCell?: (r: number, c: number, text: string) => ReactNode;
  cellClass?: (r: number, c: number) => string | undefined;
}) {
  const layout = cellLayout(el);
  return (
    <table className="ow-slides__table" style={{ fontSize: el.fontSize, color: el.color }}>
      <colgroup>
        {el.colFractions.map((f, i) => (
          <col key={i} style={{ width: `${f * 100}%` }} />
        ))}
      </colgroup>
      <tbody>
        {el.cells.map((row, r) => (
          <tr key={r}>
            {row.map((cell, c) => {
              const l = layout[r]![c]!;
              if (l.hidden) return null;
              const header = el.headerRow && r === 0;
              const style: CSSProperties = {
                borderColor: el.borderColor,
                background: cell.bg ?? (header ? '#f3f4f6' : undefined),
                color: cell.color,
                fontWeight: header ? 'bold' : undefined,
              };
              return (
                <td
                  key={c}
                  data-cell={`${r},${c}`}
                  className={cellClass?.(r, c)}
                  rowSpan={l.rowSpan > 1 ? l.rowSpan : undefined}
                  colSpan={l.colSpan > 1 ? l.colSpan : undefined}
                  style={style}
                >
                  {renderCell ? renderCell(r, c, cell.text) : cell.text}
                </td>
              );
            })}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

/** The inside of one placed element, without its position. */
export function ElementBody({ el, lineHeight = 1.2 }: { el: PlacedElement; lineHeight?: number | undefined }) {
  switch (el.type) {
    case 'text':
      return (
        <div
          className="ow-slides__text"
          style={{
            fontSize: el.fontSize, color: el.color, fontWeight: el.bold ? 'bold' : 'normal', fontStyle: el.italic ? 'italic' : 'normal',
            textAlign: el.align, lineHeight,
          }}
        >
          {el.text}
        </div>
      );
    case 'image':
      return <img className="ow-slides__fill ow-slides__image" src={el.src} alt="" draggable={false} />;
    case 'rect':
      return <div className="ow-slides__fill" style={{ background: el.fill }} />;
    case 'table':
      return <TableGrid el={el} />;
    case 'shape':
      return (
        <>
          <ShapeSvg el={el} />
          {el.text && (
            <div className="ow-slides__label" style={{ fontSize: el.fontSize, color: el.color }}>
              {el.text}
            </div>
          )}
        </>
      );
    case 'icon':
      return <IconSvg className="ow-slides__fill" iconId={el.iconId} color={el.color} strokeWidth={el.strokeWidth} />;
  }
}

export const StaticElement = memo(function StaticElement({ el, lineHeight }: { el: PlacedElement; lineHeight?: number | undefined }) {
  return (
    <div className="ow-slides__el" data-element-type={el.type} style={boxStyle(el)}>
      <ElementBody el={el} lineHeight={lineHeight} />
    </div>
  );
});

export function pointsText(points: readonly Point[]): string {
  return points.map((p) => `${p.x},${p.y}`).join(' ');
}

/** The drawn line and arrowheads of one connector. */
export function ConnectorShape({ c, byId }: { c: ConnectorElement; byId: ReadonlyMap<string, SlideElement> }) {
  const points = routePoints(c, byId);
  return (
    <g data-connector={c.id}>
      <polyline points={pointsText(points)} fill="none" stroke={c.stroke} strokeWidth={c.strokeWidth} strokeLinejoin="round" strokeLinecap="round" />
      {arrowHeads(c, points).map((h, i) => (
        <polygon key={i} points={pointsText(h)} fill={c.stroke} />
      ))}
    </g>
  );
}

/** A whole slide, not editable: thumbnails and presenting. */
export const StaticSlide = memo(function StaticSlide({ slide, scale, lineHeight }: { slide: Slide; scale: number; lineHeight?: number | undefined }) {
  const byId = elementsById(slide.elements);
  const connectors = slide.elements.filter((e): e is ConnectorElement => e.type === 'connector');
  return (
    <div className="ow-slides__frame" style={{ width: CANVAS_W * scale, height: CANVAS_H * scale }}>
      <div className="ow-slides__stage" style={{ background: slide.background, transform: `scale(${scale})` }}>
        {slide.elements.map((el) => (el.type === 'connector' ? null : <StaticElement key={el.id} el={el} lineHeight={lineHeight} />))}
        {connectors.length > 0 && (
          <svg className="ow-slides__lines" viewBox={`0 0 ${CANVAS_W} ${CANVAS_H}`} aria-hidden="true">
            {connectors.map((c) => (
              <ConnectorShape key={c.id} c={c} byId={byId} />
            ))}
          </svg>
        )}
      </div>
    </div>
  );
});
