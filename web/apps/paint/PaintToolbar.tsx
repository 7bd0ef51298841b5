// Paint's toolbar: files, the drawing tools, colour and size, undo.
export const TOOLS = ['Pencil', 'Eraser', 'Line', 'Rectangle', 'Ellipse', 'Fill'] as const;
export type Tool = (typeof TOOLS)[number];

export interface PaintToolbarProps {
  tool: Tool;
  colour: string;
  size: number;
  canUndo: boolean;
  canRedo: boolean;
  onNew(): void;
  onOpen(): void;
  /** `as`: always ask where. */
  onSave(as: boolean): void;
  onTool(tool: Tool): void;
  onColour(colour: string): void;
  onSize(size: number): void;
  onUndo(): void;
  onRedo(): void;
}

export function PaintToolbar({ tool, colour, size, canUndo, canRedo, onNew, onOpen, onSave, onTool, onColour, onSize, onUndo, onRedo }: PaintToolbarProps) {
  return (
    <div className="ow-paint__toolbar" role="toolbar" aria-label="Paint tools">
      <button type="button" onClick={onNew}>New</button>
      <button type="button" onClick={onOpen}>Open…</button>
      <button type="button" onClick={() => onSave(false)}>Save</button>
      <button type="button" title="Save As… — save a copy (PNG or resumable SVG)" onClick={() => onSave(true)}>Save As…</button>
      <span className="ow-paint__sep" />
      {TOOLS.map((t) => (
        <button
          key={t}
          type="button"
          aria-pressed={tool === t}
          className={tool === t ? 'is-active' : ''}
          onClick={() => onTool(t)}
        >
          {t}
        </button>
      ))}
      <span className="ow-paint__sep" />
      <label>
        Color <input type="color" value={colour} onChange={(e) => onColour(e.target.value)} />
      </label>
      <label>
        Size <input type="range" min={1} max={32} value={size} onChange={(e) => onSize(Number(e.target.value))} />
        <span className="ow-paint__size">{size}</span>
      </label>
      <span className="ow-paint__sep" />
      <button type="button" onClick={onUndo} disabled={!canUndo}>Undo</button>
      <button type="button" onClick={onRedo} disabled={!canRedo}>Redo</button>
    </div>
  );
}
